// bench_mesh: a table of headless players (`hearthlark-tool peer` processes) on loopback, meeting
// through the real server run in this process. Reports, for a pair (the baseline) and for a full
// table: the time from start until every channel is open and the CPU each player uses while
// sending and receiving 640x360 video; then the time a late joiner takes to receive a game record
// of 10,000 events.
#include "core/json.h"
#include "net/toolpeer.h"
#include "server/signalingserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>

#include <unistd.h>

#include <memory>
#include <vector>

using hl::test::pumpUntil;
using hl::test::ToolPeer;

namespace {

constexpr int kTimeoutMs = 120000;

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// User plus system CPU seconds a process has used so far.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

class Table {
public:
    Table(QString url, QString room) : m_url(std::move(url)), m_room(std::move(room)) { }

    ToolPeer& add(const QString& id, const QString& video = QStringLiteral("640x360@15"))
    {
        m_peers.push_back(std::make_unique<ToolPeer>(
            QStringLiteral(HEARTHLARK_TOOL_PATH),
            QStringList{"--signal", m_url, "--room", m_room, "--name", id.toUpper(), "--id", id, "--loopback", "--silent",
                        "--video", video}));
        m_ids.append(id);
        return *m_peers.back();
    }

    // Every player has an open channel to every other player still at the table.
    [[nodiscard]] bool allOpen() const
    {
        for (size_t i = 0; i < m_peers.size(); ++i)
            for (size_t j = 0; j < m_peers.size(); ++j)
                if (i != j && m_peers[i] && m_peers[j] && !m_peers[i]->printed("channel-open " + m_ids[qsizetype(j)]))
                    return false;
        return true;
    }

    // Video frames each player has received so far, summed over its peers.
    [[nodiscard]] std::vector<double> framesReceived()
    {
        std::vector<int> asked;
        for (const auto& p : m_peers) {
            asked.push_back(p->count("frames "));
            p->say(QStringLiteral("frames"));
        }
        std::vector<double> totals;
        for (size_t i = 0; i < m_peers.size(); ++i) {
            pumpUntil([&] { return m_peers[i]->count("frames ") > asked[i]; }, kTimeoutMs);
            double total = 0;
            const auto json = hl::parseJsonText(m_peers[i]->last("frames ").value_or("{}"));
            for (const QJsonValue& v : json ? json->toObject() : QJsonObject{})
                total += v.toDouble();
            totals.push_back(total);
        }
        return totals;
    }

    // CPU of each player in cores, and the frame rate of each received stream, over a window.
    void measureWindow(int seconds, std::vector<double>& cores, std::vector<double>& streamFps)
    {
        const std::vector<double> framesBefore = framesReceived();
        std::vector<double> before;
        for (const auto& p : m_peers)
            before.push_back(cpuSeconds(p->pid()));
        QElapsedTimer wall;
        wall.start();
        pumpUntil([] { return false; }, seconds * 1000);
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        for (size_t i = 0; i < m_peers.size(); ++i) {
            // A player that died meanwhile has no figure.
            if (m_peers[i]->running())
                cores.push_back(std::max(0.0, cpuSeconds(m_peers[i]->pid()) - before[i]) / elapsed);
        }
        const std::vector<double> framesAfter = framesReceived();
        const double streams = double(m_peers.size() - 1);
        for (size_t i = 0; i < m_peers.size(); ++i)
            streamFps.push_back((framesAfter[i] - framesBefore[i]) / elapsed / streams);
    }

    ToolPeer& peer(qsizetype i) { return *m_peers[size_t(i)]; }
    void remove(qsizetype i)
    {
        (void)m_peers[size_t(i)]->quitAndWait();
        m_peers[size_t(i)].reset();
    }

private:
    QString m_url;
    QString m_room;
    std::vector<std::unique_ptr<ToolPeer>> m_peers;
    QStringList m_ids;
};

struct Stats {
    double mean = 0, min = 0, max = 0;
};

Stats stats(const std::vector<double>& values)
{
    Stats s;
    if (values.empty())
        return s;
    s.min = s.max = values.front();
    for (double v : values) {
        s.mean += v / double(values.size());
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
    }
    return s;
}

struct TableFigures {
    double openMs = -1;
    Stats cpu;
    Stats fps;
};

TableFigures measureTable(const QString& url, const QString& room, int players, int seconds, const QString& video)
{
    Table table(url, room);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < players; ++i)
        table.add(QStringLiteral("p%1").arg(i), video);
    TableFigures f;
    if (pumpUntil([&] { return table.allOpen(); }, kTimeoutMs))
        f.openMs = double(clock.elapsed());

    pumpUntil([] { return false; }, 2000); // let the encoders settle
    std::vector<double> cores;
    std::vector<double> fps;
    table.measureWindow(seconds, cores, fps);
    f.cpu = stats(cores);
    f.fps = stats(fps);
    for (int i = 0; i < players; ++i)
        table.remove(i);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Headless players on loopback: connection time, CPU with video, late joiner."));
    parser.addHelpOption();
    const QCommandLineOption playersOption("players", "Players at the full table.", "N", "6");
    const QCommandLineOption secondsOption("seconds", "CPU measuring window.", "S", "10");
    const QCommandLineOption eventsOption("events", "Events in the record a late joiner receives.", "E", "10000");
    const QCommandLineOption videoOption("video", "Synthetic video of every player.", "WxH@FPS", "640x360@15");
    parser.addOptions({playersOption, secondsOption, eventsOption, videoOption});
    parser.process(app);
    const int players = std::max(2, parser.value(playersOption).toInt());
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const int events = std::max(1, parser.value(eventsOption).toInt());
    const QString video = parser.value(videoOption);

    QLoggingCategory::setFilterRules(QStringLiteral("hearthlark.server.info=false"));
    hl::server::ServerConfig config;
    config.port = 0;
    config.roomCapacity = players + 1;
    hl::server::SignalingServer server(config);
    if (!server.listen()) {
        out() << "cannot listen: " << server.errorString() << "\n";
        return 1;
    }
    const QString url = QStringLiteral("ws://127.0.0.1:%1").arg(server.port());

    out() << "headless players on loopback, " << video << " synthetic video both ways, " << QThread::idealThreadCount()
          << " cores\n\n";
    out().flush();
    // The pair is the baseline; the rows between show how the cost grows with each connection.
    const TableFigures pair = measureTable(url, "T2", 2, seconds, video);
    std::vector<std::pair<int, TableFigures>> rows;
    for (int n : {3, 4, players})
        if (n > 2 && n <= players && (rows.empty() || rows.back().first != n))
            rows.emplace_back(n, measureTable(url, QStringLiteral("T%1").arg(n), n, seconds, video));

    // The late joiner: one player writes the record alone, the others join and receive it, then
    // the last player joins and the time until it holds the whole record is taken. No video here.
    Table table(url, "LATE");
    const QString done = QStringLiteral("events %1").arg(events);
    QElapsedTimer fillClock;
    fillClock.start();
    ToolPeer& writer = table.add(QStringLiteral("s0"), "none");
    writer.say(QStringLiteral("fill %1").arg(events));
    writer.say(QStringLiteral("wait-events %1").arg(events));
    pumpUntil([&] { return writer.printed(done); }, 10 * kTimeoutMs);
    const double fillMs = double(fillClock.elapsed());
    for (int i = 1; i < players - 1; ++i)
        table.add(QStringLiteral("s%1").arg(i), "none").say(QStringLiteral("wait-events %1").arg(events));
    pumpUntil([&] {
        for (int i = 0; i < players - 1; ++i)
            if (!table.peer(i).printed(done))
                return false;
        return table.allOpen();
    }, kTimeoutMs);

    QElapsedTimer lateClock;
    lateClock.start();
    ToolPeer& late = table.add(QStringLiteral("late"), "none");
    late.say(QStringLiteral("wait-events %1").arg(events));
    double firstOpenMs = -1;
    const bool arrived = pumpUntil([&] {
        if (firstOpenMs < 0 && late.count("channel-open ") > 0)
            firstOpenMs = double(lateClock.elapsed());
        return late.printed(done);
    }, kTimeoutMs);
    const double lateMs = arrived ? double(lateClock.elapsed()) : -1;

    out() << QStringLiteral("%1 | %2 | %3 | %4 | %5\n")
                 .arg("table", -16)
                 .arg("all channels open (ms)", 22)
                 .arg("CPU per player, cores (mean, min-max)", 37)
                 .arg("CPU vs pair", 11)
                 .arg("received fps per stream (mean, min-max)", 39);
    const auto row = [&](const QString& name, const TableFigures& f) {
        out() << QStringLiteral("%1 | %2 | %3 | %4 | %5\n")
                     .arg(name, -16)
                     .arg(f.openMs, 22, 'f', 0)
                     .arg(QStringLiteral("%1, %2-%3").arg(f.cpu.mean, 0, 'f', 3).arg(f.cpu.min, 0, 'f', 3).arg(f.cpu.max, 0, 'f', 3), 37)
                     .arg(pair.cpu.mean > 0 ? f.cpu.mean / pair.cpu.mean : 0, 11, 'f', 2)
                     .arg(QStringLiteral("%1, %2-%3").arg(f.fps.mean, 0, 'f', 1).arg(f.fps.min, 0, 'f', 1).arg(f.fps.max, 0, 'f', 1), 39);
    };
    row(QStringLiteral("pair (baseline)"), pair);
    for (const auto& [n, figures] : rows)
        row(QStringLiteral("%1 players").arg(n), figures);
    out() << "\nlate joiner at a table of " << players - 1 << " with " << events << " events (written one by one, alone, in "
          << fillMs << " ms):\n"
          << "  first channel open after " << firstOpenMs << " ms, whole record after " << lateMs << " ms"
          << " (" << (arrived && firstOpenMs >= 0 ? lateMs - firstOpenMs : -1) << " ms after the first channel opened)\n";
    out().flush();
    return 0;
}
