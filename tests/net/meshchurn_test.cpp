// A table that never settles: players join, leave, come back under the same id, restart ICE, lose
// game channels and live through a server outage, at random (seeded), while every player sends
// numbered messages to each peer whose channel it sees open. Every player is its own libwebrtc
// (threads, ports, certificates), as separate programs are.
//
// Checked: nothing aborts; each channel delivers its messages in order and without gaps (a
// channel that ends may lose what was still in flight); at every checkpoint the table is whole
// again and every open channel has delivered everything sent on it; and only the connections a
// step had reason to replace were replaced (an ICE restart or a newcomer replaces none).
#include "meshtestsupport.h"

#include "net/syntheticvideotrack.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using hl::ManualClock;
using hl::net::MeshData;
using hl::net::SyntheticVideoTrack;
using hl::test::loopbackRtc;
using hl::test::MeshProbe;
using hl::test::TestServer;
using hl::test::waitUntil;

namespace {

constexpr int kSlots = 5;
constexpr int kStepsPerCheckpoint = 10;

// One player's seat: its own libwebrtc and camera, and the mesh of its current run, if any.
struct Seat {
    QString id;
    std::shared_ptr<hl::net::RtcFactory> rtc;
    std::shared_ptr<SyntheticVideoTrack> camera;
    std::unique_ptr<MeshProbe> probe;
    hl::Subscriptions subscriptions;
    int run = 0; // a new run for every start under this id
    // Sending side, per peer id: the channel's incarnation (how many times it opened in this run)
    // and the next number to send on each.
    std::map<QString, std::map<int, int>> sent;
    // Receiving side: the numbers received per sender run and incarnation, and how much of the
    // probe's data list is read.
    std::map<QString, std::vector<int>> received;
    qsizetype read = 0;

    [[nodiscard]] QString tag() const { return QStringLiteral("%1#%2").arg(id).arg(run); }
    [[nodiscard]] bool live() const { return bool(probe); }
};

enum class Action { Join, Leave, Rejoin, RestartIce, DropChannel, Outage, Idle };

class Table {
public:
    Table(TestServer& server, ManualClock& clock, unsigned seed) : m_server(server), m_clock(clock), m_rng(seed)
    {
        for (int i = 0; i < kSlots; ++i) {
            Seat& seat = m_seats[i];
            seat.id = QStringLiteral("p%1").arg(i);
            seat.rtc = loopbackRtc();
            seat.camera = std::make_shared<SyntheticVideoTrack>(96, 64, 8);
            seat.camera->start();
        }
    }
    ~Table()
    {
        m_departing.clear();
        for (Seat& seat : m_seats) {
            seat.probe.reset();
            seat.camera->stop();
        }
    }

    void start(Seat& seat)
    {
        ++seat.run;
        seat.sent.clear();
        seat.received.clear();
        seat.read = 0;
        seat.probe = std::make_unique<MeshProbe>(m_server.url(), "CHURN", seat.id, seat.rtc, &m_clock);
        seat.probe->mesh->setTrack(hl::media::TrackKind::Video, seat.camera);
        seat.probe->mesh->setTrack(hl::media::TrackKind::Audio, std::make_shared<hl::media::AudioTrack>());
        const QString tag = seat.tag();
        seat.subscriptions.clear();
        seat.subscriptions += seat.probe->mesh->channelOpen.on(
            [tag](const QString& peer) { qInfo().noquote() << "churn:" << tag << "channel-open" << peer; });
        seat.probe->start();
    }

    // One random step; false when it found a fault.
    bool step(int number)
    {
        m_departing.clear();
        std::vector<Seat*> live = liveSeats();
        const bool pairs = live.size() >= 2;
        // Weights in the order of Action; an outage every 80 steps.
        const auto action = Action(pick({live.size() < size_t(kSlots) ? (pairs ? 3 : 100) : 0, live.size() > 2 ? 2 : 0,
                                         pairs ? 2 : 0, pairs ? 4 : 0, pairs ? 3 : 0, pairs && number % 80 == 79 ? 100 : 0, 2}));
        switch (action) {
        case Action::Join: {
            std::vector<Seat*> free;
            for (Seat& s : m_seats)
                if (!s.live())
                    free.push_back(&s);
            Seat& seat = *free[pickIndex(free.size())];
            note(QStringLiteral("join %1").arg(seat.id));
            start(seat);
            break;
        }
        case Action::Leave: {
            Seat& seat = *live[pickIndex(live.size())];
            note(QStringLiteral("leave %1").arg(seat.id));
            touchPlayer(seat.id);
            seat.probe.reset();
            break;
        }
        case Action::Rejoin: { // the program restarts: the same id joins again, before or after the old run ends
            Seat& seat = *live[pickIndex(live.size())];
            const bool overlap = pickIndex(2) == 0;
            note(QStringLiteral("rejoin %1%2").arg(seat.id, overlap ? " (overlapping)" : ""));
            touchPlayer(seat.id);
            std::unique_ptr<MeshProbe> old = std::move(seat.probe);
            if (overlap)
                m_departing.push_back(std::move(old)); // lives on until the next step
            old.reset();
            start(seat);
            break;
        }
        case Action::RestartIce: { // on one connection, from either side
            Seat* seat = live[pickIndex(live.size())];
            const auto peers = seat->probe->mesh->list();
            if (!peers.isEmpty()) {
                const QString peer = peers[qsizetype(pickIndex(size_t(peers.size())))].id;
                note(QStringLiteral("restart-ice %1 %2").arg(seat->id, peer));
                seat->probe->mesh->restartIce(peer);
            }
            break;
        }
        case Action::DropChannel: { // a game channel is lost under its connection
            Seat* seat = live[pickIndex(live.size())];
            const auto peers = seat->probe->mesh->list();
            if (!peers.isEmpty()) {
                const QString peer = peers[qsizetype(pickIndex(size_t(peers.size())))].id;
                note(QStringLiteral("drop-channel %1 %2").arg(seat->id, peer));
                m_touched.insert(pairKey(seat->id, peer));
                m_touched.insert(pairKey(peer, seat->id));
                seat->probe->mesh->dropChannel(peer);
            }
            break;
        }
        case Action::Outage: { // the server goes away and comes back: every player reconnects
            note(QStringLiteral("outage"));
            for (Seat* s : live)
                touchPlayer(s->id);
            m_server.stop();
            // While open, each player's signaling client has its ping timer pending as well.
            if (!waitUntil([&] {
                    return m_clock.pendingTimers() == int(live.size())
                        && std::all_of(live.begin(), live.end(),
                                       [](Seat* s) { return s->probe->mesh->status() == "connecting"; });
                }))
                return fail("the players did not all notice the outage");
            std::map<Seat*, qsizetype> joins;
            for (Seat* s : live)
                joins[s] = s->probe->joined.size();
            if (!m_server.start())
                return fail("the server did not come back");
            m_clock.advance(hl::net::SignalingClient::kFirstRetryMs);
            // Everyone is back in the room, so what the outage replaces is replaced in this step.
            if (!waitUntil([&] {
                    return std::all_of(live.begin(), live.end(), [&](Seat* s) { return s->probe->joined.size() > joins[s]; });
                }))
                return fail("the players did not all join again after the outage");
            break;
        }
        case Action::Idle:
            break;
        }
        sendAll();
        pump(int(pickIndex(120)));
        return readAll();
    }

    // Waits until every player has an open channel to every other player and every open channel
    // delivered all it carried; then checks that only touched connections were replaced.
    bool checkpoint()
    {
        sendAll();
        const bool whole = waitUntil([&] { return readAll() && tableWhole() && allDelivered(); }, 30000);
        if (!readAll())
            return false;
        if (!whole)
            return fail("the table did not come back whole:\n" + describe());
        for (Seat* a : liveSeats()) {
            for (Seat* b : liveSeats()) {
                if (a == b)
                    continue;
                const QString key = pairKey(a->tag(), b->tag());
                const int opens = a->probe->channelOpens.value(b->id);
                const auto before = m_opensAtCheckpoint.find(key);
                if (before != m_opensAtCheckpoint.end() && !m_touched.contains(pairKey(a->id, b->id)) && before->second != opens)
                    return fail(QStringLiteral("%1's channel to %2 was replaced (%3 opens, %4 before) though nothing asked for it")
                                    .arg(a->tag(), b->tag())
                                    .arg(opens)
                                    .arg(before->second));
                m_opensAtCheckpoint[key] = opens;
            }
        }
        m_touched.clear();
        m_history.clear();
        qInfo().noquote() << "churn: checkpoint" << m_checkpoints;
        ++m_checkpoints;
        return true;
    }

    [[nodiscard]] int messagesReceived() const { return m_messagesReceived; }
    [[nodiscard]] int checkpoints() const { return m_checkpoints; }
    [[nodiscard]] const QString& failure() const { return m_failure; }

private:
    std::vector<Seat*> liveSeats()
    {
        std::vector<Seat*> out;
        for (Seat& s : m_seats)
            if (s.live())
                out.push_back(&s);
        return out;
    }

    int pick(const std::vector<int>& weights)
    {
        std::discrete_distribution<int> d(weights.begin(), weights.end());
        return d(m_rng);
    }
    size_t pickIndex(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }

    static QString pairKey(const QString& a, const QString& b) { return a + ">" + b; }
    void touchPlayer(const QString& id)
    {
        for (const Seat& s : m_seats) {
            m_touched.insert(pairKey(id, s.id));
            m_touched.insert(pairKey(s.id, id));
        }
    }
    void note(const QString& what)
    {
        m_history.append(what);
        qInfo().noquote() << "churn:" << what; // so the libraries' lines in the log can be placed
    }

    static void pump(int ms)
    {
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (t.elapsed() < ms);
    }

    // Every live player sends the next number to each peer whose channel it sees open.
    void sendAll()
    {
        for (Seat* seat : liveSeats()) {
            for (const auto& peer : seat->probe->mesh->list()) {
                if (!peer.channelOpen)
                    continue;
                const int incarnation = seat->probe->channelOpens.value(peer.id);
                int& next = seat->sent[peer.id][incarnation];
                seat->probe->mesh->send(peer.id, QStringLiteral("%1:%2:%3").arg(seat->tag()).arg(incarnation).arg(next).toUtf8());
                ++next;
            }
        }
    }

    // Takes in what each player received; false when a channel skipped or reordered a message.
    bool readAll()
    {
        if (!m_failure.isEmpty())
            return false;
        for (Seat* seat : liveSeats()) {
            const QList<MeshData>& data = seat->probe->data;
            for (; seat->read < data.size(); ++seat->read) {
                const MeshData& d = data[seat->read];
                const QStringList parts = QString::fromUtf8(d.data).split(':');
                if (parts.size() != 3 || !parts[0].startsWith(d.from + "#"))
                    return fail(QStringLiteral("%1 got a message it cannot place from %2: %3").arg(seat->tag(), d.from, QString::fromUtf8(d.data)));
                std::vector<int>& numbers = seat->received[parts[0] + ":" + parts[1]];
                const int n = parts[2].toInt();
                if (n != int(numbers.size()))
                    return fail(QStringLiteral("%1 got message %2 of %3 channel %4 after %5 messages")
                                    .arg(seat->tag())
                                    .arg(n)
                                    .arg(parts[0], parts[1])
                                    .arg(numbers.size()));
                numbers.push_back(n);
                ++m_messagesReceived;
            }
        }
        return true;
    }

    [[nodiscard]] bool tableWhole()
    {
        const std::vector<Seat*> live = liveSeats();
        for (Seat* a : live) {
            if (a->probe->mesh->list().size() != qsizetype(live.size() - 1))
                return false;
            for (Seat* b : live)
                if (a != b && !a->probe->channelOpenTo(b->id))
                    return false;
        }
        return true;
    }

    // Every open channel's current incarnation is fully received at the other end.
    [[nodiscard]] bool allDelivered()
    {
        for (Seat* a : liveSeats()) {
            for (Seat* b : liveSeats()) {
                if (a == b || !a->probe->channelOpenTo(b->id))
                    continue;
                const int incarnation = a->probe->channelOpens.value(b->id);
                const auto sent = a->sent[b->id].find(incarnation);
                if (sent == a->sent[b->id].end())
                    continue;
                const auto got = b->received.find(QStringLiteral("%1:%2").arg(a->tag()).arg(incarnation));
                if (got == b->received.end() || int(got->second.size()) != sent->second)
                    return false;
            }
        }
        return true;
    }

    QString describe()
    {
        QString out;
        for (Seat* s : liveSeats()) {
            out += s->tag() + ":";
            for (const auto& p : s->probe->mesh->list())
                out += QStringLiteral(" %1 %2 channel %3 (opened %4);")
                           .arg(p.id, p.connection, p.channelOpen ? "open" : "closed")
                           .arg(s->probe->channelOpens.value(p.id));
            out += "\n";
        }
        return out;
    }

    bool fail(const QString& why)
    {
        if (m_failure.isEmpty())
            m_failure = why + "\nsteps since the last checkpoint: " + m_history.join(", ");
        return false;
    }

    TestServer& m_server;
    ManualClock& m_clock;
    std::mt19937 m_rng;
    Seat m_seats[kSlots];
    std::vector<std::unique_ptr<MeshProbe>> m_departing; // earlier runs of players who came back
    std::map<QString, int> m_opensAtCheckpoint; // per "sender run>receiver run"
    std::set<QString> m_touched; // "id>id" pairs a step had reason to replace since the last checkpoint
    QStringList m_history;
    QString m_failure;
    int m_messagesReceived = 0;
    int m_checkpoints = 0;
};

} // namespace

// Plays `steps` random steps of the seed (HEARTHLARK_CHURN_SEED replays another run), checking the
// table at every tenth.
void playTable(int steps, unsigned seed)
{
    if (qEnvironmentVariableIsSet("HEARTHLARK_CHURN_SEED"))
        seed = qEnvironmentVariable("HEARTHLARK_CHURN_SEED").toUInt();
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    // The server's deadlines on a clock of their own that never moves: the players' reconnects wait
    // on the manual clock, so a player the server dropped while this busy thread stood still (in a
    // connection's close, under load) would never come back.
    ManualClock serverClock;
    TestServer server({}, &serverClock);
    ASSERT_TRUE(server.start());
    ManualClock clock;
    Table table(server, clock, seed);
    for (int step = 0; step < steps; ++step) {
        ASSERT_TRUE(table.step(step)) << "step " << step << ": " << table.failure().toStdString();
        if ((step + 1) % kStepsPerCheckpoint == 0) {
            ASSERT_TRUE(table.checkpoint()) << "step " << step << ": " << table.failure().toStdString();
        }
    }
    EXPECT_EQ(table.checkpoints(), steps / kStepsPerCheckpoint);
    EXPECT_GT(table.messagesReceived(), steps * 4);
}

// 120 steps: every action, a server outage (step 79) and twelve checkpoints.
TEST(MeshChurn, ATableThatNeverSettlesLosesNoGameMessage)
{
    playTable(120, 20240611u);
}

// Longer, for runs by hand: --gtest_also_run_disabled_tests, HEARTHLARK_CHURN_SEED for another table.
TEST(MeshChurn, DISABLED_ALongerTableThatNeverSettlesLosesNoGameMessage)
{
    playTable(480, 20240611u);
}
