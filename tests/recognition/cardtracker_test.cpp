/*
 * Pins down when the card tracker scans, what it writes to the game document and which statuses it
 * reports. Starting the tracker or moving the manual clock makes it call the rig's scan
 * dependency, which just queues the request. `answer()` then moves the clock on and hands a result
 * to the waiting callback, and the test reads the effects from the document or from the recorded
 * statuses. Since time moves only by hand, each test works in turns of start or advance, then
 * answer. The client status, video track and play areas are looked up at call time, so a test
 * changes them by plain assignment.
 */
#include "recognition/tracker/cardtracker.h"

#include "core/clock.h"
#include "core/json.h"
#include "game/gamedocument.h"
#include "game/inmemorymesh.h"
#include "media/videotrack.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace hl::recognition {
namespace {

using game::test::MeshHub;

// The id follows from the name, so `ref("Opt")` appears as `id-Opt` in the `scryfall` fields that
// the tests compare.
CardRef ref(const QString& name)
{
    return {"id-" + name, name, std::nullopt, "tst", "1"};
}

// The outline goes from the top left corner clockwise on screen, 0.1 wide and 0.14 high in
// fractions of the picture: `x` = 0.2 gives (0.2, 0.1), (0.3, 0.1), (0.3, 0.24), (0.2, 0.24). With
// `confident` false the card is a guess, not a name.
BoardEntry entry(int track, double x, const std::optional<CardRef>& card, bool confident = true)
{
    BoardEntry e;
    e.track = track;
    e.quad = {QPointF(x, 0.1), QPointF(x + 0.1, 0.1), QPointF(x + 0.1, 0.24), QPointF(x, 0.24)};
    e.card = card;
    e.confident = confident;
    return e;
}

// The tracker over a real game document, with a scripted recognition client: every scan waits
// in `asked` until the test answers it.
struct Rig {
    Rig()
    {
        doc.registerPlayer();
        CardTracker::Dependencies deps;
        // These lambdas hold a pointer to the rig, so a rig has to stay where it was built for as
        // long as the tracker lives.
        deps.status = [this] { return client; };
        deps.ensure = [this] { ++ensured; };
        deps.scan = [this](const std::shared_ptr<media::VideoTrack>& t, bool reset, const std::vector<PlayArea>& areas,
                           const std::optional<QStringList>& deck, std::function<void(CardTracker::ScanAnswer)> done) {
            EXPECT_EQ(t, video);
            asked.push_back({reset, areas, deck, std::move(done)});
        };
        deps.video = [this] { return video; };
        deps.areas = [this] { return areas; };
        deps.deck = [] { return std::optional<QStringList>(QStringList{"Opt"}); };
        // Answers before the call returns and gives the number of board cards as the total, so
        // `mana.total` tells a test how many cards were counted.
        deps.mana = [this](const QJsonArray& board, std::function<void(cards::ManaSummary)> done) {
            ++manaAsked;
            cards::ManaSummary mana;
            mana.total = int(board.size());
            done(mana);
        };
        tracker = std::make_unique<CardTracker>(std::move(deps), doc, clock);
        unsubscribe = tracker->statusChanged.on([this](const TrackerStatus& s) { statuses.push_back(jsonText(toJson(s))); });
    }

    // Answers the oldest waiting scan after `ms` of scanning.
    void answer(const CardTracker::ScanAnswer& result, qint64 ms = 100)
    {
        ASSERT_FALSE(asked.empty());
        // The clock moves while the scan is still in flight, so `ms` counts as part of the scan's
        // duration and shortens the wait before the next one.
        clock.advance(ms);
        // The request leaves the queue before its callback runs, because the callback may lead to
        // a new scan, and a push into `asked` could move the element being called.
        auto done = std::move(asked.front().done);
        asked.erase(asked.begin());
        done(result);
    }
    static ScanResult ok(std::vector<BoardEntry> board, std::vector<TrackEvent> events = {})
    {
        // The 42 is the scan time in milliseconds, which comes back as `"ms":42` in the watching
        // status.
        return {true, std::move(board), std::move(events), 42, {}};
    }
    [[nodiscard]] QJsonArray events() const
    {
        // The list may not exist before something has been logged; that counts as no events.
        // Entries of other kinds are left out, so the tests can rely on positions and counts.
        const auto* list = doc.document().findList("events");
        QJsonArray kinds;
        if (!list)
            return kinds;
        for (const QJsonValue& v : list->toJson()) {
            const QJsonObject e = v.toObject();
            if (e.value("k") == "play" || e.value("k") == "rename" || e.value("k") == "zone" || e.value("k") == "tap")
                kinds.append(e);
        }
        return kinds;
    }
    [[nodiscard]] QJsonObject board() const { return doc.getSnapshot()->boards.value("me").toObject(); }

    struct Ask {
        bool reset;
        std::vector<PlayArea> areas;
        std::optional<QStringList> deck;
        std::function<void(CardTracker::ScanAnswer)> done;
    };

    ManualClock clock{1'800'000'000'000};
    MeshHub hub;
    // A reference into `hub`, which therefore has to be declared first.
    game::test::InMemoryMesh& mesh = hub.add("me");
    game::GameDocument doc{mesh, "me", "Me", clock};
    RecognitionStatus client = RecognitionStatus::ready("CPU", "demo", 10, true);
    std::shared_ptr<media::VideoTrack> video = std::make_shared<media::VideoTrack>();
    std::vector<PlayArea> areas{{PlayArea::Mode::Graveyard, QRectF(0.8, 0, 0.2, 0.3)}};
    std::vector<Ask> asked;
    int ensured = 0;
    int manaAsked = 0;
    std::vector<QString> statuses;
    // Declared after the document, the clock and the members its callbacks read, so it is
    // destroyed before them.
    std::unique_ptr<CardTracker> tracker;
    Unsubscribe unsubscribe;
};

TEST(CardTracker, ScansAboutOnceASecondNeverTwoAtATime)
{
    Rig r;
    r.tracker->start();
    EXPECT_EQ(r.ensured, 1);
    ASSERT_EQ(r.asked.size(), 1u) << "the first tick runs at once";
    EXPECT_TRUE(r.asked[0].reset);
    EXPECT_EQ(r.asked[0].areas, r.areas);
    EXPECT_EQ(r.asked[0].deck, QStringList{"Opt"});
    // Five seconds would be room for several scans, but the first one has not been answered.
    r.clock.advance(5000);
    EXPECT_EQ(r.asked.size(), 1u) << "no second scan while one is in flight";

    // The scan has now taken 5300 ms, more than the whole second, so 1000 minus the duration would
    // be negative; the 200 ms is the shortest pause, counted from the answer.
    r.answer(Rig::ok({}), 300); // the step took 300 ms (plus the 5 s above): next in 200 ms
    r.clock.advance(199);
    EXPECT_TRUE(r.asked.empty());
    r.clock.advance(1);
    ASSERT_EQ(r.asked.size(), 1u);
    EXPECT_FALSE(r.asked[0].reset) << "same track: no reset";

    r.answer(Rig::ok({}), 300); // next in 1000 - 300 = 700 ms
    r.clock.advance(699);
    EXPECT_TRUE(r.asked.empty());
    r.clock.advance(1);
    ASSERT_EQ(r.asked.size(), 1u);

    // The new track arrives while a scan of the old one is in flight, so the reset can only show
    // in the following request.
    r.video = std::make_shared<media::VideoTrack>(); // camera switched: a new track
    r.answer(Rig::ok({}));
    r.clock.advance(1000);
    ASSERT_EQ(r.asked.size(), 1u);
    EXPECT_TRUE(r.asked[0].reset);
}

TEST(CardTracker, TheScansChangesGoIntoTheLogAndCommandersAreAdopted)
{
    Rig r;
    r.tracker->start();
    TrackEvent renamed{TrackEvent::Kind::Renamed, ref("Opt"), std::nullopt, Zone::Table};
    TrackEvent zoned{TrackEvent::Kind::Zoned, ref("Opt"), std::nullopt, Zone::Graveyard};
    // Nine changes go in and five log entries of the kinds kept by `events()` come out: play,
    // rename, two taps and a zone change. The four commander changes show up in the player's
    // commanders instead.
    r.answer(Rig::ok({}, {{TrackEvent::Kind::Played, std::nullopt, std::nullopt, Zone::Table}, renamed,
                          {TrackEvent::Kind::Tapped, ref("Opt"), std::nullopt, Zone::Table},
                          {TrackEvent::Kind::Untapped, ref("Opt"), std::nullopt, Zone::Table}, zoned,
                          {TrackEvent::Kind::Commander, ref("Atraxa"), std::nullopt, Zone::Command},
                          {TrackEvent::Kind::Commander, ref("Atraxa"), std::nullopt, Zone::Command},
                          {TrackEvent::Kind::Commander, ref("Thrasios"), std::nullopt, Zone::Command},
                          {TrackEvent::Kind::Commander, ref("Tymna"), std::nullopt, Zone::Command}}));
    const QJsonArray events = r.events();
    ASSERT_EQ(events.size(), 5);
    const auto pick = [](const QJsonObject& e, std::initializer_list<const char*> keys) {
        QJsonObject out;
        for (const char* k : keys)
            out.insert(k, e.value(k));
        // `QJsonObject` keeps its keys sorted, so the expected texts are alphabetical whatever
        // order the keys were asked in.
        return jsonText(out);
    };
    EXPECT_EQ(pick(events[0].toObject(), {"k", "name", "scryfall"}), R"({"k":"play","name":null,"scryfall":null})");
    EXPECT_EQ(pick(events[1].toObject(), {"k", "from", "name", "scryfall"}),
              R"({"from":null,"k":"rename","name":"Opt","scryfall":"id-Opt"})");
    EXPECT_EQ(events[2].toObject().value("k"), "tap");
    EXPECT_EQ(events[2].toObject().value("tapped"), true);
    EXPECT_EQ(events[3].toObject().value("tapped"), false);
    EXPECT_EQ(pick(events[4].toObject(), {"k", "zone", "name"}), R"({"k":"zone","name":"Opt","zone":"graveyard"})");
    EXPECT_EQ(r.doc.getSnapshot()->seated(u"me")->commanders, (QStringList{"Atraxa", "Thrasios"}))
        << "no repeats, at most two";
}

TEST(CardTracker, TheBoardIsWrittenOnlyWhenItChangesBeyondTheGridAndWithdrawnOnStop)
{
    Rig r;
    r.tracker->start();
    r.answer(Rig::ok({entry(1, 0.2, ref("Opt")), entry(2, 0.5, ref("Maybe"), false)}));
    const QJsonObject first = r.board();
    ASSERT_EQ(first.value("cards").toArray().size(), 2);
    // There is no `covered` or `zone` key here; they appear further down, once a card is covered
    // or in another zone.
    EXPECT_EQ(jsonText(first.value("cards")[0]),
              R"({"guess":null,"manual":false,"name":"Opt","quad":[[0.2,0.1],[0.3,0.1],[0.3,0.24],[0.2,0.24]],"scryfall":"id-Opt","tapped":false,"track":1})");
    EXPECT_EQ(first.value("cards")[1].toObject().value("guess"), "Maybe");
    // The key has to be there with a null value, since a missing key reads as undefined, which is
    // not equal to null.
    EXPECT_EQ(first.value("cards")[1].toObject().value("name"), QJsonValue::Null);
    EXPECT_EQ(first.value("mana").toObject().value("total"), 2);

    // Jitter below 1/250 of the picture: the same board, nothing written.
    r.clock.advance(1000);
    // The shift is 0.0013 against a grid step of 0.004: 0.2013 × 250 = 50.3 rounds to 50, the same
    // as 0.2 × 250. The clock has moved 1100 ms since the first board, so an unchanged `at` shows
    // that nothing was rewritten.
    r.answer(Rig::ok({entry(1, 0.2013, ref("Opt")), entry(2, 0.5, ref("Maybe"), false)}));
    EXPECT_EQ(r.board().value("at"), first.value("at"));
    // Tapped: a new board.
    r.clock.advance(1000);
    BoardEntry tapped = entry(1, 0.2, ref("Opt"));
    tapped.tapped = true;
    tapped.covered = true;
    tapped.zone = Zone::Exile;
    r.answer(Rig::ok({tapped}));
    const QJsonObject card = r.board().value("cards")[0].toObject();
    EXPECT_EQ(card.value("tapped"), true);
    EXPECT_EQ(card.value("covered"), true);
    EXPECT_EQ(card.value("zone"), "exile");

    // Lets the next scan go out first, so that `stop()` is called with one in flight.
    r.clock.advance(1000);
    r.tracker->stop();
    EXPECT_FALSE(r.doc.getSnapshot()->boards.contains("me"));
    ASSERT_EQ(r.asked.size(), 1u);
    r.answer(Rig::ok({entry(1, 0.2, ref("Opt"))}));
    EXPECT_FALSE(r.doc.getSnapshot()->boards.contains("me")) << "an answer after stop is dropped";
    r.clock.advance(5000);
    EXPECT_TRUE(r.asked.empty());
}

TEST(CardTracker, StatusFollowsTheClientAndTheScans)
{
    Rig r;
    r.client = RecognitionStatus::loading(0.5, "Downloading card index");
    r.tracker->start();
    EXPECT_TRUE(r.asked.empty()) << "nothing to scan until the models are ready";
    r.client = RecognitionStatus::ready("CPU", "demo", 10, false);
    r.clock.advance(1000);
    r.client = RecognitionStatus::unavailable("No recognition models have been published on the server yet.");
    r.clock.advance(1000);
    r.client = RecognitionStatus::ready("CPU", "demo", 10, true);
    r.clock.advance(1000);
    ScanResult refused;
    refused.reason = "Card tracking needs the card detector model, which the server doesn't have yet.";
    r.answer(refused);
    r.clock.advance(1000);
    BoardEntry lost = entry(3, 0.6, std::nullopt, false);
    lost.gaveUp = true;
    r.answer(Rig::ok({entry(1, 0.2, ref("Opt")), lost}));
    r.clock.advance(1000);
    // The same answer again leaves the status as it was, so the list below holds one watching
    // entry, not two.
    r.answer(Rig::ok({entry(1, 0.2, ref("Opt")), lost}));
    r.tracker->stop();
    // The `lost` card has no name and makes `unnamed` 1 of 2 cards. The client becoming ready adds
    // no entry of its own; the next one comes with the answer to the scan.
    EXPECT_EQ(r.statuses, (std::vector<QString>{
                              R"({"state":"starting"})",
                              R"({"reason":"Card tracking needs the card detector model, which the server doesn't have yet.","state":"unavailable"})",
                              R"({"reason":"No recognition models have been published on the server yet.","state":"unavailable"})",
                              R"({"reason":"Card tracking needs the card detector model, which the server doesn't have yet.","state":"unavailable"})",
                              R"({"cards":2,"ms":42,"state":"watching","unnamed":1})",
                              R"({"state":"off"})",
                          }));
}

} // namespace
} // namespace hl::recognition
