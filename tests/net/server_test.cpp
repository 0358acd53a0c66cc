/*
 * Drives a running signaling and file server over real local sockets and checks what clients
 * receive, with a few tests calling its parsers and limit log directly. WebSocket tests open
 * probes, wait until they are connected, send JSON frames and take the answers by type; successive
 * next() calls yield successive messages, and count() is used to show that something did not
 * arrive. Tests of deadlines put the server on a manual clock, so server time moves by explicit
 * steps while the sockets still need real time to deliver. File tests send hand-written HTTP
 * requests to a server whose folders were filled beforehand. Absence is mostly checked after a
 * later message has arrived, because an earlier check could pass too soon.
 */
#include "nettestsupport.h"

#include "server/caplog.h"
#include "server/httprequest.h"
#include "server/serverconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoreApplication>

#include <gtest/gtest.h>

using hl::ManualClock;
using hl::test::RawWebSocket;
using hl::test::TestServer;
using hl::test::waitUntil;
using hl::test::WsProbe;

namespace {

// Joins the ids in array order, so expectations fix the order as well: peers aaa and bbb give
// "aaa,bbb". An empty list and an absent "peers" field both give "".
QString peerIds(const QJsonObject& joined)
{
    QStringList ids;
    for (const auto& p : joined.value("peers").toArray())
        ids << p.toObject().value("peerId").toString();
    return ids.join(',');
}

// GoogleTest builds a new fixture for each test, so every test has its own server and room names
// such as "R" can be reused. A failed start in SetUp skips the test body.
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

    // Each join is answered before the next one is sent. The probes use separate sockets, so
    // without that wait the server could seat them in another order and the peer lists would
    // differ.
    a.join("ROOM1", "aaa", "Ann");
    const auto aJoined = a.next("joined");
    ASSERT_TRUE(aJoined);
    EXPECT_EQ(peerIds(*aJoined), "");
    EXPECT_FALSE(aJoined->contains("iceServers")); // none configured

    b.join("ROOM1", "bbb", "Ben");
    EXPECT_EQ(peerIds(*b.next("joined")), "aaa");
    const auto seen = a.next("peer-joined");
    ASSERT_TRUE(seen);
    // The whole object is compared, so an extra field in the announcement, such as the member's
    // secret, would fail the test.
    EXPECT_EQ(seen->value("peer").toObject(), (QJsonObject{{"peerId", "bbb"}, {"name", "Ben"}}));

    elsewhere.join("ROOM2", "zzz");
    EXPECT_EQ(peerIds(*elsewhere.next("joined")), "");

    c.join("ROOM1", "ccc");
    EXPECT_EQ(peerIds(*c.next("joined")), "aaa,bbb");
    EXPECT_TRUE(a.next("peer-joined") && b.next("peer-joined"));
    EXPECT_EQ(server.server().hub().memberCount("ROOM1"), 3);
    // By now both members of ROOM1 have their announcement of ccc, so one broadcast too widely
    // would already have been sent.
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
    // The frame claims to come from "ccc", an id nobody holds. The relayed message must carry the
    // id under which this connection joined.
    b.send({{"type", "signal"}, {"to", "aaa"}, {"from", "ccc"}, {"data", data}});
    const auto got = a.next("signal");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value("from").toString(), "bbb"); // never what the sender claimed
    EXPECT_EQ(got->value("data").toObject(), data);

    // Across rooms, to nobody, and to oneself: nothing is delivered and nobody hears an error.
    b.send({{"type", "signal"}, {"to", "ooo"}, {"data", 1}});
    b.send({{"type", "signal"}, {"to", "gone"}, {"data", 2}});
    b.send({{"type", "signal"}, {"to", "bbb"}, {"data", 3}});
    // This valid signal acts as a fence. Frames on one connection arrive in order, so once a
    // receives 4, the server has dealt with the three undeliverable ones before it and no sleep is
    // needed.
    b.send({{"type", "signal"}, {"to", "aaa"}, {"data", 4}});
    const auto last = a.next("signal");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->value("data").toInt(), 4);
    EXPECT_EQ(other.count("signal") + b.count("signal") + b.count("error"), 0);
    // The two relays are the first offer and the value 4; signals that found no addressee do not
    // count.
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

    // A leave gives up the seat but keeps the socket open, so b stays connected without being a
    // member.
    b.send({{"type", "leave"}});
    auto left = a.next("peer-left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->value("peerId").toString(), "bbb");

    // abort() drops the socket without a WebSocket closing handshake, so the server learns of this
    // departure only from the lost connection.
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
    // Taking a's first "peer-joined" here matters: otherwise the later next() would return this
    // one and say nothing about the second connection.
    ASSERT_TRUE(a.next("joined") && bOld.next("joined") && a.next("peer-joined"));

    WsProbe bNew(server.url());
    ASSERT_TRUE(bNew.waitOpen());
    // Taking over a seat needs its secret, so this relies on WsProbe::join filling in the same one
    // for both probes when the caller passes none.
    bNew.join("R", "bbb");
    EXPECT_EQ(peerIds(*bNew.next("joined")), "aaa");
    const auto again = a.next("peer-joined");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value("peer").toObject().value("peerId").toString(), "bbb");
    EXPECT_TRUE(waitUntil([&] { return bOld.closed(); }));

    // The old connection's end is not a departure, and signals reach the new connection.
    a.send({{"type", "signal"}, {"to", "bbb"}, {"data", "hi"}});
    ASSERT_TRUE(bNew.next("signal"));
    // The signal reached a's peer after the old connection had closed. A departure wrongly
    // announced for that connection would have been sent to a by then.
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
    // A join refused for lack of room also ends the connection, unlike the bad joins further down,
    // after which the client may try again.
    EXPECT_TRUE(waitUntil([&] { return late.closed(); }));
    EXPECT_EQ(late.count("joined"), 0);

    // The room is still full, but this join replaces the holder of bbb instead of adding a member,
    // so the count stays at 2 and the capacity check must not refuse it.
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
    // The configured array must come through unchanged, credentials included, since clients need
    // them to use the relay. With no servers configured the field is left out altogether.
    EXPECT_EQ(joined->value("iceServers").toArray(), config.iceServers);
}

TEST_F(ServerTest, BadFramesAreRefusedAndTheServerKeepsServing)
{
    // Each case sends through a function because the frames differ in kind: raw text, binary or a
    // JSON object.
    struct Case {
        const char* name;
        std::function<void(WsProbe&)> send;
        const char* code;
    };
    // The oversized text has 71680 characters: enough to be refused with "too-large", yet below
    // the hard limit that ends a connection, which the 2 MiB frame further down exceeds.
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
    // The bystander stays seated in R through all cases. Its "peer-left" messages confirm that
    // each case's connection really became a member, and its open socket at the end shows that bad
    // frames do not affect others.
    WsProbe bystander(server.url());
    ASSERT_TRUE(bystander.waitOpen());
    bystander.join("R", "by");
    ASSERT_TRUE(bystander.next("joined"));

    // The loop variable must stay a reference: its address minus the start of the vector gives the
    // index, and so the distinct peer ids p0 to p8. With a copy that subtraction would be
    // meaningless.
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
        // Waiting for the departure frees the seat before the next case joins the same room, and
        // takes one message per case so that none is left over to satisfy a later iteration.
        ASSERT_TRUE(bystander.next("peer-left"));
    }

    // A frame beyond the hard limit ends that connection only.
    WsProbe flood(server.url());
    ASSERT_TRUE(flood.waitOpen());
    flood.socket().sendBinaryMessage(QByteArray(2 * 1024 * 1024, 'x'));
    EXPECT_TRUE(waitUntil([&] { return flood.closed(); }));
    // A fresh connection, opened after the flooding one was closed, shows that the server still
    // accepts and seats clients.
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
    // Neither an unknown type nor a signal with a numeric addressee and no data gets an answer
    // once the client has joined.
    a.send({{"type", "ping"}});
    a.send({{"type", "signal"}, {"to", 5}});
    // Repeating the join from the seated connection is allowed and answered. That answer also
    // proves the two frames before it were handled, so an error for them would have arrived first.
    a.join("R", "aaa");
    ASSERT_TRUE(a.next("joined"));
    EXPECT_EQ(a.count("error"), 0);
}

// ---- Clients that misbehave or vanish ----

namespace {

// The server on a test clock: its deadlines move only when the test says so.
class ClockedServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    // Moves time in steps of the server's sweep, letting sockets work in between.
    void advance(qint64 ms)
    {
        // The last step is shortened so that the clock gains exactly ms: with a sweep of 1000, a
        // call with 2500 moves 1000, 1000 and 500. A single large jump could pass both a ping and
        // its deadline before the client's pong was read.
        for (qint64 done = 0; done < ms; done += hl::server::SignalingServer::kSweepIntervalMs) {
            clock.advance(std::min(ms - done, hl::server::SignalingServer::kSweepIntervalMs));
            QCoreApplication::processEvents();
        }
    }
    // The clock must be declared before the server, which receives its address: members are
    // destroyed in reverse order, so the server goes first. The same order makes config ready when
    // the server is built from it.
    ManualClock clock;
    // Two seats are enough to show whether a seat was freed or wrongly taken, because a third
    // member would be refused.
    hl::server::ServerConfig config = [] {
        hl::server::ServerConfig c;
        c.roomCapacity = 2;
        return c;
    }();
    TestServer server{config, &clock};
};

} // namespace

TEST_F(ClockedServerTest, ASilentMemberIsDroppedAndItsSeatFreed)
{
    WsProbe ann(server.url());
    RawWebSocket ghost(server.port()); // answers no ping, like a machine that lost its network
    ASSERT_TRUE(ann.waitOpen() && ghost.open());
    ann.join("R", "ann");
    ASSERT_TRUE(ann.next("joined"));
    ghost.send(hl::signaling::v1::makeJoin({"R", "ghost", "Gus", "seat-secret-of-ghost"}));
    ASSERT_TRUE(ghost.next("joined") && ann.next("peer-joined"));

    // Both fall silent; the server pings both and Ann's client answers.
    advance(15000);
    // Ann's pong must have reached the server before time moves on. If it were still on its way,
    // she would miss the same deadline as the ghost and the test would fail for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return server.server().pongCount() == 1; }));
    advance(9000);
    // The manual clock stands at 24 seconds here. The short real wait gives a drop that came too
    // early time to show up in the checks that follow.
    QTest::qWait(20);
    EXPECT_EQ(server.server().hub().memberCount("R"), 2);
    EXPECT_EQ(ann.count("peer-left"), 0);

    // This brings the silence to 25 seconds, ten after the ping. The ghost is dropped at that
    // point, while Ann, who answered, stays.
    advance(1000);
    const auto left = ann.next("peer-left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->value("peerId").toString(), "ghost");
    EXPECT_TRUE(waitUntil([&] { return ghost.closed(); }));
    EXPECT_FALSE(ann.closed());

    // The room of two has a free seat again.
    WsProbe cat(server.url());
    ASSERT_TRUE(cat.waitOpen());
    cat.join("R", "cat");
    EXPECT_TRUE(cat.next("joined"));
}

TEST_F(ClockedServerTest, AHalfSentRequestHeadAndAConnectionThatNeverJoinsAreClosed)
{
    QTcpSocket head;
    head.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waitUntil([&] { return head.state() == QAbstractSocket::ConnectedState; }));
    // Without the closing blank line the head is incomplete, so the server has to keep waiting for
    // more.
    head.write("GET /models/manifest.json HTTP/1.1\r\nHost: 127.0.0.1\r\n"); // no blank line yet
    WsProbe idle(server.url()), member(server.url());
    ASSERT_TRUE(idle.waitOpen() && member.waitOpen());
    member.join("R", "mmm");
    ASSERT_TRUE(member.next("joined"));
    // All three connections must be counted before the clock moves. One accepted later would start
    // its ten seconds from a later time and still be open when the test expects it closed.
    ASSERT_TRUE(waitUntil([&] { return server.server().admittedCount() == 3; }));

    advance(9000);
    QTest::qWait(20);
    EXPECT_EQ(head.state(), QAbstractSocket::ConnectedState);
    EXPECT_FALSE(idle.closed());

    // At ten seconds both unfinished connections end, the half-sent request and the open WebSocket
    // without a join. The member has no such deadline, so one admitted connection remains.
    advance(1000);
    EXPECT_TRUE(waitUntil([&] { return head.state() == QAbstractSocket::UnconnectedState && idle.closed(); }));
    EXPECT_FALSE(member.closed());
    EXPECT_TRUE(waitUntil([&] { return server.server().admittedCount() == 1; })) << server.server().admittedCount();
}

TEST_F(ClockedServerTest, AMemberThatLeavesHasTenSecondsToJoinAgain)
{
    WsProbe a(server.url());
    ASSERT_TRUE(a.waitOpen());
    a.join("R", "aaa");
    ASSERT_TRUE(a.next("joined"));
    advance(5000);
    a.send({{"type", "leave"}});
    // The leave has to be handled at clock time 5000. If time moved first, the ten seconds would
    // start later and the close expected below would not come.
    QTest::qWait(20);
    advance(9000);
    QTest::qWait(20);
    // This is 14 seconds after the connection opened but only 9 after the leave. Staying open
    // shows that the deadline runs from the leave, and it ends at 15 seconds.
    EXPECT_FALSE(a.closed());
    advance(1000);
    EXPECT_TRUE(waitUntil([&] { return a.closed(); }));
}

TEST(Server, ASlowReaderIsDroppedWhileTheOthersGetTheirMessages)
{
    hl::server::ServerConfig config;
    // The queue of 64 KiB holds about two of the 32 KiB offers sent below, so a client that stops
    // reading soon exceeds it.
    config.maxQueuedBytes = 64 * 1024;
    TestServer server(config);
    ASSERT_TRUE(server.start());
    WsProbe sender(server.url()), other(server.url());
    RawWebSocket slow(server.port());
    ASSERT_TRUE(sender.waitOpen() && other.waitOpen() && slow.open());
    sender.join("R", "snd");
    other.join("R", "oth");
    slow.send(hl::signaling::v1::makeJoin({"R", "slow", "Sid", "seat-secret-of-slow"}));
    ASSERT_TRUE(sender.next("joined") && other.next("joined") && slow.next("joined"));
    // From here on the slow client's socket buffers fill up, and then data for it has to pile up
    // in the server.
    slow.stopReading();

    // Far more than the system's socket buffers and the server's queue hold for one client.
    const QString offer(32 * 1024, 'o');
    // Eighty offers of 32 KiB come to 2.5 MiB. Each one has to stay within the size allowed for a
    // single message, or it would be refused instead of queued.
    const int rounds = 80;
    // Each offer is followed by a small numbered message to the other member, so a stalled or lost
    // delivery to that member shows as a gap or a wrong order.
    for (int i = 0; i < rounds; ++i) {
        sender.send({{"type", "signal"}, {"to", "slow"}, {"data", offer}});
        sender.send({{"type", "signal"}, {"to", "oth"}, {"data", i}});
    }
    const auto left = other.next("peer-left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->value("peerId").toString(), "slow");
    // All numbered messages are waited for first, so the loop below can take them with a timeout
    // of zero and compare each with its place in the sequence.
    ASSERT_TRUE(waitUntil([&] { return other.count("signal") == rounds; }));
    for (int i = 0; i < rounds; ++i)
        EXPECT_EQ(other.next("signal", 0)->value("data").toInt(), i);
    // The drop is counted once, although the sender goes on addressing the missing member. Those
    // later signals have no addressee and do the sender no harm.
    EXPECT_EQ(server.server().slowReaderDrops(), 1u);
    EXPECT_FALSE(sender.closed() || other.closed());
    EXPECT_EQ(server.server().hub().memberCount("R"), 2);
}

TEST_F(ClockedServerTest, ASeatIsTakenOnlyWithItsSecret)
{
    using hl::signaling::v1::makeJoin;
    const QString secret = "ann-keeps-this-secret";
    WsProbe ann(server.url()), intruder(server.url());
    ASSERT_TRUE(ann.waitOpen() && intruder.waitOpen());
    ann.join("R", "ann", "Ann", secret);
    ASSERT_TRUE(ann.next("joined"));

    // Knowing the peer id is not enough; nor is a wrong secret.
    for (const QString& attempt : {QString(), QStringLiteral("not-anns-secret-at-all")}) {
        SCOPED_TRACE(attempt.toStdString());
        // Only Ann is in the room, so capacity cannot be the reason for a refusal. The second
        // attempt uses the same socket, which shows that a refused secret leaves the connection
        // open.
        intruder.join("R", "ann", "Mallory", attempt);
        const auto error = intruder.next("error");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->value("code").toString(), "bad-join");
        EXPECT_EQ(intruder.count("joined"), 0);
    }
    // Ann keeps her seat and what is sent to it.
    WsProbe ben(server.url());
    ASSERT_TRUE(ben.waitOpen());
    // Ben gets the second and last seat, so the intruder's attempts did not use one up.
    ben.join("R", "ben");
    ASSERT_TRUE(ben.next("joined"));
    ben.send({{"type", "signal"}, {"to", "ann"}, {"data", "for ann"}});
    EXPECT_EQ(ann.next("signal")->value("data").toString(), "for ann");
    EXPECT_EQ(intruder.count("signal"), 0);
    EXPECT_FALSE(ann.closed());

    // The same connection may repeat its join without the secret; a new one needs it.
    ann.join("R", "ann", "Ann", QString());
    EXPECT_TRUE(ann.next("joined"));
    WsProbe annAgain(server.url());
    ASSERT_TRUE(annAgain.waitOpen());
    // The room is full again, and Ann's new connection still gets in because it takes over her
    // seat. Ben hears no "peer-left", since the member never left.
    annAgain.join("R", "ann", "Ann", secret);
    EXPECT_TRUE(annAgain.next("joined"));
    EXPECT_TRUE(waitUntil([&] { return ann.closed(); }));
    EXPECT_EQ(ben.count("peer-left"), 0);
}

TEST_F(ClockedServerTest, ASecretlessJoinGetsTheServersSecret)
{
    WsProbe old(server.url()), stranger(server.url());
    ASSERT_TRUE(old.waitOpen() && stranger.waitOpen());
    old.join("R", "old", "Old", QString());
    const auto joined = old.next("joined");
    ASSERT_TRUE(joined);
    const QString secret = joined->value("secret").toString();
    // Only a minimum length is checked, because the server picks the value itself.
    EXPECT_GE(secret.size(), 16);

    // The stranger also sends no secret, yet must not be given the existing one or a new one for a
    // seat that is held. Only the secret handed to the first connection opens it.
    stranger.join("R", "old", "Old", QString());
    EXPECT_EQ(stranger.next("error")->value("code").toString(), "bad-join");
    WsProbe back(server.url());
    ASSERT_TRUE(back.waitOpen());
    back.join("R", "old", "Old", secret);
    const auto rejoined = back.next("joined");
    ASSERT_TRUE(rejoined);
    EXPECT_FALSE(rejoined->contains("secret")); // only the first join is told
}

TEST_F(ClockedServerTest, AnEmptiedRoomKeepsItsSecretsForTenMinutes)
{
    {
        WsProbe ann(server.url());
        ASSERT_TRUE(ann.waitOpen());
        ann.join("R", "ann", "Ann", "ann-keeps-this-secret");
        ASSERT_TRUE(ann.next("joined"));
        ann.send({{"type", "leave"}});
        // roomCount() covers rooms with members only. It reaches 0 while the vacant count checked
        // below becomes 1, because the emptied room is still remembered with its secrets.
        ASSERT_TRUE(waitUntil([&] { return server.server().hub().roomCount() == 0; }));
    }
    EXPECT_EQ(server.server().hub().vacantRoomCount(), 1);
    // The clock is moved in one jump, without the fixture's small steps: no connection open at
    // this point is used again, so nobody has to answer pings in between.
    clock.advance(9 * 60 * 1000);
    WsProbe first(server.url());
    ASSERT_TRUE(first.waitOpen());
    first.join("R", "ann", "Mallory", "mallory-own-secret");
    EXPECT_EQ(first.next("error")->value("code").toString(), "bad-join");

    // Exactly ten minutes after the room emptied, its secrets are gone and a new one can be bound
    // to the seat. The refused attempt at nine minutes must not have restarted that period, or
    // this join would fail as well.
    clock.advance(60 * 1000);
    WsProbe later(server.url());
    ASSERT_TRUE(later.waitOpen());
    later.join("R", "ann", "Someone", "someone-elses-secret");
    EXPECT_TRUE(later.next("joined"));
    EXPECT_EQ(server.server().hub().vacantRoomCount(), 0);
}

TEST(Server, ConnectionsAndRoomsAreCapped)
{
    hl::server::ServerConfig config;
    // The total of 3 is set above the per-client limit of 2, so the third connection from the same
    // address can only be refused by the per-client limit.
    config.maxConnections = 3;
    config.maxConnectionsPerClient = 2;
    config.maxRooms = 1;
    TestServer server(config);
    ASSERT_TRUE(server.start());

    // Per client: all test connections come from 127.0.0.1.
    auto a = std::make_unique<WsProbe>(server.url());
    WsProbe b(server.url());
    ASSERT_TRUE(a->waitOpen() && b.waitOpen());
    WsProbe refused(server.url());
    EXPECT_TRUE(waitUntil([&] { return refused.closed(); }));
    EXPECT_NE(refused.socket().state(), QAbstractSocket::ConnectedState);

    // Rooms: a second room while the first has members is refused, and the connection closed.
    a->join("ONE", "aaa");
    ASSERT_TRUE(a->next("joined"));
    b.join("TWO", "bbb");
    const auto full = b.next("error");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->value("code").toString(), "server-full");
    EXPECT_TRUE(waitUntil([&] { return b.closed(); }));

    // Once the first room empties, the second may open.
    a.reset();
    // Both earlier connections must be gone from the count before the next one opens, or it could
    // meet the per-client limit or a room that still has a member.
    ASSERT_TRUE(waitUntil([&] { return server.server().admittedCount() == 0; }));
    WsProbe c(server.url());
    ASSERT_TRUE(c.waitOpen());
    // With a limit of one room, TWO can open only if the emptied room ONE, which is otherwise
    // remembered for a while, does not stand in its way.
    c.join("TWO", "ccc");
    EXPECT_TRUE(c.next("joined"));
}

TEST(Server, TheTotalConnectionCapAnswersBusy)
{
    hl::server::ServerConfig config;
    config.maxConnections = 1;
    TestServer server(config);
    ASSERT_TRUE(server.start());
    WsProbe a(server.url());
    ASSERT_TRUE(a.waitOpen());
    // A plain socket is used because the test needs the status line itself. Nothing is sent: the
    // server answers 503 to the mere connection.
    QTcpSocket extra;
    QByteArray reply;
    // The reply can arrive in pieces, so it is collected until the blank line that ends the head.
    QObject::connect(&extra, &QTcpSocket::readyRead, [&] { reply += extra.readAll(); });
    extra.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waitUntil([&] { return reply.contains("\r\n\r\n"); }));
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 503 "));
    EXPECT_FALSE(a.closed());
}

namespace {
// Qt's message handler is a plain function pointer and cannot capture anything, so the collected
// texts live in a global that the test clears before use.
QStringList g_logged;
void keepServerWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && QByteArray(context.category) == "hearthlark.server")
        g_logged << text;
}
} // namespace

// At time 0 five refusals give one line that says "refused 1", and rooms get their own line
// because each limit has its own minute. The refusal at 59999 stays silent. The one at 60000 is
// reported with 6: four held back at the start, one at 59999 and itself.
TEST(ServerCapLog, ReportsEachLimitAtMostOnceAMinute)
{
    ManualClock clock;
    hl::server::CapLog log(clock);
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepServerWarnings);
    for (int i = 0; i < 5; ++i)
        log.reached("connections", 10);
    log.reached("rooms", 3);
    clock.advance(59999);
    log.reached("connections", 10);
    clock.advance(1);
    log.reached("connections", 10);
    // The old handler is restored before the assertions because a failing ASSERT leaves the test
    // at once, and the capturing handler would then swallow the messages of later tests.
    qInstallMessageHandler(previous);

    ASSERT_EQ(g_logged.size(), 3) << g_logged.join('\n').toStdString();
    // The space after the number keeps "refused 1 " from matching a count such as 10.
    EXPECT_TRUE(g_logged[0].contains("connections 10") && g_logged[0].contains("refused 1 "));
    EXPECT_TRUE(g_logged[1].contains("rooms 3"));
    EXPECT_TRUE(g_logged[2].contains("connections 10") && g_logged[2].contains("refused 6 "));
}

// ---- HTTP ----

namespace {

// A status of 0 means that no complete reply head arrived. Header names are stored in lower case,
// so tests look them up that way whatever case the server uses.
struct HttpReply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Sends the bytes exactly as given and reads until the server closes the connection, so it depends
// on the server closing after its reply. A failed wait is not reported here; it shows up as status
// 0 or an incomplete body.
HttpReply rawHttp(quint16 port, const QByteArray& request, bool tls = false)
{
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        auto ssl = std::make_unique<QSslSocket>();
        // The test certificate is not one the client could verify, so verification is turned off
        // for this socket.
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
    // For TLS a connected socket is not enough: the handshake must be complete as well. The cast
    // is valid because the tls branch above created a QSslSocket.
    waitUntil([&] {
        return tls ? static_cast<QSslSocket*>(socket.get())->isEncrypted()
                   : socket->state() == QAbstractSocket::ConnectedState;
    });
    socket->write(request);
    waitUntil([&] { return done; });
    // Picks up bytes that were still buffered when the disconnect was noticed.
    received += socket->readAll();

    HttpReply reply;
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = received.left(end).split('\n');
    // "HTTP/1.1 206 Partial Content" splits at the spaces and yields 206. value() returns an empty
    // array when there is no second word, which becomes 0.
    reply.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Splitting at the line feed leaves a carriage return on each line, and trimming removes
        // it: "Content-Length: 13\r" becomes "content-length" with "13". When a header is
        // repeated, the last one wins.
        reply.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    reply.body = received.mid(end + 4);
    return reply;
}

// The target goes in unchanged, so dots and percent codes reach the server just as the test wrote
// them. An HTTP client library might tidy them first.
QByteArray get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// The function returns void because ASSERT_TRUE needs that, and a failure leaves only this helper,
// not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The folder tree mixes files to be served with ones that must stay out of reach: a dot file, a
// file next to the served folders, and a link inside models that points to it.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        writeFile(root.filePath("models/manifest.json"), R"({"version":1})");
        // The file is 17 bytes longer than 5 MiB, too much for a trivial single send, and its
        // short tail serves the range test.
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
    // The folder is declared before the server, so the server is destroyed first and the files it
    // serves are removed after it.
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

    // The query after the question mark plays no part in finding the file.
    reply = rawHttp(server->port(), get("/updates/latest.json?cache=1"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"version":"9"})");

    reply = rawHttp(server->port(), get("/models/sub/detector.onnx"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers["content-type"], "application/octet-stream");
    EXPECT_EQ(reply.body, QByteArray(5 * 1024 * 1024 + 17, '\x5a'));

    // A HEAD reply states the length a GET would have, 13, but carries no body.
    reply = rawHttp(server->port(), "HEAD /models/manifest.json HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers["content-length"], "13");
    EXPECT_TRUE(reply.body.isEmpty());
}

TEST_F(FilesTest, RefusesWhatIsNotThereAndEveryWayOut)
{
    // Missing files, folders and unknown prefixes give 404. Paths that climb out, plainly or
    // percent-encoded, give 403, as do encoded NUL bytes, invalid UTF-8, dot files and the outward
    // link. For example, "..%2fsecret.txt" decodes to "../secret.txt", and "sub/../../secret.txt"
    // steps up once more than it went down. The last rows cover a wrong method, malformed heads
    // and an overlong head.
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
        // This holds for error pages too, so they must not repeat the requested path: many of the
        // targets contain "secret" or "hidden" themselves.
        EXPECT_FALSE(reply.body.contains("secret") || reply.body.contains("hidden"));
    }
}

TEST_F(FilesTest, ServesOneSpanOnRequest)
{
    const qint64 size = 5 * 1024 * 1024 + 17;
    auto reply = rawHttp(server->port(), "GET /models/sub/detector.onnx HTTP/1.1\r\nRange: bytes=5242880-\r\n\r\n");
    EXPECT_EQ(reply.status, 206);
    // The file has 5242897 bytes, so its last index is 5242896. Starting at 5242880, which is 5
    // MiB, leaves 17 bytes with both ends included.
    EXPECT_EQ(reply.headers["content-range"], "bytes 5242880-5242896/" + QByteArray::number(size));
    EXPECT_EQ(reply.headers["content-length"], "17");
    EXPECT_EQ(reply.body, QByteArray(17, '\x5a'));

    reply = rawHttp(server->port(), "GET /models/manifest.json HTTP/1.1\r\nRange: bytes=2-8\r\n\r\n");
    EXPECT_EQ(reply.status, 206);
    // In {"version":1} the brace is byte 0 and the quote byte 1, so bytes 2 to 8 are the seven
    // letters of the word.
    EXPECT_EQ(reply.body, "version");

    // The 13-byte file ends at index 12, so a start at 13 lies just past it. The reply names only
    // the size.
    reply = rawHttp(server->port(), "GET /models/manifest.json HTTP/1.1\r\nRange: bytes=13-\r\n\r\n");
    EXPECT_EQ(reply.status, 416);
    EXPECT_EQ(reply.headers["content-range"], "bytes */13");

    reply = rawHttp(server->port(), get("/models/manifest.json"));
    EXPECT_EQ(reply.headers["accept-ranges"], "bytes");
}

TEST(ServerRange, ReadsOneSpanAndSendsTheWholeFileOtherwise)
{
    using Kind = hl::server::RangeAnswer::Kind;
    // Both ends are inclusive. "-10" of 100 bytes means the last ten, 90 to 99, and "-500" is cut
    // to the full 0 to 99 but still counts as a part. A well-formed span without any byte in the
    // file is unsatisfiable, while one that cannot be read is ignored. The 20-digit start does not
    // fit in 64 bits and belongs to the latter.
    const struct {
        const char* header;
        qint64 size;
        Kind kind;
        qint64 first, last;
    } cases[] = {
        {"", 100, Kind::Whole, 0, 0},
        {"bytes=0-9", 100, Kind::Part, 0, 9},
        {"bytes=90-", 100, Kind::Part, 90, 99},
        {"bytes=90-500", 100, Kind::Part, 90, 99}, // clipped to the file
        {"bytes=-10", 100, Kind::Part, 90, 99},
        {"bytes=-500", 100, Kind::Part, 0, 99},
        {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
        {"bytes=9-3", 100, Kind::Whole, 0, 0}, // malformed: ignored
        {"bytes=0-1,5-9", 100, Kind::Whole, 0, 0}, // several spans: the whole file
        {"bytes=a-9", 100, Kind::Whole, 0, 0},
        {"bytes=+1-9", 100, Kind::Whole, 0, 0},
        {"bytes=99999999999999999999-", 100, Kind::Whole, 0, 0},
        {"items=0-9", 100, Kind::Whole, 0, 0},
        {"bytes=", 100, Kind::Whole, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const auto answer = hl::server::parseRange(c.header, c.size);
        EXPECT_EQ(answer.kind, c.kind);
        // The zeros in the other rows are fillers, so the span is compared only for partial
        // answers.
        if (c.kind == Kind::Part) {
            EXPECT_EQ(answer.range.first, c.first);
            EXPECT_EQ(answer.range.last, c.last);
        }
    }
}

TEST(ServerRequestHead, ParsesOnlyWellFormedHeads)
{
    // Header names and the upgrade value are matched regardless of case, and spaces around a value
    // are dropped, so "X:  y " is found as "x" with "y".
    const auto ok = hl::server::parseRequestHead("GET /a?b HTTP/1.1\r\nUpgrade: WebSocket\r\nX:  y \r\n\r\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->method, "GET");
    EXPECT_EQ(ok->target, "/a?b");
    EXPECT_TRUE(ok->isWebSocketUpgrade());
    EXPECT_EQ(ok->header("x"), "y");
    // In turn these lack the closing blank line, the HTTP version, a colon in a header, and the
    // leading slash of the target.
    for (const QByteArray& bad : {QByteArray("GET / HTTP/1.1\r\n"), QByteArray("GET /\r\n\r\n"),
                                 QByteArray("GET / HTTP/1.1\r\nno colon\r\n\r\n"), QByteArray("GET x HTTP/1.1\r\n\r\n")})
        EXPECT_FALSE(hl::server::parseRequestHead(bad)) << bad.toStdString();
}

// ---- TLS and the command line ----

namespace {
QString testData(const char* name)
{
    // The path macro must expand to a string literal, since it is joined with the slash at compile
    // time.
    return QStringLiteral(HEARTHLARK_NET_TEST_DATA "/") + name;
}
} // namespace

TEST(Server, SpeaksTlsWhenGivenACertificate)
{
    // Port 0 lets the system choose a free port, which the test reads back with server.port().
    const auto parsed = hl::server::parseServerArguments(
        {"--listen", "127.0.0.1:0", "--tls-cert", testData("test-tls.crt"), "--tls-key", testData("test-tls.key")});
    ASSERT_TRUE(parsed.config) << parsed.error.toStdString();
    TestServer server(*parsed.config);
    ASSERT_TRUE(server.start());

    QWebSocket ws;
    // The client does not trust the test certificate, so without this the handshake would fail.
    QObject::connect(&ws, &QWebSocket::sslErrors, &ws, [&] { ws.ignoreSslErrors(); });
    QStringList received;
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& t) { received << t; });
    ws.open(QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(server.port())));
    ASSERT_TRUE(waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
    ws.sendTextMessage(R"({"type":"join","room":"R","peerId":"p","name":"n"})");
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_TRUE(received.first().contains("\"joined\""));

    // The same port also answers HTTPS. No models folder is set, so 404 is the right answer, and
    // it shows that the request was decrypted and parsed.
    EXPECT_EQ(rawHttp(server.port(), get("/models/x"), true).status, 404);
}

TEST(ServerArguments, ParsesOptionsAndRefusesBadOnes)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("ice.json"), R"([{"urls":["turn:t:3478"],"username":"u","credential":"SECRETPW"}])");
    // The number in "urls" makes the file invalid, while the credential beside it lets the test
    // see whether the error text quotes file contents.
    writeFile(dir.filePath("bad-ice.json"), R"([{"urls":5,"credential":"SECRETPW"}])");

    const auto defaults = hl::server::parseServerArguments({});
    ASSERT_TRUE(defaults.config);
    EXPECT_EQ(defaults.config->address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(defaults.config->port, 8787);
    EXPECT_EQ(defaults.config->roomCapacity, 6);
    EXPECT_FALSE(defaults.config->tls);

    EXPECT_EQ(defaults.config->maxConnections, 4096);
    EXPECT_EQ(defaults.config->maxConnectionsPerClient, 64);
    EXPECT_EQ(defaults.config->maxRooms, 2048);
    EXPECT_EQ(defaults.config->maxQueuedBytes, 1024 * 1024);

    // The brackets separate the colons of the IPv6 address from the one before the port.
    const auto full = hl::server::parseServerArguments({"--listen", "[::1]:9000", "--models", "/m", "--updates", "/u",
                                                        "--room-capacity", "4", "--ice-servers",
                                                        dir.filePath("ice.json"), "--max-connections", "100",
                                                        "--max-per-client", "5", "--max-rooms", "7",
                                                        "--max-queue-kib", "64"});
    ASSERT_TRUE(full.config) << full.error.toStdString();
    EXPECT_EQ(full.config->address, QHostAddress("::1"));
    EXPECT_EQ(full.config->port, 9000);
    EXPECT_EQ(full.config->modelsDir, "/m");
    EXPECT_EQ(full.config->updatesDir, "/u");
    EXPECT_EQ(full.config->roomCapacity, 4);
    EXPECT_EQ(full.config->iceServers.size(), 1);
    EXPECT_EQ(full.config->maxConnections, 100);
    EXPECT_EQ(full.config->maxConnectionsPerClient, 5);
    EXPECT_EQ(full.config->maxRooms, 7);
    // The option is given in KiB and stored in bytes, so 64 becomes 65536.
    EXPECT_EQ(full.config->maxQueuedBytes, 64 * 1024);

    // Each row holds one mistake, such as an address without a port, a certificate without its
    // key, a file that is no certificate, a queue of 1 KiB that is too small, or an option without
    // its value.
    const std::vector<QStringList> bad = {
        {"--listen", "nowhere"},
        {"--listen", "127.0.0.1"},
        {"--room-capacity", "0"},
        {"--room-capacity", "many"},
        {"--ice-servers", dir.filePath("bad-ice.json")},
        {"--ice-servers", dir.filePath("missing.json")},
        {"--tls-cert", testData("test-tls.crt")},
        {"--tls-cert", dir.filePath("ice.json"), "--tls-key", testData("test-tls.key")},
        {"--max-connections", "0"},
        {"--max-per-client", "-1"},
        {"--max-rooms", "lots"},
        {"--max-queue-kib", "1"},
        {"--frobnicate", "1"},
        {"--models"},
    };
    for (const QStringList& args : bad) {
        const auto parsed = hl::server::parseServerArguments(args);
        EXPECT_FALSE(parsed.config) << args.join(' ').toStdString();
        EXPECT_FALSE(parsed.error.isEmpty());
        // The error may end up on a terminal or in a log, so it must explain the problem without
        // printing the credential.
        EXPECT_FALSE(parsed.error.contains("SECRETPW"));
    }
}
