// The vision service between two real tables over our server on loopback, each with a worker the
// test drives: the own picture, a peer's picture with its progress, a peer that never answers, a
// camera that is off, edits; and the identify flow of the game screen keeping only the newest
// identification.
#include "recognition/fakeworker.h"

#include "net/meshtestsupport.h"
#include "net/nettestsupport.h"

#include "app/gamesession.h"
#include "core/channeltypes.h"
#include "core/identitystore.h"
#include "core/keyvaluestore.h"
#include "game/mesh.h"
#include "net/peermesh.h"
#include "recognition/identifyflow.h"
#include "recognition/peermessage.h"
#include "recognition/recognitionclient.h"
#include "recognition/visionservice.h"

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::recognition;
using test::FakeWorker;

namespace {

// One player's program: a table on the shared clock with a fake worker.
struct Player {
    // The member order is a lifetime rule: identities is built from local and window, and the
    // session from identities, so each must be declared after what it uses and is destroyed before
    // it.
    MemoryKeyValueStore local;
    MemoryKeyValueStore window;
    IdentityStore identities;
    // Held by the test and by the factory given to the session. The test reads what was posted to
    // the worker and answers through live without owning the worker itself.
    std::shared_ptr<FakeWorker::Shared> worker = std::make_shared<FakeWorker::Shared>();
    std::unique_ptr<app::GameSession> session;

    // The stores belong to this player alone, which keeps the two identities in one process apart.
    // The clock and the rtc factory are passed in, so both players share them and one advance()
    // moves time for both.
    Player(const QString& name, const QString& url, ManualClock& clock, std::shared_ptr<net::RtcFactory> rtc)
        : identities(local, window, clock)
    {
        app::GameSession::Parts parts{identities, clock};
        parts.rtc = std::move(rtc);
        parts.noIceServers = true;
        parts.recognitionWorker = FakeWorker::factory(worker);
        session = std::make_unique<app::GameSession>(app::JoinRequest{"ROOM7", name, url}, std::move(parts));
    }
    // Dereferences without a check, so the session must have a vision service at the time of the
    // call.
    VisionService& vision() const { return *session->vision(); }
    QString id() const { return session->peerId(); }
    // Tells this side's view only. The other end may see its channel open a little earlier or
    // later, so a test that sends both ways has to ask both players.
    bool channelOpenTo(const Player& other) const
    {
        for (const net::PeerSummary& peer : session->mesh()->list())
            if (peer.id == other.id() && peer.channelOpen)
                return true;
        return false;
    }
    // The worker's identify requests so far.
    std::vector<IdentifyMessage> identifies() const
    {
        // Other messages, such as edits, are skipped, so index 1 is the second identify request
        // whatever was posted between. The result holds copies, which stay valid when posted
        // grows.
        std::vector<IdentifyMessage> found;
        for (const ToWorker& m : worker->posted)
            if (const auto* identify = std::get_if<IdentifyMessage>(&m))
                found.push_back(*identify);
        return found;
    }
};

// The server and the clock come first so that they outlive the players, who use them until their
// sessions are gone.
struct Table {
    test::TestServer server;
    ManualClock clock{1'000'000};
    std::unique_ptr<Player> ann;
    std::unique_ptr<Player> bob;

    // ASSERT macros only return from this function, not from the test that called it. Callers
    // therefore wrap it in ASSERT_NO_FATAL_FAILURE, or they would go on with null players.
    void open()
    {
        // The server has to run before its url() is handed to the players.
        ASSERT_TRUE(server.start());
        const auto rtc = test::loopbackRtc();
        ann = std::make_unique<Player>("Ann", server.url(), clock, rtc);
        bob = std::make_unique<Player>("Bob", server.url(), clock, rtc);
        ASSERT_EQ(ann->session->open(), std::nullopt);
        ASSERT_EQ(bob->session->open(), std::nullopt);
        // The manual clock stands still during this wait, so connecting uses up none of the
        // timeouts tested later.
        ASSERT_TRUE(test::waitUntil([&] { return ann->channelOpenTo(*bob) && bob->channelOpenTo(*ann); }, 20000));
    }
};

// A mesh in memory: what arrives is given by hand, what is sent is kept.
class Wire final : public game::Mesh {
public:
    void send(const QString& peer, const QByteArray& bytes) override { sent.push_back({peer, bytes}); }
    void broadcast(const QByteArray&) override { }
    void ban(const QString&) override { }
    // 1 << 20 is 1,048,576 bytes, far more than the messages in these tests need.
    [[nodiscard]] qsizetype maxMessageBytes() const override { return 1 << 20; }
    std::vector<std::pair<QString, QByteArray>> sent;
};

// Records what one request reports. The callbacks capture this, so the object must stay where it
// is for as long as a callback can still run.
struct Asked {
    std::vector<RecognitionStatus> progress;
    std::vector<Outcome<IdentifyResult>> answers;
    VisionService::Progress onProgress()
    {
        return [this](const RecognitionStatus& s) { progress.push_back(s); };
    }
    Done<IdentifyResult> onDone()
    {
        return [this](const Outcome<IdentifyResult>& o) { answers.push_back(o); };
    }
};

} // namespace

TEST(VisionService, IdentifiesOnTheOwnPictureAndOnAPeersPictureWithItsProgress)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.open());
    Player& ann = *t.ann;
    Player& bob = *t.bob;
    // The two cameras get different frame sizes so that a request in a worker shows whose picture
    // it was cut from.
    bob.session->setOwnVideo(test::trackWithFrame({640, 360}));
    ann.session->setOwnVideo(test::trackWithFrame({320, 240}));

    // Ann's own picture: her client, with the progress starting at the current status.
    Asked own;
    // Corners are fractions of the picture. This outline spans 0.1 to 0.3 across and 0.1 to 0.4
    // down, and the point asked below, (0.2, 0.25), is its centre.
    const Quad drawn{QPointF(0.1, 0.1), QPointF(0.3, 0.1), QPointF(0.3, 0.4), QPointF(0.1, 0.4)};
    ann.vision().identify(ann.id(), QPointF(0.2, 0.25), own.onProgress(), drawn, own.onDone());
    // No wait is needed: a request on the own picture reaches the worker within the call to
    // identify(), without passing through the network.
    ASSERT_EQ(ann.identifies().size(), 1u);
    EXPECT_EQ(ann.identifies()[0].frame.size(), QSize(320, 240));
    EXPECT_EQ(ann.identifies()[0].quad, drawn);
    // The first entry is the status at the time of asking. The worker has reported nothing yet,
    // hence Idle; the ready status below makes it two.
    ASSERT_EQ(own.progress.size(), 1u);
    EXPECT_EQ(own.progress[0].state, RecognitionStatus::State::Idle);
    ann.worker->live->answer(StatusMessage{RecognitionStatus::ready("cpu", "demo-1", 20, true)});
    ann.worker->live->answer(ResultMessage{ann.identifies()[0].id, test::resultNamed("Sol Ring", "c1")});
    ASSERT_EQ(own.answers.size(), 1u);
    EXPECT_EQ(own.answers[0].value->candidates[0].card.name, "Sol Ring");
    EXPECT_EQ(own.progress.size(), 2u);
    ann.worker->live->answer(StatusMessage{RecognitionStatus::loading(0.1, "again")});
    EXPECT_EQ(own.progress.size(), 2u) << "progress ends with the answer";

    // Bob's picture: Bob's program identifies in a frame of its own camera and reports its
    // download on the way; the outline drawn by Ann is not sent.
    Asked asked;
    ann.vision().identify(bob.id(), QPointF(0.6, 0.4), asked.onProgress(), drawn, asked.onDone());
    // This request travels over the peer channel, so the test has to let events run until Bob's
    // worker has it.
    ASSERT_TRUE(test::waitUntil([&] { return bob.identifies().size() == 1; }));
    // A copy, because identifies() returns a temporary vector and a reference to its element would
    // dangle after this line.
    const IdentifyMessage request = bob.identifies()[0];
    EXPECT_EQ(request.frame.size(), QSize(640, 360)) << "the owner's own camera, not the picture Ann sees";
    EXPECT_EQ(request.point, QPointF(0.6, 0.4));
    EXPECT_FALSE(request.quad.has_value());
    bob.worker->live->answer(StatusMessage{RecognitionStatus::loading(0.42, "Downloading card index")});
    // Only the newest entry matters here, so the wait accepts two or more and the check looks at
    // the last one.
    ASSERT_TRUE(test::waitUntil([&] { return asked.progress.size() >= 2; }));
    EXPECT_EQ(asked.progress.back(), RecognitionStatus::loading(0.42, "Downloading card index"));
    bob.worker->live->answer(ResultMessage{request.id, test::resultNamed("Llanowar Elves", "c3", 0.8, false)});
    ASSERT_TRUE(test::waitUntil([&] { return !asked.answers.empty(); }));
    ASSERT_TRUE(asked.answers[0].ok());
    // Compares the whole result, not just the name, so a field lost while encoding or parsing the
    // peer message shows up if the comparison covers it.
    EXPECT_EQ(*asked.answers[0].value, test::resultNamed("Llanowar Elves", "c3", 0.8, false));
    // The answered request must be taken off the waiting list, or its timeout would still be
    // pending.
    EXPECT_EQ(ann.vision().waitingCount(), 0);

    // A failure on Bob's side comes back as its text.
    Asked failing;
    ann.vision().identify(bob.id(), QPointF(0.5, 0.5), failing.onProgress(), std::nullopt, failing.onDone());
    // Bob's list still holds the first request, so the new one is the second entry and its id is
    // read from index 1.
    ASSERT_TRUE(test::waitUntil([&] { return bob.identifies().size() == 2; }));
    bob.worker->live->answer(FailedMessage{bob.identifies()[1].id, "Card recognition isn't available."});
    ASSERT_TRUE(test::waitUntil([&] { return !failing.answers.empty(); }));
    EXPECT_EQ(failing.answers[0].error, "Card recognition isn't available.");
}

TEST(VisionService, APeerThatNeverAnswersFailsAfterTwoMinutesWhateverItsProgress)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.open());
    Player& ann = *t.ann;
    Player& bob = *t.bob;
    bob.session->setOwnVideo(test::trackWithFrame());
    Asked asked;
    ann.vision().identify(bob.id(), QPointF(0.5, 0.5), asked.onProgress(), std::nullopt, asked.onDone());
    // Bob must have the request before time moves; otherwise the test would not show that a
    // delivered request can time out.
    ASSERT_TRUE(test::waitUntil([&] { return bob.identifies().size() == 1; }));

    // Progress keeps coming, the answer never does: the wait is not extended.
    t.clock.advance(100000);
    bob.worker->live->answer(StatusMessage{RecognitionStatus::loading(0.9, "Downloading card index")});
    // The progress has to arrive at 100000 ms, before the clock moves on. If it came later, a wait
    // wrongly extended by progress would go unnoticed.
    ASSERT_TRUE(test::waitUntil([&] { return asked.progress.size() >= 2; }));
    // 100000 + 19999 = 119999 ms since the request, one short of the limit of 120000.
    t.clock.advance(19999);
    EXPECT_TRUE(asked.answers.empty());
    t.clock.advance(1);
    // Checked without waiting, since advancing the manual clock runs the timeout at once.
    ASSERT_EQ(asked.answers.size(), 1u);
    EXPECT_EQ(asked.answers[0].error, "No answer from that player's app.");

    // The late answer changes nothing.
    bob.worker->live->answer(ResultMessage{bob.identifies()[0].id, test::resultNamed("Sol Ring", "c1")});
    // Nothing observable marks an ignored message, so the test gives the late answer 300 ms of
    // real time to cross the channel before it counts again.
    QTest::qWait(300);
    EXPECT_EQ(asked.answers.size(), 1u);
}

TEST(VisionService, ACameraThatIsOffIsReportedToTheAsker)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.open());
    Player& ann = *t.ann;
    Player& bob = *t.bob;
    Asked asked;
    // Bob was never given a video track, so his side refuses the request and sends the reason
    // back.
    ann.vision().identify(bob.id(), QPointF(0.5, 0.5), asked.onProgress(), std::nullopt, asked.onDone());
    ASSERT_TRUE(test::waitUntil([&] { return !asked.answers.empty(); }));
    EXPECT_EQ(asked.answers[0].error, "Camera is off.");
    // The refusal comes before recognition: Bob's worker is not even asked.
    EXPECT_TRUE(bob.identifies().empty());

    Asked own;
    ann.vision().identify(ann.id(), QPointF(0.5, 0.5), own.onProgress(), std::nullopt, own.onDone());
    // For the own picture the same refusal is given within the call, so there is nothing to wait
    // for.
    ASSERT_EQ(own.answers.size(), 1u);
    EXPECT_EQ(own.answers[0].error, "Camera is off.");
}

TEST(VisionService, EditsReachTheOwnersTrackerAndTimeOutAsFalse)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.open());
    Player& ann = *t.ann;
    Player& bob = *t.bob;
    TrackingEdit edit;
    edit.kind = TrackingEdit::Kind::Remove;
    edit.track = 5;
    // Answers true only for track 5, so a true result also proves that the track number survived
    // the trip to Bob.
    bob.worker->onPost = [](FakeWorker& w, const ToWorker& m) {
        if (const auto* e = std::get_if<EditMessage>(&m))
            w.answer(EditResultMessage{e->id, e->edit.track == 5});
    };
    std::vector<bool> results;
    ann.vision().edit(bob.id(), edit, [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(test::waitUntil([&] { return !results.empty(); }));
    EXPECT_TRUE(results[0]);

    // Bob's tracker stops answering: false after 10000 ms.
    bob.worker->onPost = {};
    ann.vision().edit(bob.id(), edit, [&](bool ok) { results.push_back(ok); });
    // Without onPost the worker still records messages. The first edit stays in posted, so a count
    // of 2 means the second has reached Bob and is now unanswered.
    ASSERT_TRUE(test::waitUntil([&] {
        return std::any_of(bob.worker->posted.begin(), bob.worker->posted.end(),
                           [](const ToWorker& m) { return std::holds_alternative<EditMessage>(m); })
               && std::count_if(bob.worker->posted.begin(), bob.worker->posted.end(),
                                [](const ToWorker& m) { return std::holds_alternative<EditMessage>(m); })
                      == 2;
    }));
    // 9999 ms leaves the edit waiting, and one more makes the 10000. The count stays at 1 because
    // results still holds the answer to the first edit.
    t.clock.advance(9999);
    EXPECT_EQ(results.size(), 1u);
    t.clock.advance(1);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1]);
}

TEST(VisionService, LeavingFailsWaitingIdentificationsAndAnswersEditsFalse)
{
    Table t;
    ASSERT_NO_FATAL_FAILURE(t.open());
    Player& ann = *t.ann;
    Asked asked;
    ann.vision().identify(t.bob->id(), QPointF(0.5, 0.5), asked.onProgress(), std::nullopt, asked.onDone());
    std::vector<bool> edits;
    ann.vision().edit(t.bob->id(), {}, [&](bool ok) { edits.push_back(ok); });
    // Closed without letting events run after the requests. Bob has no camera either, so given
    // time his own refusal could arrive first and the error would be a different one.
    ann.session->close();
    ASSERT_EQ(asked.answers.size(), 1u);
    EXPECT_EQ(asked.answers[0].error, "left the table");
    EXPECT_EQ(edits, std::vector<bool>{false});
}

TEST(VisionService, MalformedAndStrayMessagesFromPeersAreIgnored)
{
    Wire wire;
    ManualClock clock;
    auto worker = std::make_shared<FakeWorker::Shared>();
    RecognitionClient client(QUrl("http://127.0.0.1:9/models/"), FakeWorker::factory(worker));
    // The own id is "me", so a request for "bob" goes out on the wire instead of to the local
    // worker.
    VisionService vision({wire, client, "me", [] { return test::trackWithFrame(); }, [] { return std::nullopt; }, clock});
    Asked asked;
    vision.identify("bob", QPointF(0.5, 0.5), asked.onProgress(), std::nullopt, asked.onDone());
    ASSERT_EQ(wire.sent.size(), 1u);
    // The first byte is the channel type, which the parser does not take; the message starts after
    // it.
    const auto request = parsePeerMessage(wire.sent[0].second.mid(1));
    ASSERT_TRUE(request.has_value());
    // Answers are matched by this id, so the forged ones below need the real id to get past that
    // check.
    const QString id = std::get<PeerIdentify>(*request).id;

    const QByteArray answer = encodePeerMessage(PeerIdentifyResult{id, test::resultNamed("Sol Ring", "c1")});
    // From the outside in: no bytes at all, a type byte with no body, a body that is not JSON, the
    // right id with an empty result, and a good answer under the wrong type byte.
    const QByteArray junk[] = {
        QByteArray(),
        QByteArray(1, channelTypeByte(ChannelType::Identify)),
        channelTypeByte(ChannelType::Identify) + QByteArray("{not json"),
        channelTypeByte(ChannelType::Identify) + QByteArray(R"({"t":"identify-result","id":")") + id.toUtf8()
            + R"(","result":{}})",
        channelTypeByte(ChannelType::PrivateCard) + answer.mid(1), // another type byte
    };
    // These come from the player who was asked, so only their content can be the reason for
    // ignoring them.
    for (const QByteArray& bytes : junk)
        wire.dataReceived.emit({"bob", bytes});
    wire.dataReceived.emit({"carol", answer}); // not the player asked
    EXPECT_TRUE(asked.answers.empty());
    EXPECT_EQ(wire.sent.size(), 1u) << "nothing answered";
    // The same bytes as carol's are accepted from bob. This shows that the sender was the reason
    // before, and that the junk did not end the waiting request.
    wire.dataReceived.emit({"bob", answer});
    ASSERT_EQ(asked.answers.size(), 1u);
    EXPECT_TRUE(asked.answers[0].ok());
}

TEST(IdentifyFlow, OnlyTheNewestIdentificationShowsItsProgressAndAnswer)
{
    Wire mesh;
    ManualClock clock;
    auto worker = std::make_shared<FakeWorker::Shared>();
    RecognitionClient client(QUrl("http://127.0.0.1:9/models/"), FakeWorker::factory(worker));
    VisionService vision({mesh, client, "me", [] { return test::trackWithFrame(); }, [] { return std::nullopt; }, clock});
    IdentifyFlow flow(vision);

    flow.start("me", "Me", true, QPointF(0.2, 0.2), std::nullopt);
    // Copied now, because the next start() replaces the state.
    const quint64 first = flow.state()->token;
    flow.start("me", "Me", true, QPointF(0.7, 0.6), std::nullopt);
    // Both requests are with the worker. Starting again does not take the first one back, so its
    // answer can still come and the flow has to tell them apart.
    ASSERT_EQ(test::identifyIds(*worker), (std::vector<int>{1, 2}));
    EXPECT_GT(flow.state()->token, first);
    ASSERT_TRUE(flow.mark().has_value());
    EXPECT_TRUE(flow.mark()->busy);
    EXPECT_EQ(flow.mark()->point, QPointF(0.7, 0.6));

    worker->live->answer(StatusMessage{RecognitionStatus::loading(0.3, "Downloading")});
    EXPECT_EQ(flow.state()->status, RecognitionStatus::loading(0.3, "Downloading"));
    // The newest is answered first on purpose: a flow that simply showed the latest arrival would
    // end up with "First".
    worker->live->answer(ResultMessage{2, test::resultNamed("Second", "c2")});
    worker->live->answer(ResultMessage{1, test::resultNamed("First", "c1")});
    ASSERT_TRUE(flow.state()->result.has_value());
    EXPECT_EQ(flow.state()->result->candidates[0].card.name, "Second");
    EXPECT_FALSE(flow.mark()->busy);
    // Once answered, the mark takes its outline from the result.
    EXPECT_EQ(flow.mark()->quad, test::resultNamed("Second", "c2").quad);

    // Closing drops whatever is still on its way.
    flow.start("me", "Me", true, QPointF(0.5, 0.5), std::nullopt);
    // The third request has id 3 and is still unanswered here; its failure must not bring back the
    // state or the mark.
    flow.close();
    worker->live->answer(FailedMessage{3, "late"});
    EXPECT_FALSE(flow.state().has_value());
    EXPECT_FALSE(flow.mark().has_value());
}
