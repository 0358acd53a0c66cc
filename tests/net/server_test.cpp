#include "nettestsupport.h"

#include "server/httprequest.h"
#include "server/serverconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hl::test::TestServer;
using hl::test::waitUntil;
using hl::test::WsProbe;

namespace {

QString peerIds(const QJsonObject& joined)
{
    QStringList ids;
    for (const auto& p : joined.value("peers").toArray())
        ids << p.toObject().value("peerId").toString();
    return ids.join(',');
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    TestServer server;
};

} // namespace

TEST_F(ServerTest, JoinedListsTheOthersAndPresenceReachesThem)
{
    WsProbe a(server.url()), b(server.url()), c(server.url()), elsewhere(server.url());
    ASSERT_TRUE(a.waitOpen() && b.waitOpen() && c.waitOpen() && elsewhere.waitOpen());

    a.join("ROOM1", "aaa", "Ann");
    const auto aJoined = a.next("joined");
    ASSERT_TRUE(aJoined);
    EXPECT_EQ(peerIds(*aJoined), "");
    EXPECT_FALSE(aJoined->contains("iceServers")); // none configured

    b.join("ROOM1", "bbb", "Ben");
    EXPECT_EQ(peerIds(*b.next("joined")), "aaa");
    const auto seen = a.next("peer-joined");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->value("peer").toObject(), (QJsonObject{{"peerId", "bbb"}, {"name", "Ben"}}));

    elsewhere.join("ROOM2", "zzz");
    EXPECT_EQ(peerIds(*elsewhere.next("joined")), "");

    c.join("ROOM1", "ccc");
    EXPECT_EQ(peerIds(*c.next("joined")), "aaa,bbb");
    EXPECT_TRUE(a.next("peer-joined") && b.next("peer-joined"));
    EXPECT_EQ(server.server().hub().memberCount("ROOM1"), 3);
    EXPECT_EQ(elsewhere.count("peer-joined"), 0);
}

TEST_F(ServerTest, SignalGoesToItsAddresseeWithTheSendersRealId)
{
    WsProbe a(server.url()), b(server.url()), other(server.url());
    ASSERT_TRUE(a.waitOpen() && b.waitOpen() && other.waitOpen());
    a.join("R", "aaa");
    b.join("R", "bbb");
    other.join("OTHER", "ooo");
    ASSERT_TRUE(a.next("joined") && b.next("joined") && other.next("joined"));

    const QJsonObject data{{"kind", "description"}, {"description", QJsonObject{{"type", "offer"}, {"sdp", "v=0"}}}};
    b.send({{"type", "signal"}, {"to", "aaa"}, {"from", "ccc"}, {"data", data}});
    const auto got = a.next("signal");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value("from").toString(), "bbb"); // never what the sender claimed
    EXPECT_EQ(got->value("data").toObject(), data);

    // Across rooms, to nobody, and to oneself: nothing is delivered and nobody hears an error.
    b.send({{"type", "signal"}, {"to", "ooo"}, {"data", 1}});
    b.send({{"type", "signal"}, {"to", "gone"}, {"data", 2}});
    b.send({{"type", "signal"}, {"to", "bbb"}, {"data", 3}});
    b.send({{"type", "signal"}, {"to", "aaa"}, {"data", 4}});
    const auto last = a.next("signal");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->value("data").toInt(), 4);
    EXPECT_EQ(other.count("signal") + b.count("signal") + b.count("error"), 0);
    EXPECT_EQ(server.server().hub().relayCount(), 2u);
}

TEST_F(ServerTest, LeaveAndDropAreAnnounced)
{
    WsProbe a(server.url()), b(server.url());
    auto c = std::make_unique<WsProbe>(server.url());
    ASSERT_TRUE(a.waitOpen() && b.waitOpen() && c->waitOpen());
    a.join("R", "aaa");
    ASSERT_TRUE(a.next("joined"));
    b.join("R", "bbb");
    c->join("R", "ccc");
    ASSERT_TRUE(b.next("joined") && c->next("joined"));

    b.send({{"type", "leave"}});
    auto left = a.next("peer-left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->value("peerId").toString(), "bbb");

    c->socket().abort();
    left = a.next("peer-left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->value("peerId").toString(), "ccc");
    EXPECT_EQ(server.server().hub().memberCount("R"), 1);
}

TEST_F(ServerTest, RepeatedJoinReplacesTheMembersOldConnection)
{
    WsProbe a(server.url()), bOld(server.url());
    ASSERT_TRUE(a.waitOpen() && bOld.waitOpen());
    a.join("R", "aaa");
    bOld.join("R", "bbb");
    ASSERT_TRUE(a.next("joined") && bOld.next("joined") && a.next("peer-joined"));

    WsProbe bNew(server.url());
    ASSERT_TRUE(bNew.waitOpen());
    bNew.join("R", "bbb");
    EXPECT_EQ(peerIds(*bNew.next("joined")), "aaa");
    const auto again = a.next("peer-joined");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value("peer").toObject().value("peerId").toString(), "bbb");
    EXPECT_TRUE(waitUntil([&] { return bOld.closed(); }));

    // The old connection's end is not a departure, and signals reach the new connection.
    a.send({{"type", "signal"}, {"to", "bbb"}, {"data", "hi"}});
    ASSERT_TRUE(bNew.next("signal"));
    EXPECT_EQ(a.count("peer-left"), 0);
    EXPECT_EQ(server.server().hub().memberCount("R"), 2);
}

TEST(Server, FullRoomRefusesNewcomersButTakesBackItsMembers)
{
    hl::server::ServerConfig config;
    config.roomCapacity = 2;
    TestServer server(config);
    ASSERT_TRUE(server.start());
    WsProbe a(server.url()), b(server.url()), late(server.url()), back(server.url());
    ASSERT_TRUE(a.waitOpen() && b.waitOpen() && late.waitOpen() && back.waitOpen());
    a.join("R", "aaa");
    b.join("R", "bbb");
    ASSERT_TRUE(a.next("joined") && b.next("joined"));

    late.join("R", "ccc");
    const auto error = late.next("error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value("code").toString(), "room-full");
    EXPECT_FALSE(error->value("message").toString().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return late.closed(); }));
    EXPECT_EQ(late.count("joined"), 0);

    back.join("R", "bbb");
    EXPECT_TRUE(back.next("joined"));
    EXPECT_EQ(server.server().hub().memberCount("R"), 2);
}

TEST(Server, HandsOutTheConfiguredIceServers)
{
    hl::server::ServerConfig config;
    config.iceServers = QJsonArray{QJsonObject{{"urls", "turn:turn.example:3478"}, {"username", "u"}, {"credential", "p"}}};
    TestServer server(config);
    ASSERT_TRUE(server.start());
    WsProbe a(server.url());
    ASSERT_TRUE(a.waitOpen());
    a.join("R", "aaa");
    const auto joined = a.next("joined");
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->value("iceServers").toArray(), config.iceServers);
}

TEST_F(ServerTest, BadFramesAreRefusedAndTheServerKeepsServing)
{
    struct Case {
        const char* name;
        std::function<void(WsProbe&)> send;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"not json", [](WsProbe& p) { p.sendRaw("{nope"); }, "bad-message"},
        {"array", [](WsProbe& p) { p.sendRaw("[1,2]"); }, "bad-message"},
        {"no type", [](WsProbe& p) { p.sendRaw("{\"room\":\"R\"}"); }, "bad-message"},
        {"binary", [](WsProbe& p) { p.socket().sendBinaryMessage("\x00\x01"); }, "bad-message"},
        {"oversized", [](WsProbe& p) { p.sendRaw(QString(70 * 1024, 'x')); }, "too-large"},
        {"signal before join", [](WsProbe& p) { p.send({{"type", "signal"}, {"to", "a"}, {"data", 1}}); }, "not-joined"},
        {"join without room", [](WsProbe& p) { p.send({{"type", "join"}, {"peerId", "p"}}); }, "bad-join"},
        {"join with numeric id", [](WsProbe& p) { p.send({{"type", "join"}, {"room", "R"}, {"peerId", 7}}); }, "bad-join"},
        {"join with a huge room", [](WsProbe& p) { p.send({{"type", "join"}, {"room", QString(500, 'R')}, {"peerId", "p"}}); }, "bad-join"},
    };
    WsProbe bystander(server.url());
    ASSERT_TRUE(bystander.waitOpen());
    bystander.join("R", "by");
    ASSERT_TRUE(bystander.next("joined"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WsProbe p(server.url());
        ASSERT_TRUE(p.waitOpen());
        c.send(p);
        const auto error = p.next("error");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->value("code").toString(), c.code);
        // The same connection still works afterwards.
        p.join("R", QStringLiteral("p%1").arg(&c - cases.data()));
        EXPECT_TRUE(p.next("joined"));
        p.send({{"type", "leave"}});
        ASSERT_TRUE(bystander.next("peer-left"));
    }

    // A frame beyond the hard limit ends that connection only.
    WsProbe flood(server.url());
    ASSERT_TRUE(flood.waitOpen());
    flood.socket().sendBinaryMessage(QByteArray(2 * 1024 * 1024, 'x'));
    EXPECT_TRUE(waitUntil([&] { return flood.closed(); }));
    WsProbe after(server.url());
    ASSERT_TRUE(after.waitOpen());
    after.join("R", "after");
    EXPECT_TRUE(after.next("joined"));
    EXPECT_FALSE(bystander.closed());
}

TEST_F(ServerTest, UnknownTypesAfterJoinAreIgnored)
{
    WsProbe a(server.url());
    ASSERT_TRUE(a.waitOpen());
    a.join("R", "aaa");
    ASSERT_TRUE(a.next("joined"));
    a.send({{"type", "ping"}});
    a.send({{"type", "signal"}, {"to", 5}});
    a.join("R", "aaa");
    ASSERT_TRUE(a.next("joined"));
    EXPECT_EQ(a.count("error"), 0);
}

// ---- HTTP ----

namespace {

struct HttpReply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

HttpReply rawHttp(quint16 port, const QByteArray& request, bool tls = false)
{
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        auto ssl = std::make_unique<QSslSocket>();
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->connectToHostEncrypted("127.0.0.1", port);
        socket = std::move(ssl);
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
    }
    QByteArray received;
    QObject::connect(socket.get(), &QTcpSocket::readyRead, [&] { received += socket->readAll(); });
    bool done = false;
    QObject::connect(socket.get(), &QTcpSocket::disconnected, [&] { done = true; });
    waitUntil([&] {
        return tls ? static_cast<QSslSocket*>(socket.get())->isEncrypted()
                   : socket->state() == QAbstractSocket::ConnectedState;
    });
    socket->write(request);
    waitUntil([&] { return done; });
    received += socket->readAll();

    HttpReply reply;
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = received.left(end).split('\n');
    reply.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        reply.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    reply.body = received.mid(end + 4);
    return reply;
}

QByteArray get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        writeFile(root.filePath("models/manifest.json"), R"({"version":1})");
        writeFile(root.filePath("models/sub/detector.onnx"), QByteArray(5 * 1024 * 1024 + 17, '\x5a'));
        writeFile(root.filePath("models/.hidden"), "hidden");
        writeFile(root.filePath("updates/latest.json"), R"({"version":"9"})");
        writeFile(root.filePath("secret.txt"), "secret");
        QFile::link(root.filePath("secret.txt"), root.filePath("models/link.txt"));
        hl::server::ServerConfig config;
        config.modelsDir = root.filePath("models");
        config.updatesDir = root.filePath("updates");
        server = std::make_unique<TestServer>(config);
        ASSERT_TRUE(server->start());
    }
    QTemporaryDir root;
    std::unique_ptr<TestServer> server;
};

} // namespace

TEST_F(FilesTest, ServesFilesWithTypeAndLength)
{
    auto reply = rawHttp(server->port(), get("/models/manifest.json"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"version":1})");
    EXPECT_TRUE(reply.headers["content-type"].startsWith("application/json"));
    EXPECT_EQ(reply.headers["content-length"], "13");

    reply = rawHttp(server->port(), get("/updates/latest.json?cache=1"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"version":"9"})");

    reply = rawHttp(server->port(), get("/models/sub/detector.onnx"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers["content-type"], "application/octet-stream");
    EXPECT_EQ(reply.body, QByteArray(5 * 1024 * 1024 + 17, '\x5a'));

    reply = rawHttp(server->port(), "HEAD /models/manifest.json HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers["content-length"], "13");
    EXPECT_TRUE(reply.body.isEmpty());
}

TEST_F(FilesTest, RefusesWhatIsNotThereAndEveryWayOut)
{
    const std::vector<std::pair<QByteArray, int>> cases = {
        {get("/models/missing.json"), 404},
        {get("/models/sub"), 404},
        {get("/models/"), 404},
        {get("/other/manifest.json"), 404},
        {get("/"), 404},
        {get("/models/../secret.txt"), 403},
        {get("/models/%2e%2e/secret.txt"), 403},
        {get("/models/..%2fsecret.txt"), 403},
        {get("/models/sub/../../secret.txt"), 403},
        {get("/models/..%5csecret.txt"), 403},
        {get("/models/%2E%2E%2F%2E%2E%2Fsecret.txt"), 403},
        {get("/models/manifest.json%00.txt"), 403},
        {get("/models/%ff%fe"), 403},
        {get("/models/.hidden"), 403},
        {get("/models/link.txt"), 403},
        {"POST /models/manifest.json HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
        {"GARBAGE\r\n\r\n", 400},
        {"GET models/manifest.json HTTP/1.1\r\n\r\n", 400},
        {"GET /models/manifest.json HTTP/1.1\r\n" + QByteArray(20 * 1024, 'h') + "\r\n\r\n", 431},
    };
    for (const auto& [request, status] : cases) {
        SCOPED_TRACE(request.left(60).toStdString());
        const HttpReply reply = rawHttp(server->port(), request);
        EXPECT_EQ(reply.status, status);
        EXPECT_FALSE(reply.body.contains("secret") || reply.body.contains("hidden"));
    }
}

TEST(ServerRequestHead, ParsesOnlyWellFormedHeads)
{
    const auto ok = hl::server::parseRequestHead("GET /a?b HTTP/1.1\r\nUpgrade: WebSocket\r\nX:  y \r\n\r\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->method, "GET");
    EXPECT_EQ(ok->target, "/a?b");
    EXPECT_TRUE(ok->isWebSocketUpgrade());
    EXPECT_EQ(ok->header("x"), "y");
    for (const QByteArray& bad : {QByteArray("GET / HTTP/1.1\r\n"), QByteArray("GET /\r\n\r\n"),
                                 QByteArray("GET / HTTP/1.1\r\nno colon\r\n\r\n"), QByteArray("GET x HTTP/1.1\r\n\r\n")})
        EXPECT_FALSE(hl::server::parseRequestHead(bad)) << bad.toStdString();
}

// ---- TLS and the command line ----

namespace {
QString testData(const char* name)
{
    return QStringLiteral(HEARTHLARK_NET_TEST_DATA "/") + name;
}
} // namespace

TEST(Server, SpeaksTlsWhenGivenACertificate)
{
    const auto parsed = hl::server::parseServerArguments(
        {"--listen", "127.0.0.1:0", "--tls-cert", testData("test-tls.crt"), "--tls-key", testData("test-tls.key")});
    ASSERT_TRUE(parsed.config) << parsed.error.toStdString();
    TestServer server(*parsed.config);
    ASSERT_TRUE(server.start());

    QWebSocket ws;
    QObject::connect(&ws, &QWebSocket::sslErrors, &ws, [&] { ws.ignoreSslErrors(); });
    QStringList received;
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& t) { received << t; });
    ws.open(QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(server.port())));
    ASSERT_TRUE(waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
    ws.sendTextMessage(R"({"type":"join","room":"R","peerId":"p","name":"n"})");
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_TRUE(received.first().contains("\"joined\""));

    EXPECT_EQ(rawHttp(server.port(), get("/models/x"), true).status, 404);
}

TEST(ServerArguments, ParsesOptionsAndRefusesBadOnes)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("ice.json"), R"([{"urls":["turn:t:3478"],"username":"u","credential":"SECRETPW"}])");
    writeFile(dir.filePath("bad-ice.json"), R"([{"urls":5,"credential":"SECRETPW"}])");

    const auto defaults = hl::server::parseServerArguments({});
    ASSERT_TRUE(defaults.config);
    EXPECT_EQ(defaults.config->address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(defaults.config->port, 8787);
    EXPECT_EQ(defaults.config->roomCapacity, 6);
    EXPECT_FALSE(defaults.config->tls);

    const auto full = hl::server::parseServerArguments({"--listen", "[::1]:9000", "--models", "/m", "--updates", "/u",
                                                        "--room-capacity", "4", "--ice-servers", dir.filePath("ice.json")});
    ASSERT_TRUE(full.config) << full.error.toStdString();
    EXPECT_EQ(full.config->address, QHostAddress("::1"));
    EXPECT_EQ(full.config->port, 9000);
    EXPECT_EQ(full.config->modelsDir, "/m");
    EXPECT_EQ(full.config->updatesDir, "/u");
    EXPECT_EQ(full.config->roomCapacity, 4);
    EXPECT_EQ(full.config->iceServers.size(), 1);

    const std::vector<QStringList> bad = {
        {"--listen", "nowhere"},
        {"--listen", "127.0.0.1"},
        {"--room-capacity", "0"},
        {"--room-capacity", "many"},
        {"--ice-servers", dir.filePath("bad-ice.json")},
        {"--ice-servers", dir.filePath("missing.json")},
        {"--tls-cert", testData("test-tls.crt")},
        {"--tls-cert", dir.filePath("ice.json"), "--tls-key", testData("test-tls.key")},
        {"--frobnicate", "1"},
        {"--models"},
    };
    for (const QStringList& args : bad) {
        const auto parsed = hl::server::parseServerArguments(args);
        EXPECT_FALSE(parsed.config) << args.join(' ').toStdString();
        EXPECT_FALSE(parsed.error.isEmpty());
        EXPECT_FALSE(parsed.error.contains("SECRETPW"));
    }
}
