/*
 * Drives TrackTable with made-up card outlines and a scripted recogniser, and compares the events
 * it drains with expected lines of text. Scene plays the worker: each scan moves the clock on by a
 * second, updates the table with quads and zones, answers the table's requests for identification
 * and then collects the events. The outcome depends on how many scans have passed, so the scan
 * counts in the tests are exact and changing one can move an event across a threshold. Corrections
 * by hand go straight to the table, and those tests drain it themselves.
 */
#include "recognition/worker/tracktable.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <functional>
#include <map>

namespace hl::recognition {
namespace {

// A card lying on the table, in pixels; angle turns it clockwise (90 = on its side).
struct Card {
    QPointF at;
    double angle = 0;
    double width = 63;
    double height = 88;
};

// Corners run clockwise starting from the card's own top left, so corner 0 turns with the card: at
// 90 degrees the offset (-31.5, -44) becomes (44, -31.5), on the right. The table can read the
// turn from this order.
Quad quadOf(const Card& card)
{
    const double a = card.angle * M_PI / 180;
    const auto corner = [&](double x, double y) {
        return card.at + QPointF(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a));
    };
    const double w = card.width / 2;
    const double h = card.height / 2;
    return {corner(-w, -h), corner(w, -h), corner(w, h), corner(-w, h)};
}

// The id defaults to the lower-cased name, so two refs made from the same name are the same card.
CardRef ref(const QString& name, const QString& id = {})
{
    return {id.isEmpty() ? name.toLower() : id, name, std::nullopt, "tst", "1"};
}

// Turns an event into one line for comparison, with "?" for a missing card. Only renames add the
// former name and only zone changes add the zone, so a commander event reads just "commander
// Atraxa".
QString describe(const TrackEvent& e)
{
    QString text = trackEventKindName(e.kind) + ' ' + (e.card ? e.card->name : QStringLiteral("?"));
    if (e.kind == TrackEvent::Kind::Renamed)
        text += QStringLiteral(" from ") + (e.from ? e.from->name : QStringLiteral("?"));
    if (e.kind == TrackEvent::Kind::Zoned)
        text += ' ' + zoneName(e.zone);
    return text;
}

// Drives the table as the worker does: one update a second, then up to 3 pending tracks and the
// one to verify are identified by `recognise`, which says what lies at a point.
struct Scene {
    TrackTable table;
    qint64 now = 0;
    // By default nothing is recognised, so cards get tracks but stay unnamed until a test sets
    // this or labels them.
    std::function<std::optional<Identity>(QPointF)> recognise = [](QPointF) { return std::nullopt; };
    std::vector<QString> log;

    void scan(const std::vector<Card>& cards, const std::vector<Zone>& zones = {})
    {
        now += 1000;
        std::vector<Quad> quads;
        for (const Card& c : cards)
            quads.push_back(quadOf(c));
        // Missing zones are filled up with Table, so tests that don't care about zones can leave
        // them out.
        std::vector<Zone> z = zones;
        z.resize(cards.size(), Zone::Table);
        table.update(quads, now, z);
        // The table can only be asked after update(), which matches this scan's quads to tracks
        // and decides which need a look.
        std::vector<TrackQuad> asks = table.pending(3);
        if (const auto verify = table.toVerify())
            asks.push_back(*verify);
        for (const TrackQuad& ask : asks) {
            const QPointF center = (ask.quad[0] + ask.quad[1] + ask.quad[2] + ask.quad[3]) / 4.0;
            if (const auto identity = recognise(center))
                table.identify(ask.track, *identity);
        }
        // Draining comes last so that events caused by update() and by identify() land in the log
        // of the same scan; the exact scan counts below rely on this.
        for (const TrackEvent& e : table.drain())
            log.push_back(describe(e));
    }
    void scans(int n, const std::vector<Card>& cards, const std::vector<Zone>& zones = {})
    {
        for (int i = 0; i < n; ++i)
            scan(cards, zones);
    }
    // Everything at x < split is `left`, the rest `right`.
    void knows(const CardRef& left, double split = 1e9, const std::optional<CardRef>& right = std::nullopt)
    {
        // Captures by value because the refs passed in are usually temporaries, while the function
        // is called in later scans.
        recognise = [=](QPointF p) -> std::optional<Identity> {
            if (p.x() < split)
                return Identity{left, 0.2, true};
            if (right)
                return Identity{*right, 0.2, true};
            return std::nullopt;
        };
    }
};

// The two cards lie 300 pixels apart and don't touch; a split at x = 350 tells them apart.
const Card kBolt{{200, 200}};
const Card kElf{{500, 200}};

TEST(TrackTable, CardsThereAtTheStartAreNamedButNeverPlayed)
{
    Scene s;
    s.knows(ref("Lightning Bolt"), 350, ref("Llanowar Elves"));
    s.scans(8, {kBolt, kElf});
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(s.log.empty()) << s.log.front().toStdString();
    const auto board = s.table.board();
    ASSERT_EQ(board.size(), 2u);
    EXPECT_TRUE(board[0].confident);
    EXPECT_EQ(board[0].card->name, "Lightning Bolt");
    EXPECT_EQ(board[1].card->name, "Llanowar Elves");
}

TEST(TrackTable, ACardPutDownIsPlayedAfterTwoStillScansAndTwoAgreeingVotes)
{
    Scene s;
    s.knows(ref("Lightning Bolt"));
    // Four scans of an empty table come first so that the card counts as put down during play;
    // lying there from the first scan it would be named without a play, as in the test above.
    s.scans(4, {});
    s.scan({kBolt}); // 1 hit
    s.scan({kBolt}); // 2 hits, 1 still: not asked yet
    EXPECT_TRUE(s.table.pending(3).empty());
    s.scan({kBolt}); // still 2: asked, 1 vote
    EXPECT_TRUE(s.log.empty());
    s.scan({kBolt}); // 2 votes: named and played
    EXPECT_EQ(s.log, std::vector<QString>{"played Lightning Bolt"});
    // Later checks that agree with the name must not log the play again.
    s.scans(12, {kBolt});
    EXPECT_EQ(s.log.size(), 1u);
}

TEST(TrackTable, AnUnnamedCardIsPlayedAsUnknownAfterTenAttemptsAndRenamedLater)
{
    Scene s;
    s.scans(4, {});
    // Answers with false as the last field use up attempts but don't name the card, however often
    // they agree.
    s.recognise = [](QPointF) { return Identity{ref("Maybe"), 0.01, false}; };
    s.scans(11, {kBolt}); // one attempt a scan from the 3rd scan on: 9 so far
    EXPECT_TRUE(s.log.empty());
    s.scan({kBolt});
    EXPECT_EQ(s.log, std::vector<QString>{"played ?"});
    s.knows(ref("Lightning Bolt"));
    // Two agreeing votes are enough to name it now, and since the play is already logged, the name
    // arrives as a rename.
    s.scans(2, {kBolt});
    EXPECT_EQ(s.log, (std::vector<QString>{"played ?", "renamed Lightning Bolt from ?"}));
    EXPECT_EQ(s.table.board()[0].card->name, "Lightning Bolt");
}

TEST(TrackTable, TappingNeedsTwoScansPastFiftyFiveAndUntappingTwoAtThirtyFiveOrLess)
{
    Scene s;
    s.knows(ref("Lightning Bolt"));
    s.scans(4, {});
    s.scans(4, {kBolt});
    ASSERT_EQ(s.log.size(), 1u);
    const auto at = [](double angle) { return Card{kBolt.at, angle}; };
    struct Step {
        double angle;
        const char* logged; // the newest line after the scan
    };
    // Between the two limits the state holds: 45 and 36 degrees don't untap a tapped card, and 50
    // doesn't tap an untapped one. A change needs two scans in a row, so the first 60, the 35 and
    // the first 90 change nothing yet.
    const std::vector<Step> steps{
        {60, "played Lightning Bolt"}, {60, "tapped Lightning Bolt"}, {45, "tapped Lightning Bolt"},
        {45, "tapped Lightning Bolt"}, {36, "tapped Lightning Bolt"}, {36, "tapped Lightning Bolt"},
        {35, "tapped Lightning Bolt"}, {30, "untapped Lightning Bolt"}, {50, "untapped Lightning Bolt"},
        {50, "untapped Lightning Bolt"}, {90, "untapped Lightning Bolt"}, {90, "tapped Lightning Bolt"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        s.scan({at(steps[i].angle)});
        EXPECT_EQ(s.log.back(), steps[i].logged) << "step " << i << " at " << steps[i].angle;
    }
    // The loop sees only the newest line, so a repeated "tapped" would slip past it; the count
    // allows just the play, two taps and one untap.
    EXPECT_EQ(s.log.size(), 4u);
}

TEST(TrackTable, ACardBackWithinFifteenSecondsIsNotPlayedAgain)
{
    // By the sum below, the three cases are named 5, 12 and 13 seconds after being remembered, all
    // under 15, so each expects a single play.
    for (const int awayScans : {8, 15, 16}) {
        Scene s;
        s.knows(ref("Lightning Bolt"));
        s.scans(4, {});
        s.scans(4, {kBolt});
        s.scans(awayScans, {}); // dropped after 7 scans unseen, remembered from then
        // A returning card needs four scans to be named, as a new one does; six leave room for a
        // second play to show up if there is one.
        s.scans(6, {kBolt});
        const std::size_t plays = std::count(s.log.begin(), s.log.end(), QString("played Lightning Bolt"));
        // Remembered at the 7th scan away; back after awayScans - 7 + 1 s, named 3 scans later.
        EXPECT_EQ(plays, awayScans - 7 + 4 >= 15 ? 2u : 1u) << awayScans << " scans away";
    }
}

TEST(TrackTable, ACardPickedUpAndPutDownElsewhereBeforeItsTrackIsDroppedIsMovedNotPlayedAgain)
{
    const Card elsewhere{{600, 450}};
    struct Case {
        Zone to;
        std::vector<QString> log;
    };
    // The move itself is silent on the table, while a different zone at the new spot is logged as
    // a zone change in place of a play.
    const std::vector<Case> cases = {
        {Zone::Table, {"played Lightning Bolt"}},
        {Zone::Graveyard, {"played Lightning Bolt", "zoned Lightning Bolt graveyard"}},
    };
    for (const Case& c : cases) {
        Scene s;
        s.knows(ref("Lightning Bolt"));
        s.scans(4, {});
        s.scans(4, {kBolt});
        s.scans(2, {}); // in the hand: unseen, its track kept
        s.scans(4, {elsewhere}, {c.to}); // named at the 4th scan, 6 scans after it was last seen
        EXPECT_EQ(s.log, c.log) << zoneName(c.to).toStdString();
        const auto board = s.table.board();
        // The new track takes over from the old one once it is named, which must happen before the
        // seventh unseen scan drops the old track.
        ASSERT_EQ(board.size(), 1u) << "the track where it lay is gone";
        EXPECT_EQ(board[0].card->name, "Lightning Bolt");
        EXPECT_EQ(board[0].zone, c.to);
    }

    // Back from the graveyard onto the table is played.
    Scene s;
    // First seen in the graveyard, the card logs a zone change and no play, so the later play is
    // its first.
    s.knows(ref("Lightning Bolt"));
    s.scans(4, {});
    s.scans(4, {kBolt}, {Zone::Graveyard});
    s.scans(2, {});
    s.scans(6, {elsewhere});
    EXPECT_EQ(s.log, (std::vector<QString>{"zoned Lightning Bolt graveyard", "played Lightning Bolt"}));

    // A second copy put down while the first lies in sight is a play of its own.
    Scene two;
    // The same name is not enough to call it a move: the first copy is still detected in every
    // scan, so its track cannot be the one that moved.
    two.knows(ref("Lightning Bolt"));
    two.scans(4, {});
    two.scans(4, {kBolt});
    two.scans(6, {kBolt, elsewhere});
    EXPECT_EQ(two.log, (std::vector<QString>{"played Lightning Bolt", "played Lightning Bolt"}));
    EXPECT_EQ(two.table.board().size(), 2u);
}

TEST(TrackTable, ZonesReportGraveyardExileAndCommander)
{
    Scene s;
    s.knows(ref("Lightning Bolt"));
    s.scans(4, {});
    s.scans(4, {kBolt});
    // One scan in a new zone is enough, unlike tapping. Entering the command zone is logged as
    // "commander", and coming back to the table counts as a play.
    s.scans(1, {kBolt}, {Zone::Graveyard});
    s.scans(1, {kBolt}, {Zone::Exile});
    s.scans(1, {kBolt}, {Zone::Command});
    s.scans(1, {kBolt}, {Zone::Table});
    EXPECT_EQ(s.log, (std::vector<QString>{"played Lightning Bolt", "zoned Lightning Bolt graveyard",
                                           "zoned Lightning Bolt exile", "commander Lightning Bolt",
                                           "played Lightning Bolt"}));
}

TEST(TrackTable, ACardFirstSeenInTheCommandZoneBecomesTheCommander)
{
    Scene s;
    s.knows(ref("Atraxa"));
    s.scans(4, {});
    s.scans(4, {kBolt}, {Zone::Command});
    EXPECT_EQ(s.log, std::vector<QString>{"commander Atraxa"});
}

TEST(TrackTable, AMisnamedUndisturbedCardIsCorrectedOnceAfterThreeDisagreeingChecks)
{
    Scene s;
    s.knows(ref("Lightning Bolt"));
    s.scans(4, {});
    s.scans(4, {kBolt});
    s.knows(ref("Chain Lightning"));
    // Even three checks spaced 8 scans apart would fit into 40 scans, so the correction has time
    // to happen.
    s.scans(40, {kBolt}); // re-checked every 8 scans, then every scan while in doubt
    EXPECT_EQ(s.log, (std::vector<QString>{"played Lightning Bolt", "renamed Chain Lightning from Lightning Bolt"}));
    s.knows(ref("Fireblast"));
    s.scans(40, {kBolt});
    EXPECT_EQ(s.log.size(), 2u) << "a track is corrected at most once";
}

TEST(TrackTable, ACardDroppedOnAnotherIsPlayedAndTheOldOneLiesUnderneathUntilUncovered)
{
    Scene s;
    s.knows(ref("Grizzly Bears"));
    s.scans(4, {});
    s.scans(4, {kBolt});
    ASSERT_EQ(s.log, std::vector<QString>{"played Grizzly Bears"});
    // A new card lands a little off the old one's centre: a jump, and a new picture.
    const Card top{kBolt.at + QPointF(14, 6)};
    // The recogniser answers by position only, so the test has to switch its answer when another
    // card covers the spot.
    s.knows(ref("Giant Growth"));
    s.scans(3, {top});
    EXPECT_EQ(s.log, (std::vector<QString>{"played Grizzly Bears", "played Giant Growth"}));
    auto board = s.table.board();
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0].card->name, "Giant Growth");
    EXPECT_EQ(board[1].card->name, "Grizzly Bears");
    // The old card stays on the board, listed after the one on top and marked covered, so it can
    // be restored without a new play.
    EXPECT_TRUE(board[1].covered);

    // The top card is lifted away: the bears lie open again, nothing new is played.
    s.knows(ref("Grizzly Bears"));
    s.scans(12, {kBolt});
    board = s.table.board();
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].card->name, "Grizzly Bears");
    EXPECT_FALSE(board[0].covered);
    EXPECT_EQ(s.log.size(), 2u);
}

TEST(TrackTable, StoppingTrackingIgnoresTheSpotUntilItStaysQuietForMoreThanTenScans)
{
    Scene s;
    s.knows(ref("Lightning Bolt"));
    s.scans(4, {kBolt});
    const int track = s.table.board().at(0).track;
    EXPECT_TRUE(s.table.remove(track));
    // The first call has already taken the track away, so its number no longer matches anything.
    EXPECT_FALSE(s.table.remove(track));
    s.scans(5, {kBolt});
    EXPECT_TRUE(s.table.board().empty());
    // Eleven quiet scans are the first count above ten; the spot then accepts cards again. Two
    // detections put a card on the board, though naming takes longer.
    s.scans(11, {});
    s.scans(2, {kBolt});
    EXPECT_EQ(s.table.board().size(), 1u);
}

TEST(TrackTable, CorrectionsFindTheCardUnderThePointOrAnswerFalse)
{
    Scene s;
    EXPECT_FALSE(s.table.label(kBolt.at, ref("Lightning Bolt")));
    EXPECT_FALSE(s.table.at(kBolt.at));
    EXPECT_FALSE(s.table.setTapped(1, true));

    // The recogniser still answers nothing here, so the card has a track but no name until it is
    // labelled by hand.
    s.scans(4, {kBolt});
    ASSERT_TRUE(s.table.label(kBolt.at, ref("Lightning Bolt")));
    EXPECT_EQ(s.table.at(kBolt.at)->card->name, "Lightning Bolt");
    EXPECT_TRUE(s.table.drain().empty()) << "a card there from the start is renamed silently";

    // A card added by hand is logged as played at once, with no scans or votes, and tapping it by
    // hand skips the two-scan rule as well.
    const int added = s.table.add(quadOf(kElf), ref("Llanowar Elves"));
    auto events = s.table.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(describe(events[0]), "played Llanowar Elves");
    EXPECT_TRUE(s.table.setTapped(added, true));
    events = s.table.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(describe(events[0]), "tapped Llanowar Elves");
    // Twenty scans are well past the seven after which an unseen detected card is dropped.
    s.scans(20, {kBolt}); // a hand-placed card stays though nothing is detected there
    EXPECT_EQ(s.table.board().size(), 2u);
    EXPECT_TRUE(s.table.board()[1].manual);
}

TEST(TrackTable, AResetForgetsTracksButKeepsCountingTrackNumbers)
{
    Scene s;
    s.scans(3, {kBolt});
    const int before = s.table.board().at(0).track;
    s.table.reset();
    EXPECT_TRUE(s.table.board().empty());
    s.scans(3, {kBolt});
    // Numbers go on rising over a reset, so one kept from before cannot point at a new card.
    EXPECT_GT(s.table.board().at(0).track, before);
}

TEST(TrackTable, DetectionsOfTheWrongShapeAreNotTracked)
{
    Scene s;
    // Width over height is 1.0, about 0.45 and 0.55 for the three; a real card's 63 x 88 gives
    // about 0.72. Only the last is kept, and its left edge lies at 500 - 48.4 / 2 = 475.8.
    s.scans(3, {Card{{100, 100}, 0, 88, 88}, Card{{300, 100}, 0, 40, 88}, Card{{500, 100}, 0, 48.4, 88}});
    const auto board = s.table.board();
    ASSERT_EQ(board.size(), 1u) << "square and long thin shapes are not cards; 0.55 is";
    EXPECT_NEAR(board[0].quad[0].x(), 500 - 24.2, 1e-9);
}

TEST(TrackTable, RefocusDropsCardsInIgnoredZonesAndTreatsNewOnesAsAlreadyThere)
{
    Scene s;
    s.knows(ref("Lightning Bolt"), 350, ref("Llanowar Elves"));
    s.scans(4, {});
    s.scans(4, {kBolt});
    s.table.refocus([](QPointF p) { return p.x() > 350 ? Zone::Ignored : Zone::Table; });
    // The scene passes Zone::Table for both cards whatever the refocus function answers, so the
    // elves reach the table as an ordinary detection and only the fresh start keeps them from
    // being played.
    s.scans(4, {kBolt, kElf});
    EXPECT_EQ(s.log, std::vector<QString>{"played Lightning Bolt"}) << "the elves came with the new areas";
    // This time the elves lie at x = 500, inside the ignored part, so refocusing drops them and
    // leaves the bolt.
    s.table.refocus([](QPointF p) { return p.x() > 350 ? Zone::Ignored : Zone::Table; });
    EXPECT_EQ(s.table.board().size(), 1u);
}

TEST(TrackTable, ZoneOfAPointFollowsTheAreasFromTheLast)
{
    using M = PlayArea::Mode;
    const auto area = [](M mode, double x0, double y0, double x1, double y1) {
        return PlayArea{mode, QRectF(QPointF(x0, y0), QPointF(x1, y1))};
    };
    struct Case {
        std::vector<PlayArea> areas;
        QPointF point;
        Zone zone;
    };
    // With no areas every point is Table; once there is an Include, points outside it are Ignored
    // unless a zone holds them. Where Graveyard and Exile overlap, the later one in the list wins.
    // A later Exclude does not hide a command zone, and a later Include does not bring back an
    // excluded spot.
    const std::vector<Case> cases{
        {{}, {0.5, 0.5}, Zone::Table},
        {{area(M::Include, 0, 0, 0.5, 0.5)}, {0.7, 0.7}, Zone::Ignored},
        {{area(M::Include, 0, 0, 0.5, 0.5)}, {0.5, 0.5}, Zone::Table}, // edges count
        {{area(M::Graveyard, 0.6, 0.6, 0.9, 0.9), area(M::Include, 0, 0, 0.5, 0.5)}, {0.7, 0.7}, Zone::Graveyard},
        {{area(M::Graveyard, 0, 0, 1, 1), area(M::Exile, 0, 0, 0.5, 0.5)}, {0.2, 0.2}, Zone::Exile},
        {{area(M::Exile, 0, 0, 0.5, 0.5), area(M::Graveyard, 0, 0, 1, 1)}, {0.2, 0.2}, Zone::Graveyard},
        {{area(M::Command, 0, 0, 0.5, 0.5), area(M::Exclude, 0, 0, 1, 1)}, {0.2, 0.2}, Zone::Command},
        {{area(M::Library, 0, 0, 0.5, 0.5)}, {0.2, 0.2}, Zone::Ignored},
        {{area(M::Exclude, 0, 0, 0.5, 0.5), area(M::Include, 0, 0, 1, 1)}, {0.2, 0.2}, Zone::Ignored},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(zoneOfPoint(cases[i].point, cases[i].areas), cases[i].zone) << "case " << i;
}

} // namespace
} // namespace hl::recognition
