/*
 * Drives a signaling client through connecting, joining, message dispatch, reconnecting, timeouts
 * and closing, and checks both the events it emits and the text that reaches the server. Tests
 * that connect pair a client with a Recorder and one of three servers: the real one, a WebSocket
 * server that speaks on command, or a TCP server that falls silent. On a ManualClock, retry and
 * timeout delays pass only through advance(), while socket traffic still needs real time in the
 * event loop. Tests therefore alternate between advancing the clock, waiting for a condition, and
 * comparing the recorded sequence.
 */
#include "nettestsupport.h"

#include "core/clock.h"
#include "net/iceservers.h"
#include "net/signalingclient.h"

#include "core/identitystore.h"
#include "core/keyvaluestore.h"

#include <QCryptographicHash>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using hl::ManualClock;
using hl::net::PeerInfo;
using hl::net::SignalingClient;
using hl::net::SignalingError;
using hl::net::SignalingJoined;
using hl::net::SignalMessage;
using hl::test::TestServer;
using hl::test::waitUntil;

namespace {

// Everything a client emits, in order.
struct Recorder {
    // Must be built before connect() is called, because the first "connecting" is emitted inside
    // that call and would otherwise be missed.
    explicit Recorder(SignalingClient& client)
    {
        record(client.statusChanged, "status");
        record(client.joined, "joined");
        record(client.peerJoined, "peer-joined");
        record(client.peerLeft, "peer-left");
        record(client.signalReceived, "signal");
        record(client.errorReceived, "error");
    }
    template <class T>
    void record(hl::Event<T>& event, const char* label)
    {
        // The handler holds this and the bare label pointer, so the recorder must stay at its
        // address and labels must be string literals. Values are copied into a QVariant, which
        // lets last() return them long after the event.
        subs += event.on([this, label](const T& v) { events.append({label, QVariant::fromValue(v)}); });
    }
    QStringList statuses() const
    {
        QStringList out;
        for (const auto& [name, v] : events)
            if (name == "status")
                out << v.toString();
        return out;
    }
    int count(const QString& name) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == name; }));
    }
    // Gives an invalid QVariant when the event never came, and value<T>() then yields a
    // default-constructed T. Tests wait for the count first so that an absent event is not
    // mistaken for an empty one.
    QVariant last(const QString& name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == name)
                return it->second;
        return {};
    }
    QList<std::pair<QString, QVariant>> events;
    // Declared after events and so destroyed before it, while the list the handlers append to
    // still exists.
    hl::Subscriptions subs;
};

// A bare WebSocket server that keeps what each connection says and talks back on command.
class ScriptedServer {
public:
    ScriptedServer() : m_server("scripted", QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, so url() has to read the number back from the
        // listening server.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (auto* ws = m_server.nextPendingConnection()) {
                m_connections.append(ws);
                m_received.append(QStringList());
                // Both lists only grow, so the index stays this connection's number even after it
                // closes. The handler keeps the index rather than a reference into m_received,
                // which could dangle when a later append moves the elements.
                const qsizetype index = m_connections.size() - 1;
                QObject::connect(ws, &QWebSocket::textMessageReceived,
                                 [this, index](const QString& t) { m_received[index].append(t); });
            }
        });
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }
    qsizetype connections() const { return m_connections.size(); }
    // value() gives an empty list for a connection that does not exist yet, so tests can poll
    // received(1) before the client has come back. socket() likewise gives null, whereas say()
    // indexes directly and needs an existing connection.
    QStringList received(qsizetype connection) const { return m_received.value(connection); }
    QWebSocket* socket(qsizetype connection) const { return m_connections.value(connection); }
    void say(qsizetype connection, const QString& text) { m_connections[connection]->sendTextMessage(text); }

private:
    QWebSocketServer m_server;
    QList<QWebSocket*> m_connections;
    QList<QStringList> m_received;
};

// A TCP server that accepts and then stays silent. Without `upgrade` it never answers the request
// to open a WebSocket; with it, it completes the upgrade and then answers nothing, pings included,
// like a server whose machine or network died.
class SilentServer {
public:
    explicit SilentServer(bool upgrade) : m_upgrade(upgrade)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }
    qsizetype connections() const { return m_sockets.size(); }
    QTcpSocket* socket(qsizetype i) const { return m_sockets.value(i); }

private:
    // Collects bytes per socket because the request may arrive in pieces; the blank line marks its
    // end. Once a socket is in m_upgraded, later input such as the join or a ping is only stored,
    // which is what makes the server silent.
    void read(QTcpSocket* socket)
    {
        QByteArray& head = m_heads[socket];
        head += socket->readAll();
        if (!m_upgrade || m_upgraded.contains(socket) || !head.contains("\r\n\r\n"))
            return;
        m_upgraded.insert(socket);
        QByteArray key;
        // Header names are case-insensitive, so the comparison uses a lowered copy. The key itself
        // is case-sensitive and is cut from the original line, with trimmed() removing the leading
        // space and the trailing carriage return.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(line.indexOf(':') + 1).trimmed();
        // The WebSocket handshake requires the SHA-1 of the key joined to this fixed string, in
        // base64. A client rejects the upgrade when the value does not match, and then the
        // connection would never count as open.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
    }

    QTcpServer m_server;
    bool m_upgrade;
    QList<QTcpSocket*> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_heads;
    QSet<QTcpSocket*> m_upgraded;
};

bool isOpen(const SignalingClient& c)
{
    return c.status() == SignalingClient::kOpen;
}

// A client of a silent server on the test clock, already trying to connect.
struct SilentTable {
    // connect() returns an optional error, so false means the attempt has started. The body runs
    // after all members are built, so r already listens when the first "connecting" is emitted.
    // The client takes its address from server and its time from clock, so both must be declared
    // before it.
    explicit SilentTable(bool upgrade) : server(upgrade) { EXPECT_FALSE(client.connect()); }
    SilentServer server;
    ManualClock clock;
    SignalingClient client{server.url(), "ROOM", "ann", "Ann", clock};
    Recorder r{client};
};

// A client of the scripted server on the test clock.
class ScriptedClient : public ::testing::Test {
protected:
    // Connects and waits until the first connection is open.
    void open()
    {
        ASSERT_FALSE(client.connect());
        // The two ends learn of the opening in separate event loop steps, so both are awaited
        // before a test speaks on connection 0.
        ASSERT_TRUE(waitUntil([&] { return server.connections() == 1 && isOpen(client); }));
    }

    ScriptedServer server;
    ManualClock clock;
    SignalingClient client{server.url(), "ROOM", "ann", "Ann", clock};
    Recorder r{client};
};

} // namespace

// The argument counts from 0: five delays double from 500 to 8000, and the sixth would be 16000
// but is held at 10000.
TEST(SignalingClient, RetryDelaysDoubleFrom500To10000)
{
    const std::vector<qint64> expected = {500, 1000, 2000, 4000, 8000, 10000, 10000, 10000};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(SignalingClient::retryDelayMs(int(i)), expected[i]) << i;
    // A thousand doublings would overflow 64 bits, so this checks that the cap also holds for very
    // large attempt numbers.
    EXPECT_EQ(SignalingClient::retryDelayMs(1000), 10000);
}

TEST(SignalingClient, DefaultIceServersAreTwoStunServersWithoutTurn)
{
    const QJsonArray list = hl::net::defaultIceServers();
    ASSERT_EQ(list.size(), 1); // no TURN_URL in this build
    const QJsonArray urls = list[0].toObject().value("urls").toArray();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_TRUE(urls[0].toString().startsWith("stun:") && urls[0].toString().endsWith(":19302"));
    EXPECT_TRUE(urls[1].toString().startsWith("stun:") && urls[1].toString().endsWith(":3478"));
}

TEST(SignalingClient, RefusesAnAddressThatIsNotAWebSocketUrl)
{
    // The last address has the right scheme but no host. A refused address is reported through the
    // return value alone, and no status is emitted.
    for (const char* url : {"", "http://example.org", "not a url", "ws://"}) {
        SignalingClient client(url, "R", "p", "n");
        Recorder r(client);
        EXPECT_TRUE(client.connect().has_value()) << url;
        EXPECT_EQ(r.count("status"), 0);
    }
}

TEST(SignalingClient, MeetsOthersThroughTheRealServer)
{
    TestServer server;
    ASSERT_TRUE(server.start());
    SignalingClient ann(server.url(), "ROOM", "ann", "Ann"), ben(server.url(), "ROOM", "ben", "Ben");
    Recorder a(ann), b(ben);

    ASSERT_FALSE(ann.connect());
    ASSERT_TRUE(waitUntil([&] { return a.count("joined") == 1; }));
    EXPECT_EQ(a.statuses(), (QStringList{"connecting", "open"}));
    const auto aJoined = a.last("joined").value<SignalingJoined>();
    EXPECT_TRUE(aJoined.peers.isEmpty());
    EXPECT_TRUE(aJoined.iceServers.isEmpty());

    ASSERT_FALSE(ben.connect());
    // Ben's "joined" and Ann's "peer-joined" travel over different sockets, so their order is not
    // fixed and both are awaited. The list Ben gets names those already in the room, not himself.
    ASSERT_TRUE(waitUntil([&] { return b.count("joined") == 1 && a.count("peer-joined") == 1; }));
    EXPECT_EQ(b.last("joined").value<SignalingJoined>().peers, (QList<PeerInfo>{{"ann", "Ann"}}));
    EXPECT_EQ(a.last("peer-joined").value<PeerInfo>(), (PeerInfo{"ben", "Ben"}));

    // The payload passes through as plain JSON, and the receiver learns the sender from a separate
    // field.
    ben.signal("ann", QJsonObject{{"kind", "candidate"}, {"candidate", QJsonValue::Null}});
    ASSERT_TRUE(waitUntil([&] { return a.count("signal") == 1; }));
    const auto message = a.last("signal").value<SignalMessage>();
    EXPECT_EQ(message.from, "ben");
    EXPECT_EQ(message.data.toObject().value("kind").toString(), "candidate");

    ben.close();
    // The status changes within close() itself, while Ann's "peer-left" first has to travel
    // through the server.
    EXPECT_EQ(ben.status(), "closed");
    ASSERT_TRUE(waitUntil([&] { return a.count("peer-left") == 1; }));
    EXPECT_EQ(a.last("peer-left").toString(), "ben");
}

TEST(SignalingClient, ReconnectsOnItsScheduleUntilTheServerIsBack)
{
    TestServer server;
    ASSERT_TRUE(server.start());
    // Starting and stopping the server yields a port on which nothing listens. Attempts are then
    // refused quickly, and the server can return on the same port later.
    const quint16 port = server.port();
    server.stop();

    ManualClock clock;
    SignalingClient client(server.url(), "ROOM", "ann", "Ann", clock);
    Recorder r(client);
    ASSERT_FALSE(client.connect());
    // Each failed attempt reads connecting (the attempt), error, connecting (waiting to retry).
    ASSERT_TRUE(waitUntil([&] { return r.statuses().size() == 3; }, 3000)) << r.statuses().join(",").toStdString();
    EXPECT_EQ(r.statuses(), (QStringList{"connecting", "error", "connecting"}));

    for (qint64 delay : {500, 1000, 2000, 4000, 8000, 10000, 10000}) {
        SCOPED_TRACE(delay);
        // Only the retry timer may be left. A timer surviving from the failed attempt, such as its
        // open timeout, would make this two.
        ASSERT_EQ(clock.pendingTimers(), 1);
        const qsizetype before = r.statuses().size();
        // Stopping one millisecond short and then letting the event loop run would expose an early
        // attempt. For the first delay, 499 ms leaves the three statuses unchanged, and one more
        // millisecond brings them to six.
        clock.advance(delay - 1);
        QTest::qWait(20);
        EXPECT_EQ(r.statuses().size(), before); // not yet
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return r.statuses().size() == before + 3; }));
        EXPECT_EQ(r.statuses().mid(before), (QStringList{"connecting", "error", "connecting"}));
    }

    // The server comes back on the same port: the next attempt opens and joins.
    ASSERT_TRUE(server.start());
    ASSERT_EQ(server.port(), port);
    // The schedule has reached its cap by now, so the full 10000 ms are needed for the next
    // attempt.
    clock.advance(10000);
    ASSERT_TRUE(waitUntil([&] { return r.count("joined") == 1; }));
    EXPECT_EQ(r.statuses().last(), "open");
    // A successful opening sets the retry count back to 0, which is why the loss below waits 500
    // ms instead of 10000.
    EXPECT_EQ(client.retry(), 0);

    // The next loss starts the schedule again at 500 ms.
    const qsizetype openAt = r.statuses().size();
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return client.status() == "connecting" && clock.pendingTimers() == 1; }));
    EXPECT_EQ(r.statuses().mid(openAt), (QStringList{"error", "connecting"}));
    const qsizetype before = r.statuses().size();
    clock.advance(499);
    QTest::qWait(20);
    EXPECT_EQ(r.statuses().size(), before);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return r.statuses().size() > before; }));
    EXPECT_EQ(r.statuses()[before], "connecting");
}

TEST_F(ScriptedClient, JoinsOnEveryConnectionAndLeavesOnceOnClose)
{
    ASSERT_FALSE(client.connect());
    ASSERT_TRUE(waitUntil([&] { return server.received(0).size() == 1; }));
    const auto join = hl::parseJsonText(server.received(0).first())->toObject();
    EXPECT_EQ(join, (QJsonObject{{"type", "join"}, {"room", "ROOM"}, {"peerId", "ann"}, {"name", "Ann"}}));

    // The server drops the connection: the client comes back and joins again.
    server.socket(0)->close();
    // "connecting" covers both an attempt under way and the wait for the next one. The pending
    // timer shows that the retry has been scheduled, so the advance below can trigger it.
    ASSERT_TRUE(waitUntil([&] { return client.status() == "connecting" && clock.pendingTimers() == 1; }));
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 2 && server.received(1).size() == 1; }));
    EXPECT_TRUE(server.received(1).first().contains("\"join\""));
    ASSERT_TRUE(waitUntil([&] { return isOpen(client); }));

    client.close();
    EXPECT_EQ(client.status(), "closed");
    // Closing cancels the client's timers, both the keep-alive and any retry. One left behind
    // could reopen a connection the caller has ended.
    EXPECT_EQ(clock.pendingTimers(), 0);
    ASSERT_TRUE(waitUntil([&] { return server.received(1).size() == 2; }));
    EXPECT_EQ(hl::parseJsonText(server.received(1)[1])->toObject(), (QJsonObject{{"type", "leave"}}));
    // A real pause, so that a second "leave" or a late reconnect would have time to show up. The
    // two texts are the join and the leave.
    QTest::qWait(50);
    EXPECT_EQ(server.received(1).size(), 2);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ScriptedClient, CloseWhileConnectingSendsNothing)
{
    ASSERT_FALSE(client.connect());
    client.close();
    QTest::qWait(100);
    EXPECT_EQ(r.statuses(), (QStringList{"connecting", "closed"}));
    // The socket may or may not have reached the server before close(), so the loop accepts any
    // number of connections. No join was sent, so no leave may follow either.
    for (qsizetype i = 0; i < server.connections(); ++i)
        EXPECT_TRUE(server.received(i).isEmpty());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ScriptedClient, DispatchesServerMessagesAndIgnoresTheRest)
{
    open();

    // Three inputs that must be dropped without an event: text that is not JSON, JSON that is not
    // an object, and an object of unknown type.
    server.say(0, "not json");
    server.say(0, "[1]");
    server.say(0, R"({"type":"surprise","peers":[]})");
    // The second peer has no peerId and is left out, so the joined event carries Ben alone. The
    // missing ICE server list reads as an empty one.
    server.say(0, R"({"type":"joined","peers":[{"peerId":"ben","name":"Ben"},{"name":"no id"}]})");
    server.say(0, R"({"type":"peer-joined","peer":{"peerId":"cat","name":"Cat"}})");
    server.say(0, R"({"type":"peer-left","peerId":"ben"})");
    server.say(0, R"({"type":"signal","from":"cat","data":{"x":1}})");
    server.say(0, R"({"type":"signal","data":{"no":"sender"}})");
    server.say(0, R"({"type":"error","code":"busy","message":"Try later."})");
    // Messages on one connection arrive in order, so once this last one is recorded, the earlier
    // ones have been handled too.
    ASSERT_TRUE(waitUntil([&] { return r.count("error") == 1; }));
    QTest::qWait(30);

    QStringList names;
    for (const auto& e : r.events)
        if (e.first != "status")
            names << e.first;
    EXPECT_EQ(names, (QStringList{"joined", "peer-joined", "peer-left", "signal", "error"}));
    const auto joined = r.last("joined").value<SignalingJoined>();
    EXPECT_EQ(joined.peers, (QList<PeerInfo>{{"ben", "Ben"}}));
    EXPECT_TRUE(joined.iceServers.isEmpty());
    EXPECT_EQ(r.last("signal").value<SignalMessage>().data.toObject(), (QJsonObject{{"x", 1}}));
    EXPECT_EQ(r.last("error").value<SignalingError>().code, "busy");

    // Another code leaves reconnects in force.
    server.socket(0)->close();
    ASSERT_TRUE(waitUntil([&] { return client.status() == "connecting" && clock.pendingTimers() == 1; }));
    EXPECT_EQ(client.status(), "connecting");
}

TEST_F(ScriptedClient, RoomFullEndsReconnects)
{
    open();
    server.say(0, R"({"type":"error","code":"room-full","message":"This game is full."})");
    // The error must be handled before the server closes the socket, because it is what turns the
    // following loss into "closed" instead of a retry.
    ASSERT_TRUE(waitUntil([&] { return r.count("error") == 1; }));
    EXPECT_EQ(r.last("error").value<SignalingError>().message, "This game is full.");
    server.socket(0)->close();
    ASSERT_TRUE(waitUntil([&] { return client.status() == "closed"; }));
    QTest::qWait(30);
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(r.count("error"), 1);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(r.statuses(), (QStringList{"connecting", "open", "closed"})); // a clean close is no error
}

TEST_F(ScriptedClient, SendsNothingWhileDownAndIgnoresReplacedSockets)
{
    // Dropped rather than queued: were it kept until the connection opened, the server would
    // receive two texts and the total below would be 2.
    client.signal("ben", 1); // before any connection
    ASSERT_FALSE(client.connect());
    ASSERT_FALSE(client.connect()); // replaces the first socket before it opened
    ASSERT_TRUE(waitUntil([&] { return isOpen(client); }));
    QTest::qWait(50);
    EXPECT_EQ(r.statuses().count("open"), 1);
    int joins = 0;
    // The replaced socket may still show up at the server as a connection, so texts are summed
    // over all of them. The single text is the join of the second socket.
    for (qsizetype i = 0; i < server.connections(); ++i)
        joins += int(server.received(i).size());
    EXPECT_EQ(joins, 1);
    EXPECT_EQ(r.count("error"), 0);
}

// ---- A server that falls silent ----

TEST(SignalingClient, GivesUpAConnectionAttemptThatDoesNotOpenInTenSeconds)
{
    SilentTable t(false);
    // The names bind by position, so they must follow the order in which SilentTable declares its
    // members.
    auto& [server, clock, client, r] = t;
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 1; }));

    clock.advance(SignalingClient::kOpenTimeoutMs - 1);
    QTest::qWait(20);
    EXPECT_EQ(r.statuses(), QStringList{"connecting"});
    // The timeout fires inside advance(), so the statuses can be compared at once. The server
    // never answered or closed, so the client itself must drop the socket, which the server side
    // sees as a disconnect.
    clock.advance(1);
    EXPECT_EQ(r.statuses(), (QStringList{"connecting", "error", "connecting"}));
    EXPECT_TRUE(waitUntil([&] { return server.socket(0)->state() == QAbstractSocket::UnconnectedState; }));

    // The reconnect schedule runs: another attempt after 500 ms, given up after 10 s, then 1000 ms.
    ASSERT_EQ(clock.pendingTimers(), 1);
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 2; }));
    // The second attempt gets its own full open timeout, counted from its start. Its failure
    // doubles the delay, hence nothing at 999 ms and a third connection at 1000.
    clock.advance(SignalingClient::kOpenTimeoutMs);
    EXPECT_EQ(r.statuses().mid(3), (QStringList{"connecting", "error", "connecting"}));
    clock.advance(999);
    QTest::qWait(20);
    EXPECT_EQ(server.connections(), 2);
    clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return server.connections() == 3; }));
}

TEST(SignalingClient, GivesUpAnOpenConnectionWhoseServerFellSilent)
{
    SilentTable t(true);
    auto& [server, clock, client, r] = t;
    ASSERT_TRUE(waitUntil([&] { return isOpen(client); }));

    // One interval after opening the client sends a ping and waits for the answer. This server
    // never gives one, so the ping timeout runs out and the connection is treated as lost.
    clock.advance(SignalingClient::kPingIntervalMs);
    EXPECT_TRUE(client.awaitingAnswer());
    clock.advance(SignalingClient::kPingTimeoutMs - 1);
    QTest::qWait(20);
    EXPECT_TRUE(isOpen(client));
    clock.advance(1);
    EXPECT_EQ(r.statuses(), (QStringList{"connecting", "open", "error", "connecting"}));
    EXPECT_TRUE(waitUntil([&] { return server.socket(0)->state() == QAbstractSocket::UnconnectedState; }));

    // A lost connection like any other: the next attempt 500 ms later.
    clock.advance(499);
    QTest::qWait(20);
    EXPECT_EQ(server.connections(), 1);
    clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return server.connections() == 2 && isOpen(client); }));
    // This server never confirms a join, so the count goes back to 0 on opening alone.
    EXPECT_EQ(client.retry(), 0);
}

TEST_F(ScriptedClient, KeepsAConnectionWhoseServerAnswersItsPings)
{
    open();
    for (int i = 0; i < 3; ++i) {
        clock.advance(SignalingClient::kPingIntervalMs);
        ASSERT_TRUE(client.awaitingAnswer());
        // The scripted server's QWebSocket answers pings by itself, but the answer crosses a real
        // socket and so needs the event loop. Each answer must clear the wait before the clock
        // moves on, or the timeout could strike a healthy connection.
        ASSERT_TRUE(waitUntil([&] { return !client.awaitingAnswer(); }));
    }
    // A deadline left over from an answered ping would run out here and end the connection.
    clock.advance(SignalingClient::kPingTimeoutMs);
    QTest::qWait(20);
    EXPECT_EQ(r.statuses(), (QStringList{"connecting", "open"}));
    EXPECT_EQ(server.connections(), 1);
}

// ---- Seat secrets ----

TEST_F(ScriptedClient, PresentsTheSecretTheServerChoseOnEveryLaterJoin)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return server.received(0).size() == 1; }));
    // The client was built without a secret, so its first join must omit the field. It adopts the
    // one in the "joined" message and keeps it across the reconnect.
    EXPECT_FALSE(hl::parseJsonText(server.received(0)[0])->toObject().contains("secret"));
    server.say(0, R"({"type":"joined","peers":[],"secret":"chosen-by-the-server-0123"})");
    ASSERT_TRUE(waitUntil([&] { return r.count("joined") == 1; }));

    server.socket(0)->close();
    ASSERT_TRUE(waitUntil([&] { return client.status() == "connecting" && clock.pendingTimers() == 1; }));
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 2 && server.received(1).size() == 1; }));
    EXPECT_EQ(hl::parseJsonText(server.received(1)[0])->toObject().value("secret").toString(),
              "chosen-by-the-server-0123");
}

TEST_F(ScriptedClient, ABadJoinEndsTheConnectionAndTheReconnects)
{
    open();
    server.say(0, R"({"type":"error","code":"bad-join","message":"This seat belongs to another player."})");
    ASSERT_TRUE(waitUntil([&] { return client.status() == "closed"; }));
    EXPECT_EQ(r.last("error").value<SignalingError>().code, "bad-join");
    // The test never closes the server's socket, so the disconnect must come from the client.
    EXPECT_TRUE(waitUntil([&] { return server.socket(0)->state() == QAbstractSocket::UnconnectedState; }));
    QTest::qWait(30);
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(server.connections(), 1);
    // An error message from the server is an errorReceived event, not a status, so the sequence
    // goes straight from "open" to "closed".
    EXPECT_EQ(r.statuses(), (QStringList{"connecting", "open", "closed"}));
}

TEST(SignalingClient, ARestartedProgramGetsItsSeatBackWithTheStoredSecretAndNobodyElseGetsIt)
{
    TestServer server;
    ASSERT_TRUE(server.start());
    // Only local is shared by both runs. Each run has its own window store, so the id and secret
    // can come back only through local.
    hl::MemoryKeyValueStore local, firstWindow, secondWindow;
    ManualClock identityClock;

    // What the game session does on opening a room: the identity keeps the seat's secret.
    hl::IdentityStore first(local, firstWindow, identityClock);
    const QString id = first.peerIdForRoom("ROOM");
    const QString secret = first.seatSecretFor(id);
    first.remember(hl::IdentityRecord{.room = "ROOM", .peerId = id, .name = "Ann", .at = 1, .secret = secret});
    // Ann's client and its recorder live on the heap so that the test can destroy them midway
    // while the server and Ben carry on. The system clock is used because no delay is measured
    // here.
    auto ann = std::make_unique<SignalingClient>(server.url(), "ROOM", id, "Ann", hl::SystemClock::instance(), secret);
    SignalingClient ben(server.url(), "ROOM", "ben", "Ben");
    auto a = std::make_unique<Recorder>(*ann);
    Recorder b(ben);
    ASSERT_FALSE(ann->connect());
    ASSERT_TRUE(waitUntil([&] { return a->count("joined") == 1; }));
    ASSERT_FALSE(ben.connect());
    ASSERT_TRUE(waitUntil([&] { return b.count("joined") == 1 && a->count("peer-joined") == 1; }));

    // Ben knows Ann's peer id, and so may anyone he told: without her secret it gets nothing.
    SignalingClient mallory(server.url(), "ROOM", id, "Mallory");
    Recorder m(mallory);
    ASSERT_FALSE(mallory.connect());
    ASSERT_TRUE(waitUntil([&] { return mallory.status() == "closed"; }));
    EXPECT_EQ(m.last("error").value<SignalingError>().code, "bad-join");
    EXPECT_EQ(m.count("joined"), 0);
    // Ann's client still holds the seat after the refused join, so a signal addressed to the
    // shared id must reach her alone.
    ben.signal(id, "for ann");
    ASSERT_TRUE(waitUntil([&] { return a->count("signal") == 1; }));
    EXPECT_EQ(m.count("signal"), 0);
    EXPECT_EQ(isOpen(*ann), true);

    // The program goes away without a word, then starts again with the same local store.
    a.reset();
    ann.reset();
    ASSERT_TRUE(waitUntil([&] { return b.count("peer-left") == 1; }));
    hl::IdentityStore second(local, secondWindow, identityClock);
    const QString again = second.peerIdForRoom("ROOM");
    ASSERT_EQ(again, id);
    SignalingClient annAgain(server.url(), "ROOM", again, "Ann", hl::SystemClock::instance(),
                             second.seatSecretFor(again));
    Recorder back(annAgain);
    ASSERT_FALSE(annAgain.connect());
    ASSERT_TRUE(waitUntil([&] { return back.count("joined") == 1; }));
    // Ben stayed in the room throughout, so the returning client finds him there, and the join
    // with the stored secret brings no error.
    EXPECT_EQ(back.last("joined").value<SignalingJoined>().peers, (QList<PeerInfo>{{"ben", "Ben"}}));
    EXPECT_EQ(back.count("error"), 0);
}
