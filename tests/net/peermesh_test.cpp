/*
 * Runs mesh clients against a signaling server started by the test and checks what each one sees
 * of the others. A test builds probes, joins them to a room one at a time, waits until the data
 * channels are open at the ends it needs, then sends messages or swaps tracks and compares what
 * the probes recorded. Network results arrive asynchronously, so conditions are polled with
 * waitUntil, while fixed qWait pauses give unwanted events time to show up. Reconnect tests hand
 * the probes a manual clock, so the retry happens only when the test advances it.
 */
#include "meshtestsupport.h"

#include "net/channelframingv1.h"
#include "net/syntheticvideotrack.h"

#include <gtest/gtest.h>

#include <random>

using hl::ManualClock;
using hl::net::SyntheticVideoTrack;
using hl::test::FrameCounter;
using hl::test::loopbackRtc;
using hl::test::MeshProbe;
using hl::test::TestServer;
using hl::test::waitUntil;

namespace {

// The fixed seed gives the same bytes on every run, so a failing payload can be reproduced. Each
// byte keeps only the low eight bits of one generator value, and the loop overwrites the whole
// uninitialized buffer.
QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& b : bytes)
        b = char(rng());
    return bytes;
}

// GoogleTest builds a new fixture for each test, so every test has its own server and the repeated
// room name "ROOM" is not shared between tests. Probes are locals of the test body and are
// destroyed before the server and factory held here.
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Starts the probes one after another, each once the previous one is in the room.
    void startInOrder(const std::vector<MeshProbe*>& probes)
    {
        // The order decides what each probe's first "joined" list holds: with ann before ben, ann
        // sees an empty room and ben sees ann.
        for (MeshProbe* p : probes) {
            p->start();
            ASSERT_TRUE(waitUntil([&] { return !p->joined.isEmpty(); }));
        }
    }

    TestServer server;
    std::shared_ptr<hl::net::RtcFactory> rtc = loopbackRtc();
};

} // namespace

TEST_F(MeshTest, TwoPlayersConnectOnceAndExchangeWholeMessagesInOrder)
{
    MeshProbe ann(server.url(), "ROOM", "ann", rtc), ben(server.url(), "ROOM", "ben", rtc);
    startInOrder({&ann, &ben});
    EXPECT_EQ(ann.joined.first(), QStringList());
    EXPECT_EQ(ben.joined.first(), QStringList{"ann"});
    // Both ends are awaited because each side learns of the open channel on its own; one side
    // being open says nothing about the other.
    ASSERT_TRUE(waitUntil([&] { return ann.channelOpenTo("ben") && ben.channelOpenTo("ann"); }));
    EXPECT_EQ(ann.peer("ben")->name, "BEN");
    EXPECT_EQ(ann.peer("ben")->connection, "connected");

    // The sizes lie on both sides of the framing limits: tiny, far above, exactly at
    // kMaxWholeBytes, and empty. The single byte follows the 3 MB message, so it also shows that a
    // short message does not overtake a long one. The empty one must still arrive as a message,
    // making six in each direction.
    const std::vector<QByteArray> messages = {
        randomBytes(100, 1),
        randomBytes(300 * 1024, 2),
        randomBytes(3 * 1024 * 1024, 3),
        QByteArray(1, char(0xff)), // looks like a fragment, is not one
        randomBytes(hl::net::ChannelFramingV1::kMaxWholeBytes, 4),
        QByteArray(),
    };
    for (const QByteArray& m : messages) {
        ann.mesh->send("ben", m);
        ben.mesh->send("ann", m);
    }
    // About 3.6 MB each way over loopback UDP: on a busy machine the data channel can stall in
    // retransmission back-off for many seconds (20 s seen) before all of it has arrived, whole and
    // in order. Order and wholeness matter here, not speed.
    ASSERT_TRUE(waitUntil([&] { return ben.data.size() == qsizetype(messages.size()) && ann.data.size() == qsizetype(messages.size()); },
                          60000));
    // The payloads are compared inside EXPECT_TRUE so that a failure prints the message index and
    // not megabytes of bytes.
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(ben.data[qsizetype(i)].from, "ann");
        EXPECT_TRUE(ben.data[qsizetype(i)].data == messages[i]) << "message " << i;
        EXPECT_TRUE(ann.data[qsizetype(i)].data == messages[i]) << "message " << i;
    }
    // Gives a surplus second channel time to report itself before the open counts are compared.
    QTest::qWait(100);
    EXPECT_EQ(ann.channelOpens, (QMap<QString, int>{{"ben", 1}}));
    EXPECT_EQ(ben.channelOpens, (QMap<QString, int>{{"ann", 1}}));
}

TEST_F(MeshTest, ThirdPlayerConnectsToBothAndTheFirstPairStays)
{
    MeshProbe ann(server.url(), "ROOM", "ann", rtc), ben(server.url(), "ROOM", "ben", rtc),
        cat(server.url(), "ROOM", "cat", rtc);
    startInOrder({&ann, &ben});
    ASSERT_TRUE(waitUntil([&] { return ann.channelOpenTo("ben") && ben.channelOpenTo("ann"); }));
    // Cat joins only after the first pair is connected, so any reconnect between ann and ben would
    // raise their open counts above 1.
    startInOrder({&cat});
    EXPECT_EQ(cat.joined.first(), (QStringList{"ann", "ben"}));
    ASSERT_TRUE(waitUntil([&] {
        return cat.channelOpenTo("ann") && cat.channelOpenTo("ben") && ann.channelOpenTo("cat") && ben.channelOpenTo("cat");
    }));

    cat.mesh->broadcast("hello");
    ann.mesh->broadcast("from ann");
    // A broadcast does not come back to its sender: ann gets only cat's message, cat only ann's,
    // and ben both. Ben's two may arrive in either order, which is why they are checked per
    // sender.
    ASSERT_TRUE(waitUntil([&] { return ann.data.size() == 1 && ben.data.size() == 2 && cat.data.size() == 1; }));
    EXPECT_EQ(ann.dataFrom("cat"), QList<QByteArray>{"hello"});
    EXPECT_EQ(ben.dataFrom("cat"), QList<QByteArray>{"hello"});
    EXPECT_EQ(ben.dataFrom("ann"), QList<QByteArray>{"from ann"});
    QTest::qWait(100);
    for (MeshProbe* p : {&ann, &ben, &cat})
        for (int opens : p->channelOpens)
            EXPECT_EQ(opens, 1);
    // With every count equal to 1, two entries mean ann opened exactly one channel to each of the
    // other two.
    EXPECT_EQ(ann.channelOpens.size(), 2);
    // Each list holds the others in the order they were met.
    QStringList order;
    for (const auto& p : ann.mesh->list())
        order << p.id;
    EXPECT_EQ(order, (QStringList{"ben", "cat"}));
}

TEST_F(MeshTest, VideoFramesArriveAndSetTrackNoneStopsThemWithoutRenegotiation)
{
    auto camera = std::make_shared<SyntheticVideoTrack>(320, 180, 15);
    camera->start();
    MeshProbe ann(server.url(), "ROOM", "ann", rtc), ben(server.url(), "ROOM", "ben", rtc);
    // The track is set before joining, so the first connection already carries video.
    ann.mesh->setTrack(hl::media::TrackKind::Video, camera);
    startInOrder({&ann, &ben});
    ASSERT_TRUE(waitUntil([&] { return ben.channelOpenTo("ann") && ben.peer("ann")->stream->video; }));

    FrameCounter counter;
    // The remote track is kept for the whole test. Frames from the second camera have to reach
    // this same sink, without ben fetching a new track or adding the counter again.
    const auto remote = ben.peer("ann")->stream->video;
    remote->addSink(&counter);
    ASSERT_TRUE(waitUntil([&] { return counter.frames() >= 10; }));
    const auto frame = counter.last();
    EXPECT_EQ(frame.width(), 320);
    EXPECT_EQ(frame.height(), 180);
    // One end of the picture must be dark and the other bright, so a blank or flipped frame fails.
    // The tolerance of 15 leaves room for lossy video coding.
    EXPECT_NEAR(hl::test::meanLuma(frame, 0.0, 0.2), SyntheticVideoTrack::kDarkLuma, 15);
    EXPECT_NEAR(hl::test::meanLuma(frame, 0.8, 1.0), SyntheticVideoTrack::kBrightLuma, 15);

    // Taken once the connection is up; the comparison at the end covers both removing the track
    // and setting a new one.
    const quint64 relays = server.server().hub().relayCount();
    ann.mesh->setTrack(hl::media::TrackKind::Video, nullptr);
    QTest::qWait(500); // let frames in flight drain
    const int stoppedAt = counter.frames();
    // At 15 frames a second, a stream still running would add about nine frames in this time.
    QTest::qWait(600);
    EXPECT_EQ(counter.frames(), stoppedAt);
    // The camera is still running, so zero sinks shows that the mesh let go of the track and is
    // not just discarding its frames.
    EXPECT_EQ(camera->sinkCount(), 0);

    auto second = std::make_shared<SyntheticVideoTrack>(320, 180, 15);
    second->start();
    ann.mesh->setTrack(hl::media::TrackKind::Video, second);
    ASSERT_TRUE(waitUntil([&] { return counter.frames() >= stoppedAt + 5; }));
    EXPECT_EQ(server.server().hub().relayCount(), relays); // not one negotiation message
    // The counter is destroyed before ben, so it must be detached while both still exist.
    remote->removeSink(&counter);
}

TEST_F(MeshTest, PeersHearTheMicrophoneTheMeshWasGivenAndNothingWhileItIsMuted)
{
    auto meter = std::make_shared<hl::test::MeterBackend>();
    // Each player gets a factory of its own and only ben's has the meter, so the level measured is
    // what ben plays, not ann's tone at its source.
    MeshProbe ann(server.url(), "ROOM", "ann", loopbackRtc()), ben(server.url(), "ROOM", "ben", loopbackRtc(meter));
    auto mic = std::make_shared<hl::test::ToneTrack>();
    ann.mesh->setTrack(hl::media::TrackKind::Audio, mic);
    startInOrder({&ann, &ben});
    ASSERT_TRUE(waitUntil([&] { return meter->m_loudest > 500; }, 10000)) << "loudest " << meter->m_loudest;

    // Returns the loudest level of a fresh window. The reset comes after the 400 ms wait;
    // otherwise tone already on its way would count as sound made after the mute.
    const auto quietFor = [&](int ms) {
        QTest::qWait(400); // what was on its way plays out
        meter->reset();
        QTest::qWait(ms);
        return meter->m_loudest.load();
    };
    // Muting leaves the track in the mesh, so enabling it again is enough to bring the sound back.
    // The levels 500 and 100 lie well apart, so faint noise passes for neither tone nor failure.
    mic->setEnabled(false);
    EXPECT_LT(quietFor(600), 100);
    mic->setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return meter->m_loudest > 500; }, 10000));

    // No microphone chosen: the mesh sends nothing, rather than a device of its own.
    ann.mesh->setTrack(hl::media::TrackKind::Audio, nullptr);
    EXPECT_LT(quietFor(600), 100);
}

TEST_F(MeshTest, SendingBeforeTheChannelOpensDropsSilently)
{
    MeshProbe ann(server.url(), "ROOM", "ann", rtc), ben(server.url(), "ROOM", "ben", rtc);
    startInOrder({&ann, &ben});
    // Catches the moment when ben is already a known peer but his channel is not open yet, which
    // the next assertion confirms.
    ASSERT_TRUE(waitUntil([&] { return ann.peer("ben").has_value(); }));
    ASSERT_FALSE(ann.channelOpenTo("ben"));
    ann.mesh->send("ben", "too early");
    // An id that is not in the room must be ignored just as quietly.
    ann.mesh->send("nobody", "to no one");
    ASSERT_TRUE(waitUntil([&] { return ann.channelOpenTo("ben") && ben.channelOpenTo("ann"); }));
    ann.mesh->send("ben", "in time");
    ASSERT_TRUE(waitUntil([&] { return !ben.data.isEmpty(); }));
    // Leaves time for a wrongly queued "too early" to turn up; the exact list comparison would
    // then fail.
    QTest::qWait(100);
    EXPECT_EQ(ben.dataFrom("ann"), QList<QByteArray>{"in time"});
}

TEST_F(MeshTest, ABannedPlayerStaysOut)
{
    ManualClock clock;
    // Only ann runs on the manual clock, so the single pending timer awaited later is her
    // reconnect.
    MeshProbe ann(server.url(), "ROOM", "ann", rtc, &clock);
    // Held by pointer so that ben can be destroyed and created again under the same id in the
    // middle of the test.
    auto ben = std::make_unique<MeshProbe>(server.url(), "ROOM", "ben", rtc);
    MeshProbe cat(server.url(), "ROOM", "cat", rtc);
    startInOrder({&ann, ben.get(), &cat});
    ASSERT_TRUE(waitUntil([&] { return ann.channelOpenTo("ben") && ann.channelOpenTo("cat"); }));

    ann.mesh->ban("ben");
    // Checked without waiting: the ban removes the peer before ban() returns.
    EXPECT_FALSE(ann.peer("ben"));
    EXPECT_TRUE(ann.mesh->isBanned("ben"));

    // Ben comes back on a new connection and offers again: nothing reaches Ann.
    ben.reset();
    ben = std::make_unique<MeshProbe>(server.url(), "ROOM", "ben", rtc);
    startInOrder({ben.get()});
    // Ben reaching cat proves that his new connection works, so the silence at ann comes from the
    // ban and not from a broken ben.
    ASSERT_TRUE(waitUntil([&] { return ben->channelOpenTo("cat"); }));
    ben->mesh->broadcast("let me in");
    ASSERT_TRUE(waitUntil([&] { return !cat.dataFrom("ben").isEmpty(); }));

    // Ann's own signaling reconnects: the new "joined" lists Ben, the event leaves him out.
    server.stop();
    ASSERT_TRUE(server.start());
    // The timer must exist before the clock moves, or the advance would have nothing to fire and
    // ann would stay disconnected.
    ASSERT_TRUE(waitUntil([&] { return ann.mesh->status() == "connecting" && clock.pendingTimers() == 1; }));
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return ann.joined.size() == 2; }));
    EXPECT_FALSE(ann.joined.last().contains("ben"));
    QTest::qWait(300);
    EXPECT_FALSE(ann.peer("ben"));
    EXPECT_TRUE(ann.dataFrom("ben").isEmpty());
    // The one open counted here dates from before the ban.
    EXPECT_EQ(ann.channelOpens.value("ben"), 1);
}

TEST_F(MeshTest, ConnectionsAreRemadeAfterTheServerComesBack)
{
    ManualClock clock;
    // Both probes share the clock, so two timers are pending after the outage and one advance
    // fires both.
    MeshProbe ann(server.url(), "ROOM", "ann", rtc, &clock), ben(server.url(), "ROOM", "ben", rtc, &clock);
    startInOrder({&ann, &ben});
    ASSERT_TRUE(waitUntil([&] { return ann.channelOpenTo("ben") && ben.channelOpenTo("ann"); }));

    server.stop();
    ASSERT_TRUE(waitUntil([&] {
        return ann.mesh->status() == "connecting" && ben.mesh->status() == "connecting" && clock.pendingTimers() == 2;
    }));
    // The server is back before the clock moves, so the first retry already finds it.
    ASSERT_TRUE(server.start());
    clock.advance(500);
    // The counts show that a second channel was opened, and channelOpenTo that it is open now. A
    // count of 2 alone would also fit a channel that has closed again.
    ASSERT_TRUE(waitUntil([&] {
        return ann.channelOpens.value("ben") == 2 && ben.channelOpens.value("ann") == 2 && ann.channelOpenTo("ben")
            && ben.channelOpenTo("ann");
    }));
    ann.mesh->send("ben", "after the outage");
    ben.mesh->send("ann", "me too");
    ASSERT_TRUE(waitUntil([&] { return !ben.data.isEmpty() && !ann.data.isEmpty(); }));
    EXPECT_EQ(ben.dataFrom("ann"), QList<QByteArray>{"after the outage"});
    EXPECT_EQ(ann.dataFrom("ben"), QList<QByteArray>{"me too"});
    // The new connection takes the place of the old entry and does not add a second one for ben.
    EXPECT_EQ(ann.mesh->list().size(), 1);
}

TEST_F(MeshTest, AGameChannelLostUnderALiveConnectionComesBackOnANewConnection)
{
    // Ben joins later: he is the initiator, Ann the polite side. The channel is closed under the
    // connection on one side or both at once; either way both sides replace the connection once.
    struct Case {
        // The name serves both as the trace label and as the room, so the cases do not meet on the
        // shared server.
        const char* name;
        bool annDrops;
        bool benDrops;
    };
    const std::vector<Case> cases = {{"polite side", true, false}, {"initiator", false, true}, {"both", true, true}};
    auto camera = std::make_shared<SyntheticVideoTrack>(160, 96, 15);
    camera->start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshProbe ann(server.url(), c.name, "ann", rtc), ben(server.url(), c.name, "ben", rtc);
        ann.mesh->setTrack(hl::media::TrackKind::Video, camera);
        startInOrder({&ann, &ben});
        ASSERT_TRUE(waitUntil([&] { return ann.channelOpenTo("ben") && ben.channelOpenTo("ann") && ben.peer("ann")->stream->video; }));
        // Kept so that the replacement track can be told from this one after the drop.
        const auto firstVideo = ben.peer("ann")->stream->video;
        ann.mesh->send("ben", "before");
        // "before" must have arrived before the channel is closed, or it could be lost with it and
        // the later list would not match.
        ASSERT_TRUE(waitUntil([&] { return ben.dataFrom("ann").size() == 1; }));

        // Nothing waits between the two drops, so in the "both" case each side closes before it
        // can react to the other.
        if (c.annDrops)
            ann.mesh->dropChannel("ben");
        if (c.benDrops)
            ben.mesh->dropChannel("ann");
        ASSERT_TRUE(waitUntil([&] {
            return ann.channelOpens.value("ben") == 2 && ben.channelOpens.value("ann") == 2 && ann.channelOpenTo("ben")
                && ben.channelOpenTo("ann");
        }));
        ann.mesh->send("ben", "after");
        ben.mesh->send("ann", "back");
        ASSERT_TRUE(waitUntil([&] { return ben.dataFrom("ann").size() == 2 && ann.dataFrom("ben").size() == 1; }));
        EXPECT_EQ(ben.dataFrom("ann"), (QList<QByteArray>{"before", "after"}));
        EXPECT_EQ(ann.dataFrom("ben"), QList<QByteArray>{"back"});

        // The new connection carries the picture too, on a new track.
        ASSERT_TRUE(waitUntil([&] { return ben.peer("ann")->stream->video && ben.peer("ann")->stream->video != firstVideo; }));
        FrameCounter counter;
        const auto video = ben.peer("ann")->stream->video;
        video->addSink(&counter);
        EXPECT_TRUE(waitUntil([&] { return counter.frames() >= 5; }));
        video->removeSink(&counter);

        // If each side had started its own replacement, a third channel would show up in this
        // pause and raise the counts.
        QTest::qWait(200);
        EXPECT_EQ(ann.channelOpens.value("ben"), 2);
        EXPECT_EQ(ben.channelOpens.value("ann"), 2);
        EXPECT_EQ(ann.mesh->list().size(), 1);
        EXPECT_EQ(ann.peer("ben")->connection, "connected");
        EXPECT_EQ(ben.peer("ann")->connection, "connected");
    }
}

TEST_F(MeshTest, APlayerLeavingLeavesTheOtherConnectionsOfEachProgramUp)
{
    // Each player is its own program: its own libwebrtc, whose network thread carries all of its
    // connections. Cat's connections end (first by a lost channel, then by leaving); Ann's and
    // Ben's connection to each other, on the same threads as theirs to Cat, must not notice.
    auto annRtc = loopbackRtc(), benRtc = loopbackRtc(), catRtc = loopbackRtc();
    MeshProbe ann(server.url(), "ROOM", "ann", annRtc), ben(server.url(), "ROOM", "ben", benRtc);
    auto cat = std::make_unique<MeshProbe>(server.url(), "ROOM", "cat", catRtc);
    auto camera = std::make_shared<SyntheticVideoTrack>(96, 64, 10);
    camera->start();
    // Every connection carries video, audio and data, so ending cat's connections takes down all
    // three kinds on the shared threads.
    for (MeshProbe* p : {&ann, &ben, cat.get()}) {
        p->mesh->setTrack(hl::media::TrackKind::Video, camera);
        p->mesh->setTrack(hl::media::TrackKind::Audio, std::make_shared<hl::media::AudioTrack>());
    }
    startInOrder({&ann, &ben, cat.get()});
    ASSERT_TRUE(waitUntil([&] {
        return ann.channelOpenTo("ben") && ann.channelOpenTo("cat") && ben.channelOpenTo("ann") && ben.channelOpenTo("cat")
            && cat->channelOpenTo("ann") && cat->channelOpenTo("ben");
    }));
    // Recording begins once everyone is connected, so every state noted for ben should read
    // "connected open"; even a brief dip is kept, which a check at the end alone would miss.
    std::vector<QString> states;
    hl::Subscriptions subs;
    subs += ann.mesh->peersChanged.on([&](const QList<hl::net::PeerSummary>& peers) {
        for (const auto& p : peers)
            if (p.id == "ben")
                states.push_back(p.connection + (p.channelOpen ? " open" : " closed"));
    });

    // Only the channel between cat and ann is dropped, so ann counts a second open for cat before
    // cat leaves altogether.
    cat->mesh->dropChannel("ann");
    ASSERT_TRUE(waitUntil([&] { return ann.channelOpens.value("cat") == 2 && cat->channelOpenTo("ann"); }));
    cat.reset();
    ASSERT_TRUE(waitUntil([&] { return !ann.peer("cat") && !ben.peer("cat"); }));
    // Leaves time for late effects of the teardown to reach the connection between ann and ben.
    QTest::qWait(500);
    for (const QString& state : states)
        EXPECT_EQ(state, "connected open");
    EXPECT_EQ(ann.channelOpens.value("ben"), 1);
    EXPECT_EQ(ben.channelOpens.value("ann"), 1);
    ann.mesh->send("ben", "still here");
    ASSERT_TRUE(waitUntil([&] { return !ben.data.isEmpty(); }));
    EXPECT_EQ(ben.dataFrom("ann"), QList<QByteArray>{"still here"});
}

TEST_F(MeshTest, StopLeavesTheRoomAndClosesEveryConnection)
{
    MeshProbe ann(server.url(), "ROOM", "ann", rtc), ben(server.url(), "ROOM", "ben", rtc);
    startInOrder({&ann, &ben});
    ASSERT_TRUE(waitUntil([&] { return ann.channelOpenTo("ben"); }));
    ben.mesh->stop();
    // Ben's own list and status change before stop() returns, while ann has to hear of his leaving
    // and is therefore polled.
    EXPECT_TRUE(ben.mesh->list().isEmpty());
    EXPECT_EQ(ben.mesh->status(), "closed");
    ASSERT_TRUE(waitUntil([&] { return !ann.peer("ben"); }));
    // Starting again after a stop must return a non-empty text instead of rejoining the room.
    EXPECT_FALSE(ben.mesh->start().value_or(QString()).isEmpty()); // stays stopped
}

TEST(MeshMessages, OversizedMessagesAreRefusedByTheSender)
{
    TestServer server;
    ASSERT_TRUE(server.start());
    auto rtc = loopbackRtc();
    MeshProbe ann(server.url(), "ROOM", "ann", rtc), ben(server.url(), "ROOM", "ben", rtc);
    ann.start();
    ASSERT_TRUE(waitUntil([&] { return !ann.joined.isEmpty(); }));
    ben.start();
    ASSERT_TRUE(waitUntil([&] { return ann.channelOpenTo("ben") && ben.channelOpenTo("ann"); }));
    // One byte over the limit is the smallest size that must be refused. The channel keeps order,
    // so had it been sent it would arrive ahead of "small"; receiving just "small" also shows that
    // the refusal leaves the channel usable.
    ann.mesh->send("ben", QByteArray(hl::net::ChannelFramingV1::kMaxMessageBytes + 1, 'x'));
    ann.mesh->send("ben", "small");
    ASSERT_TRUE(waitUntil([&] { return !ben.data.isEmpty(); }));
    EXPECT_EQ(ben.dataFrom("ann"), QList<QByteArray>{"small"});
}
