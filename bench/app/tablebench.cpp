// CPU of the program showing a table of four remote pictures (640x360 at 15 fps from headless
// players), against the same program showing the lobby, measured in one run; and the time from
// `--join` to the first remote picture on screen. Run it on a display server:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/release/bench/bench_table [SECONDS]
//
// Each phase lets the program settle for 8 s, then reads its CPU time over SECONDS (default 20)
// from /proc. The lobby is measured before and after the table, and their mean is the baseline.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const QString kBin = QStringLiteral(HEARTHLARK_BIN);

// User and system CPU seconds of a process so far; -1 when it is gone.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

struct Phase {
    double cores = -1;
    double firstPictureMs = -1;
};

// Runs the program with the arguments, settles, and measures its CPU share over `seconds`.
Phase measure(const QStringList& args, int seconds, const QString& home)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("hearthlark.table.info=true"));
    program.setProcessEnvironment(env);
    QElapsedTimer sinceStart;
    sinceStart.start();
    Phase phase;
    QByteArray said;
    QObject::connect(&program, &QProcess::readyReadStandardError, [&] {
        said += program.readAllStandardError();
        if (phase.firstPictureMs < 0 && said.contains("first remote picture"))
            phase.firstPictureMs = double(sinceStart.elapsed());
    });
    program.start(kBin + QStringLiteral("/hearthlark"), args);
    if (!program.waitForStarted(10000))
        return phase;
    pump(8000);
    const double before = cpuSeconds(program.processId());
    QElapsedTimer wall;
    wall.start();
    pump(seconds * 1000);
    const double after = cpuSeconds(program.processId());
    if (before >= 0 && after >= 0)
        phase.cores = (after - before) / (double(wall.nsecsElapsed()) / 1e9);
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    return phase;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 20;
    QTextStream out(stdout);
    QTemporaryDir home;
    const quint16 port = quint16(20000 + QRandomGenerator::global()->bounded(20000));
    const QString url = QStringLiteral("ws://127.0.0.1:%1").arg(port);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(kBin + QStringLiteral("/hearthlark-server"), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
    if (!server.waitForStarted(10000)) {
        QTextStream(stderr) << "bench_table: the server did not start\n";
        return 1;
    }
    std::vector<std::unique_ptr<QProcess>> players;
    for (int i = 0; i < 4; ++i) {
        auto player = std::make_unique<QProcess>();
        player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player->start(kBin + QStringLiteral("/hearthlark-tool"),
                      {QStringLiteral("peer"), QStringLiteral("--signal"), url, QStringLiteral("--room"),
                       QStringLiteral("BENCH1"), QStringLiteral("--name"), QStringLiteral("Player %1").arg(i + 1),
                       QStringLiteral("--loopback"), QStringLiteral("--silent"), QStringLiteral("--video"),
                       QStringLiteral("640x360@15")});
        players.push_back(std::move(player));
    }
    pump(3000);

    const QStringList lobbyArgs{QStringLiteral("--loopback")};
    const QStringList tableArgs{QStringLiteral("--join"), QStringLiteral("BENCH1"), QStringLiteral("--name"),
                                QStringLiteral("Bench"), QStringLiteral("--signal"), url, QStringLiteral("--loopback")};
    const Phase lobbyBefore = measure(lobbyArgs, seconds, home.path());
    const Phase table = measure(tableArgs, seconds, home.path());
    const Phase lobbyAfter = measure(lobbyArgs, seconds, home.path());

    for (auto& player : players) {
        player->write("quit\n");
        player->closeWriteChannel();
        if (!player->waitForFinished(10000))
            player->kill();
    }
    server.terminate();
    server.waitForFinished(5000);

    if (lobbyBefore.cores < 0 || table.cores < 0 || lobbyAfter.cores < 0) {
        QTextStream(stderr) << "bench_table: a phase failed\n";
        return 1;
    }
    const double lobby = (lobbyBefore.cores + lobbyAfter.cores) / 2;
    out << "platform: " << qgetenv("QT_QPA_PLATFORM") << ", window of " << seconds << " s per phase\n";
    out << "lobby, cores:                       " << lobbyBefore.cores << " / " << lobbyAfter.cores << "\n";
    out << "table of 4 remote 640x360@15, cores: " << table.cores << "\n";
    out << "table minus lobby (goal <= 0.5):     " << table.cores - lobby << "\n";
    out << "--join to first remote picture, ms: " << table.firstPictureMs << "\n";
    return 0;
}
