/*
 * Runs a GameSession against in-memory stores and checks what it writes to the identity store,
 * when it builds and drops its mesh and game, and which media tracks it offers. Most tests take
 * their stores and clock from a Seat, open the session on an address where nothing answers, and
 * move the clock by hand, so timing is exact. One test instead joins two sessions through a local
 * server and waits in real time until they agree. Mesh and game are read only after open() has
 * been called.
 */
#include "net/meshtestsupport.h"
#include "net/nettestsupport.h"
#include "video/fakemediabackend.h"

#include "app/gamesession.h"
#include "core/identitystore.h"
#include "core/keyvaluestore.h"
#include "game/gamedocument.h"
#include "game/gamestate.h"
#include "net/peermesh.h"
#include "video/mediacontroller.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace hl;
using app::GameSession;
using app::JoinRequest;

namespace {

// Declare a Seat before the session that uses it: the session works on these stores and this
// clock, not on copies. The member order matters too, because identities is built from the three
// members above it.
struct Seat {
    MemoryKeyValueStore local;
    MemoryKeyValueStore window;
    ManualClock clock{1'000'000};
    IdentityStore identities{local, window, clock};

    // Without a factory, each call makes a new loopback one.
    GameSession::Parts parts(std::shared_ptr<net::RtcFactory> rtc = nullptr)
    {
        GameSession::Parts p{identities, clock};
        p.rtc = rtc ? std::move(rtc) : test::loopbackRtc();
        p.noIceServers = true;
        return p;
    }
    // Searches the stored records one by one. An unknown id gives an empty object, whose values
    // then read as an empty string, 0 or false.
    QJsonObject identity(const QString& peerId) const
    {
        for (const QJsonValue& v : identities.identities())
            if (v.toObject().value("peerId").toString() == peerId)
                return v.toObject();
        return {};
    }
};

// Nothing listens on port 1, so the mesh keeps retrying on the manual clock and never connects.
const JoinRequest kUnreachable{"ROOM42", "Alex", "ws://127.0.0.1:1"};

} // namespace

TEST(GameSession, RecordsAndClaimsTheIdentityAndRenewsItEveryThreeSeconds)
{
    Seat seat;
    GameSession session(kUnreachable, seat.parts());
    ASSERT_EQ(session.open(), std::nullopt);
    ASSERT_NE(session.mesh(), nullptr);
    ASSERT_NE(session.game(), nullptr);
    const QString id = session.peerId();
    EXPECT_EQ(session.game()->me(), id);
    EXPECT_TRUE(seat.identities.isClaimed(id));
    EXPECT_EQ(seat.identity(id).value("room").toString(), "ROOM42");
    EXPECT_EQ(seat.identity(id).value("name").toString(), "Alex");
    EXPECT_EQ(seat.identity(id).value("at").toDouble(), 1'000'000);

    // A claim lapses 10 s after its last renewal: the renewals keep it alive for good.
    seat.clock.advance(2999);
    // At 2999 ms the renewal is still one millisecond away, so the stamp is the one from opening.
    EXPECT_EQ(seat.identity(id).value("at").toDouble(), 1'000'000);
    seat.clock.advance(1);
    EXPECT_EQ(seat.identity(id).value("at").toDouble(), 1'003'000);
    // Ten more intervals of 3000 ms, the last ending exactly at 1'033'000. The jump is three times
    // the lapse time, so an unrenewed claim would be gone.
    seat.clock.advance(30'000);
    EXPECT_TRUE(seat.identities.isClaimed(id));
    EXPECT_EQ(seat.identity(id).value("at").toDouble(), 1'033'000);
}

TEST(GameSession, ClosingReleasesTheClaimAndTakesTheTableDown)
{
    struct Case {
        const char* label;
        bool left;
    };
    // Both ways of closing must free the claim; only the stored left flag differs.
    for (const Case& c : {Case{"closing the program", false}, Case{"the Leave button", true}}) {
        SCOPED_TRACE(c.label);
        Seat seat;
        GameSession session(kUnreachable, seat.parts());
        ASSERT_EQ(session.open(), std::nullopt);
        const QString id = session.peerId();
        session.close(c.left);
        EXPECT_EQ(session.mesh(), nullptr);
        EXPECT_EQ(session.game(), nullptr);
        EXPECT_FALSE(seat.identities.isClaimed(id));
        EXPECT_EQ(seat.identity(id).value("left").toBool(), c.left);
        EXPECT_EQ(seat.clock.pendingTimers(), 0) << "no renewal or reconnect outlives the table";
        // The lobby offers to rejoin the free identity unless it was left on purpose.
        const auto free = seat.identities.lastFreeIdentity();
        ASSERT_TRUE(free.has_value());
        EXPECT_EQ(free->peerId, id);
        EXPECT_EQ(free->left, c.left);
        // Opening again reports no error, the same answer as a success, so only the null mesh
        // shows that nothing started.
        EXPECT_EQ(session.open(), std::nullopt);
        EXPECT_EQ(session.mesh(), nullptr) << "a closed session stays closed";
    }
}

TEST(GameSession, AnUnusableAddressStartsNothing)
{
    Seat seat;
    // The http scheme makes open() return an error, and that must happen before the identity is
    // recorded: the store stays empty.
    GameSession session({"ROOM42", "Alex", "http://example.invalid"}, seat.parts());
    EXPECT_TRUE(session.open().has_value());
    EXPECT_EQ(session.mesh(), nullptr);
    EXPECT_EQ(session.game(), nullptr);
    EXPECT_TRUE(seat.identities.identities().isEmpty());
}

TEST(GameSession, RemovalIsRememberedOnTheIdentity)
{
    Seat seat;
    GameSession session(kUnreachable, seat.parts());
    ASSERT_EQ(session.open(), std::nullopt);
    session.markKicked();
    EXPECT_TRUE(seat.identity(session.peerId()).value("kicked").toBool());
}

TEST(GameSession, TwoTablesOnTheRealServerShareOneGame)
{
    test::TestServer server;
    ASSERT_TRUE(server.start());
    const auto rtc = test::loopbackRtc();
    // One shared local store with a separate window store each, like two windows of one program.
    // The second session therefore has to choose an id other than the first one's.
    MemoryKeyValueStore local;
    MemoryKeyValueStore windowA;
    MemoryKeyValueStore windowB;
    IdentityStore a{local, windowA, SystemClock::instance()};
    IdentityStore b{local, windowB, SystemClock::instance()};
    auto parts = [&](IdentityStore& identities) {
        GameSession::Parts p{identities};
        p.rtc = rtc;
        p.noIceServers = true;
        return p;
    };
    GameSession ann({"ROOM42", "Ann", server.url()}, parts(a));
    GameSession bob({"ROOM42", "Bob", server.url()}, parts(b));
    ASSERT_EQ(ann.open(), std::nullopt);
    ASSERT_EQ(bob.open(), std::nullopt);
    EXPECT_NE(ann.peerId(), bob.peerId()) << "two windows never share a peer id";

    ASSERT_TRUE(test::waitUntil([&] {
        return ann.game()->getSnapshot()->players.size() == 2 && bob.game()->getSnapshot()->players.size() == 2;
    }));
    ann.game()->roll(20);
    // Two empty logs have equal length as well, so the check also requires an entry to have
    // reached Bob.
    ASSERT_TRUE(test::waitUntil([&] { return bob.game()->getSnapshot()->log.size() == ann.game()->getSnapshot()->log.size()
                                             && !bob.game()->getSnapshot()->log.isEmpty(); }));
}

TEST(GameSession, SendsTheFinalVideoAndTheChosenMicrophoneWheneverTheyChange)
{
    Seat seat;
    MemoryKeyValueStore prefs;
    auto state = std::make_shared<video::test::FakeMediaBackend::State>();
    video::MediaController media({prefs, seat.clock, std::make_unique<video::test::FakeMediaBackend>(state)});
    GameSession session(kUnreachable, seat.parts());
    // Called before open() and before any device has answered; the session picks up the tracks as
    // they arrive.
    session.followMedia(media);
    ASSERT_EQ(session.open(), std::nullopt);
    EXPECT_EQ(session.ownVideo(), nullptr);

    ASSERT_FALSE(state->videoOpens.empty());
    // The fake keeps each open request until its done callback is called, so the test decides when
    // the camera is ready.
    state->videoOpens.back().done({video::test::sourceTrack(640, 360, "cam-1"), std::nullopt});
    ASSERT_NE(media.video(), nullptr);
    EXPECT_EQ(session.ownVideo(), media.video());
    ASSERT_FALSE(state->micOpens.empty());
    auto mic = std::make_shared<video::test::FakeAudioTrack>(media::AudioTrack::Settings{"mic-1", true, true});
    state->micOpens.back().done({mic, std::nullopt});
    EXPECT_EQ(session.ownAudio(), mic);

    // Straightening makes a new final track; the session follows it.
    const auto before = media.video();
    media.setCorners(video::Quad{QPointF(0.1, 0.1), QPointF(0.9, 0.15), QPointF(0.85, 0.9), QPointF(0.1, 0.85)});
    EXPECT_NE(media.video(), before);
    EXPECT_EQ(session.ownVideo(), media.video());

    session.close();
    media.setPrefs({{"micId", "mic-2"}});
    // Closing keeps the last microphone track rather than resetting it to null.
    EXPECT_EQ(session.ownAudio(), mic) << "a closed session follows nothing";
}
