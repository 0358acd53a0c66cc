/*
 * Feeds small hand-built event lists and player records to the game fold and compares the state it
 * returns with expected values: lives, counters, seats, removal votes, log lines and JSON. Most
 * tests fill an Events list, whose ids run "e1", "e2" and on, fold it once from scratch and read
 * seats through small helpers. Groups that differ only in their data are parameterized, with a
 * case name used as the test name. Later tests check helpers for counter texts, hit testing and
 * card placement, then event parsing and the event list. The last ones drive a GameFolder step by
 * step and hold it to one rule: folding appended events on top must give the same JSON as folding
 * everything again.
 */
#include "game/fold.h"

#include "game/eventbuilder.h"

#include <QJsonDocument>

#include <functional>

#include <gtest/gtest.h>

using namespace hl::game;
using hl::game::test::Events;
using hl::game::test::fold;
using hl::game::test::players;
using hl::game::test::threePlayers;

namespace {

// Returns a reference so that callers can write seat(state, "b").life. A missing seat is reported
// as a failure, then answered with a default player that lives as long as the program, so nothing
// dereferences null and the test goes on. Bind the result only while the state is alive.
const PlayerState& seat(const GameState& state, const char* id)
{
    const PlayerState* p = state.seated(QString::fromLatin1(id));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_NE(p, nullptr) << id;
    static const PlayerState none;
    return p ? *p : none;
}

// Keeps the order of state.players, so comparing the result checks the seating as well as who is
// seated.
QStringList seatIds(const GameState& state)
{
    QStringList ids;
    for (const PlayerState& p : state.players)
        ids << p.id;
    return ids;
}

// Fields of a life or poison event: p is the target player and d the signed change, so life("b",
// -5) takes five from Bob.
QJsonObject life(const char* p, double d) { return {{"p", p}, {"d", d}}; }

} // namespace

TEST(Fold, EmptyDocumentGivesTheStartingState)
{
    const GameState state = foldGame({}, {}, {}, {}, {});
    EXPECT_TRUE(state.players.isEmpty());
    EXPECT_EQ(state.startingLife, 40);
    EXPECT_EQ(state.turn, TurnState{});
    EXPECT_FALSE(state.monarch || state.initiative || state.day);
    EXPECT_TRUE(state.log.isEmpty());
    EXPECT_TRUE(state.kicked.isEmpty());
    EXPECT_TRUE(state.names.isEmpty());
    EXPECT_TRUE(state.kicks.isEmpty());
    const QJsonObject json = state.toJson();
    // No turn yet is written as an explicit null player with number 0, not as an absent key.
    EXPECT_EQ(json.value("turn").toObject(),
              (QJsonObject{{"player", QJsonValue::Null}, {"number", 0}}));
    // QJsonObject returns its keys sorted, so this list must stay alphabetical. It is compared
    // whole: a key added to or dropped from the JSON has to be changed here too.
    EXPECT_EQ(json.keys(),
              (QStringList{"boards", "cardCounters", "day", "initiative", "kicked", "kicks", "log",
                           "monarch", "names", "players", "startingLife", "turn", "virtualCards"}));
}

// Counters, boards and virtual cards do not come from events. The fold has to hand over the values
// it was given, including fields it has no use for, so each is compared as a whole.
TEST(Fold, MapsPassThroughUnchanged)
{
    const QJsonArray counters{QJsonObject{{"id", "c1"}, {"value", 3}}};
    const QJsonArray virtualCards{QJsonObject{{"id", "v1"}, {"count", 2}}};
    const QJsonObject boards{{"a", QJsonObject{{"cards", QJsonArray{}}, {"at", 5}}}};
    const GameState state = foldGame({}, threePlayers(), counters, boards, virtualCards);
    EXPECT_EQ(state.cardCounters, counters);
    EXPECT_EQ(state.virtualCards, virtualCards);
    EXPECT_EQ(state.boards, boards);
}

// Events 1 to 5 set values that a new game must clear. The two votes against Cat, enough among
// three players, and the seat order come before the reset as well but must survive it.
TEST(Fold, ResetStartsANewGameButKeepsRemovalsAndSeats)
{
    Events ev;
    ev.add("a", 1, "life", life("b", -5));
    ev.add("a", 2, "turn", {{"p", "a"}, {"n", 3}});
    ev.add("a", 3, "monarch", {{"p", "a"}});
    ev.add("a", 4, "initiative", {{"p", "b"}});
    ev.add("a", 5, "day", {{"v", "night"}});
    ev.add("a", 6, "kick", {{"p", "c"}});
    ev.add("b", 7, "kick", {{"p", "c"}});
    ev.add("a", 8, "seats", {{"order", QJsonArray{"b", "a"}}});
    // The new game starts at 20 life instead of the default 40, which lets the checks tell a
    // restart from an untouched player.
    const QString reset = ev.add("b", 9, "reset", {{"life", 20}});
    ev.add("a", 10, "poison", life("b", 2));

    const GameState state = fold(ev, threePlayers());
    EXPECT_EQ(state.startingLife, 20);
    EXPECT_EQ(seatIds(state), (QStringList{"b", "a"}));
    EXPECT_EQ(seat(state, "a").life, 20);
    EXPECT_EQ(seat(state, "b").life, 20);
    // Poison given after the reset counts as usual, which shows that folding goes on from the new
    // start.
    EXPECT_EQ(seat(state, "b").poison, 2);
    EXPECT_EQ(state.turn, TurnState{});
    EXPECT_FALSE(state.monarch || state.initiative || state.day);
    EXPECT_EQ(state.kicked, QStringList{"c"});
    // Only the reset and the poison have a line; the eight events before the reset leave none.
    ASSERT_EQ(state.log.size(), 2);
    EXPECT_EQ(state.log[0].id(), reset);
    EXPECT_FALSE(isDeletableLine(state.log[0]));
}

// A retracted reset loses its log line but still divides the games. Ann's -3 from before it stays
// out and her -1 after it counts, giving 30 - 1 = 29. Had the reset been undone, she would stand
// at 40 - 3 - 1 = 36.
TEST(Fold, RetractionNeverMovesTheResetPoint)
{
    Events ev;
    ev.add("a", 1, "life", life("a", -3));
    const QString reset = ev.add("a", 2, "reset", {{"life", 30}});
    ev.add("a", 3, "life", life("a", -1));
    ev.retract("a", 4, reset);
    const GameState state = fold(ev, threePlayers());
    EXPECT_EQ(state.startingLife, 30);
    EXPECT_EQ(seat(state, "a").life, 29);
    ASSERT_EQ(state.log.size(), 1); // the reset's own line is gone
    EXPECT_EQ(state.log[0].event->kind, EventKind::Life);
}

// Counter merging: the window, the author, the matching fields and the sliding window.
struct MergeCase {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique within the suite.
    const char* name;
    std::vector<std::tuple<const char*, double, const char*, QJsonObject>>
        events;                                // by, t, k, fields
    std::vector<std::optional<double>> totals; // per line: its total (empty = no total)
};

class CounterMerge : public testing::TestWithParam<MergeCase> {};

// Each expected total stands for one log line, so the length of the list checks how many lines
// were merged and its values check what they add up to.
TEST_P(CounterMerge, Lines)
{
    Events ev;
    for (const auto& [by, t, k, fields] : GetParam().events)
        ev.add(by, t, k, fields);
    const GameState state = fold(ev, threePlayers());
    // ASSERT stops here on a wrong line count; the loop below would otherwise index past the end
    // of the log.
    ASSERT_EQ(std::size_t(state.log.size()), GetParam().totals.size());
    for (std::size_t i = 0; i < GetParam().totals.size(); ++i)
        EXPECT_EQ(state.log[qsizetype(i)].total, GetParam().totals[i]) << "line " << i;
}

// Two changes share a line when author, kind, target and slot or key agree, no other line lies
// between, and they are less than 4000 apart: a gap of 3999 gives one line with -1 - 2 = -3, a gap
// of 4000 gives two. The gap is measured from the latest merged event, so 0, 3000 and 6000 form
// one line of 3 although its ends are 6000 apart. A line that adds up to 0 stays in the log, and a
// line from a single event has no total.
INSTANTIATE_TEST_SUITE_P(
    Fold, CounterMerge,
    testing::Values(MergeCase{"within3999",
                              {{"a", 0, "life", life("b", -1)}, {"a", 3999, "life", life("b", -2)}},
                              {-3}},
                    MergeCase{"apart4000",
                              {{"a", 0, "life", life("b", -1)}, {"a", 4000, "life", life("b", -2)}},
                              {{}, {}}},
                    MergeCase{"otherAuthorBetween",
                              {{"a", 0, "life", life("b", -1)},
                               {"c", 1, "life", life("b", -1)},
                               {"a", 2, "life", life("b", -1)}},
                              {{}, {}, {}}},
                    MergeCase{"plusMinusIsZero",
                              {{"a", 0, "life", life("b", 1)}, {"a", 1, "life", life("b", -1)}},
                              {0}},
                    MergeCase{"slidingWindow",
                              {{"a", 0, "life", life("b", 1)},
                               {"a", 3000, "life", life("b", 1)},
                               {"a", 6000, "life", life("b", 1)}},
                              {3}},
                    MergeCase{"otherTarget",
                              {{"a", 0, "life", life("b", 1)}, {"a", 1, "life", life("c", 1)}},
                              {{}, {}}},
                    MergeCase{"otherKind",
                              {{"a", 0, "life", life("b", 1)}, {"a", 1, "poison", life("b", 1)}},
                              {{}, {}}},
                    MergeCase{"cmdrSameSlot",
                              {{"a", 0, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 0}, {"d", 2}}},
                               {"a", 1, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 0}, {"d", 3}}}},
                              {5}},
                    MergeCase{"cmdrOtherSlot",
                              {{"a", 0, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 0}, {"d", 2}}},
                               {"a", 1, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 1}, {"d", 3}}}},
                              {{}, {}}},
                    MergeCase{"cmdrOtherSource",
                              {{"a", 0, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 0}, {"d", 2}}},
                               {"a", 1, "cmdr", {{"p", "b"}, {"s", "a"}, {"i", 0}, {"d", 3}}}},
                              {{}, {}}},
                    MergeCase{"taxOtherSlot",
                              {{"a", 0, "tax", {{"p", "b"}, {"i", 0}, {"d", 1}}},
                               {"a", 1, "tax", {{"p", "b"}, {"i", 1}, {"d", 1}}}},
                              {{}, {}}},
                    MergeCase{"ctrSameKey",
                              {{"a", 0, "ctr", {{"p", "b"}, {"key", "rad"}, {"d", 1}}},
                               {"a", 1, "ctr", {{"p", "b"}, {"key", "rad"}, {"d", 4}}}},
                              {5}},
                    MergeCase{"ctrOtherKey",
                              {{"a", 0, "ctr", {{"p", "b"}, {"key", "rad"}, {"d", 1}}},
                               {"a", 1, "ctr", {{"p", "b"}, {"key", "energy"}, {"d", 4}}}},
                              {{}, {}}},
                    MergeCase{"dNotANumberNeverMerges",
                              {{"a", 0, "life", life("b", 1)},
                               {"a", 1, "life", {{"p", "b"}, {"d", "2"}}}},
                              {{}, {}}},
                    MergeCase{"unrelatedLineBetween",
                              {{"a", 0, "life", life("b", 1)},
                               {"a", 1, "roll", {{"sides", 6}, {"result", 3}}},
                               {"a", 2, "life", life("b", 1)}},
                              {{}, {}, {}}}),
    [](const auto& info) { return info.param.name; });

// The gaps are 1900 and 3000, so all three events merge. The line keeps the id of its first event,
// which stays the same as the line grows, but takes the time of its last. ids() lists the events
// in order.
TEST(Fold, MergedLineListsEveryIdAndTakesTheLastTime)
{
    Events ev;
    const QString first = ev.add("a", 100, "life", life("b", -1));
    const QString second = ev.add("a", 2000, "life", life("b", -1));
    const QString third = ev.add("a", 5000, "life", life("b", -1));
    const GameState state = fold(ev, threePlayers());
    ASSERT_EQ(state.log.size(), 1);
    const LogEntry& line = state.log[0];
    EXPECT_EQ(line.id(), first);
    EXPECT_EQ(line.t, 5000);
    EXPECT_EQ(line.by(), "a");
    EXPECT_EQ(line.ids(), (QStringList{first, second, third}));
    EXPECT_EQ(line.total, -3);
    EXPECT_EQ(seat(state, "b").life, 37);
}

// The slot goes to 5 and life to 35. The -8 can lower the slot only to 0, an actual change of -5,
// so life rises by 5 back to 40. Using the requested 8 would leave Bob at 43.
TEST(Fold, CommanderDamageMovesLifeByTheSlotsActualChange)
{
    Events ev;
    ev.add("a", 0, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 0}, {"d", 5}});
    ev.add("a", 1, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 0}, {"d", -8}});
    const GameState state = fold(ev, threePlayers());
    const PlayerState& bob = seat(state, "b");
    ASSERT_NE(bob.cmdrFrom("c"), nullptr);
    EXPECT_EQ(*bob.cmdrFrom("c"), (std::array<double, 2>{0, 0}));
    EXPECT_EQ(bob.life, 40);
    // A source that never dealt commander damage has no entry at all, unlike Cat, whose entry
    // remains with two zeros.
    EXPECT_EQ(bob.cmdrFrom("a"), nullptr);
}

struct LossCase {
    const char* name;
    std::vector<std::pair<const char*, QJsonObject>> events; // kind, fields (all on Bob)
    // The expected outcome for Bob alone; Ann is expected to stay in the game in each case.
    bool lost;
};

class Loss : public testing::TestWithParam<LossCase> {};

TEST_P(Loss, Rule)
{
    Events ev;
    double t = 0;
    // Steps of 10000 are well beyond the merge window, so each event keeps its own line.
    for (const auto& [k, fields] : GetParam().events)
        ev.add("a", t += 10000, k, fields); // never merged, never relevant
    const GameState state = fold(ev, threePlayers());
    EXPECT_EQ(seat(state, "b").lost, GetParam().lost);
    // Guards against a loss being charged to the author of the events or to the source of the
    // damage.
    EXPECT_FALSE(seat(state, "a").lost);
}

// Commander damage to Bob: s is the player it comes from, i the slot (0 or 1) and d the signed
// change.
QJsonObject cmdr(const char* s, int i, double d)
{
    return {{"p", "b"}, {"s", s}, {"i", i}, {"d", d}};
}

// The cases sit on both sides of each limit: life 0, poison 10 and 21 commander damage. The added
// life keeps the rules apart: with 21 damage Bob has 40 - 21 + 30 = 49 life, so only the commander
// rule can make him lose. Two slots of 20 add up to 40 damage but neither reaches 21, so slots and
// sources are not summed. Those cases also pass through 0 life before the +40, so a loss is judged
// on the final values.
INSTANTIATE_TEST_SUITE_P(
    Fold, Loss,
    testing::Values(
        LossCase{"lifeAboveZero", {{"life", life("b", -39)}}, false},
        LossCase{"lifeZero", {{"life", life("b", -40)}}, true},
        LossCase{"lifeBelowZero", {{"life", life("b", -45)}}, true},
        LossCase{"poison9", {{"poison", life("b", 9)}}, false},
        LossCase{"poison10", {{"poison", life("b", 10)}}, true},
        LossCase{"commander21", {{"cmdr", cmdr("c", 0, 21)}, {"life", life("b", 30)}}, true},
        LossCase{"partner21", {{"cmdr", cmdr("c", 1, 21)}, {"life", life("b", 30)}}, true},
        LossCase{"twentyFromTwoSources",
                 {{"cmdr", cmdr("c", 0, 20)}, {"cmdr", cmdr("a", 0, 20)}, {"life", life("b", 40)}},
                 false},
        LossCase{"twentyFromBothSlots",
                 {{"cmdr", cmdr("c", 0, 20)}, {"cmdr", cmdr("c", 1, 20)}, {"life", life("b", 40)}},
                 false}),
    [](const auto& info) { return info.param.name; });

// Floors apply at each event, not to the final sum. Tax slot 1 goes 2, then 0 after the -5, while
// slot 0 keeps its own 3. Energy ends at 4 - 1 = 3 and experience stays at 0. Life alone goes
// below zero: 40 - 50 = -10.
TEST(Fold, CountersFloorAtZeroButLifeDoesNot)
{
    Events ev;
    ev.add("a", 0, "poison", life("b", -3));
    ev.add("a", 10000, "tax", {{"p", "b"}, {"i", 1}, {"d", 2}});
    ev.add("a", 20000, "tax", {{"p", "b"}, {"i", 1}, {"d", -5}});
    ev.add("a", 30000, "tax", {{"p", "b"}, {"i", 0}, {"d", 3}});
    ev.add("a", 40000, "ctr", {{"p", "b"}, {"key", "energy"}, {"d", 4}});
    ev.add("a", 50000, "ctr", {{"p", "b"}, {"key", "energy"}, {"d", -1}});
    ev.add("a", 60000, "ctr", {{"p", "b"}, {"key", "experience"}, {"d", -1}});
    ev.add("a", 70000, "life", life("b", -50));
    const GameState state = fold(ev, threePlayers());
    const PlayerState& bob = seat(state, "b");
    EXPECT_EQ(bob.poison, 0);
    EXPECT_EQ(bob.tax, (std::array<double, 2>{3, 0}));
    EXPECT_EQ(bob.counters, (std::array<double, 3>{3, 0, 0}));
    EXPECT_EQ(bob.life, -10);
}

// Turn and monarch may name an id without a player record, here "zz"; the value is kept as given.
// A null player takes the monarch away again, which shows as an empty optional.
TEST(Fold, GameWideFieldsFollowTheLastEventEvenForUnseatedPlayers)
{
    Events ev;
    ev.add("a", 0, "turn", {{"p", "a"}, {"n", 1}});
    ev.add("a", 1, "turn", {{"p", "zz"}, {"n", 2}});
    ev.add("a", 2, "monarch", {{"p", "zz"}});
    ev.add("a", 3, "monarch", {{"p", QJsonValue::Null}});
    ev.add("a", 4, "initiative", {{"p", "b"}});
    ev.add("a", 5, "day", {{"v", "day"}});
    ev.add("a", 6, "life", life("zz", -5)); // unregistered target: no effect, but a line
    const GameState state = fold(ev, threePlayers());
    EXPECT_EQ(state.turn, (TurnState{QString("zz"), 2}));
    EXPECT_EQ(state.monarch, std::nullopt);
    EXPECT_EQ(state.initiative, QString("b"));
    EXPECT_EQ(state.day, QString("day"));
    // All seven events have a line, including the ones whose value was later replaced.
    EXPECT_EQ(state.log.size(), 7);
}

// Removal votes.

TEST(FoldVotes, TwoSeatedPlayersOneVoteRemoves)
{
    Events ev;
    ev.add("a", 0, "kick", {{"p", "b"}});
    const GameState state = fold(ev, players({{"a", "Ann", 1}, {"b", "Bob", 2}}));
    EXPECT_EQ(state.kicked, QStringList{"b"});
    EXPECT_EQ(seatIds(state), QStringList{"a"});
    // Names are kept for removed players too, although Bob no longer has a seat.
    EXPECT_EQ(state.names.value("b"), "Bob");
    ASSERT_EQ(state.log.size(), 1);
    // A tally holds the votes so far, the votes needed and whether this vote carried the removal.
    // Two seated players need one.
    EXPECT_EQ(state.log[0].vote, (KickTally{1, 1, true}));
    EXPECT_FALSE(isDeletableLine(state.log[0]));
    // A vote that has succeeded is closed, so it no longer appears among the open ones.
    EXPECT_TRUE(state.kicks.isEmpty());
}

TEST(FoldVotes, ThreePlayersNeedTwoVotes)
{
    Events ev;
    ev.add("a", 0, "kick", {{"p", "c"}});
    ev.add("a", 1, "kick", {{"p", "c"}}); // the same voter twice counts once
    {
        const GameState state = fold(ev, threePlayers());
        EXPECT_TRUE(state.kicked.isEmpty());
        // Both votes keep a line of their own: kicks do not merge, even with the same author and
        // target one tick apart.
        ASSERT_EQ(state.log.size(), 2);
        EXPECT_EQ(state.log[0].vote, (KickTally{1, 2, false}));
        EXPECT_EQ(state.log[1].vote, (KickTally{1, 2, false}));
        // An open vote lists its distinct voters and the number needed, so Ann appears once.
        EXPECT_EQ(state.kicks.value("c"), (OpenKick{{"a"}, 2}));
    }
    ev.add("b", 2, "kick", {{"p", "c"}});
    const GameState state = fold(ev, threePlayers());
    EXPECT_EQ(state.kicked, QStringList{"c"});
    EXPECT_EQ(state.log.last().vote, (KickTally{2, 2, true}));
    EXPECT_TRUE(state.kicks.isEmpty());
}

// Both the number needed and the votes that count depend on who is seated at that moment. Five
// players need 3 votes and four need 2.
TEST(FoldVotes, RemovedVoterStopsCountingAndNeededFollowsTheTable)
{
    // Five players: d is voted against by a; then e is removed by a, b and c; e's vote against d
    // was cast before and no longer counts.
    const QJsonObject five = players(
        {{"a", "Ann", 1}, {"b", "Bob", 2}, {"c", "Cat", 3}, {"d", "Dan", 4}, {"e", "Eve", 5}});
    Events ev;
    ev.add("e", 0, "kick", {{"p", "d"}});
    ev.add("a", 1, "kick", {{"p", "d"}});
    ev.add("a", 2, "kick", {{"p", "e"}});
    ev.add("b", 3, "kick", {{"p", "e"}});
    ev.add("c", 4, "kick", {{"p", "e"}});
    const GameState state = fold(ev, five);
    // A line keeps the tally as it stood when the vote was cast. Eve was still seated then, so her
    // vote is included: 2 of 3.
    EXPECT_EQ(state.log[1].vote, (KickTally{2, 3, false}));
    EXPECT_EQ(state.log[4].vote, (KickTally{3, 3, true}));
    // Dan stays seated. If Eve's vote still counted after her removal, he would already have 2
    // votes with only 2 needed.
    EXPECT_EQ(state.kicked, QStringList{"e"});
    // Four seated now: needed 2, and only a's vote against d still counts.
    EXPECT_EQ(state.kicks.value("d"), (OpenKick{{"a"}, 2}));
    // A second vote from a seated player now completes the removal, and kicked lists the players
    // in the order they left.
    ev.add("b", 5, "kick", {{"p", "d"}});
    const GameState after = fold(ev, five);
    EXPECT_EQ(after.log.last().vote, (KickTally{2, 2, true}));
    EXPECT_EQ(after.kicked, (QStringList{"e", "d"}));
}

struct IgnoredKick {
    const char* name;
    const char* by;
    // A JSON value and not a string, so that cases can pass a number or null as the target.
    QJsonValue target;
};

class FoldIgnoredKick : public testing::TestWithParam<IgnoredKick> {};

// The first two votes remove Dan, leaving Ann and Bob, where a single vote is enough. Had the
// third kick counted, it would have added a line, and one against a seated player would have
// removed that player at once.
TEST_P(FoldIgnoredKick, HasNoEffectAndNoLine)
{
    Events ev;
    ev.add("a", 0, "kick", {{"p", "d"}});
    ev.add("b", 1, "kick", {{"p", "d"}});
    ev.add(GetParam().by, 2, "kick", {{"p", GetParam().target}});
    const GameState state = fold(ev, players({{"a", "Ann", 1}, {"b", "Bob", 2}, {"d", "Dan", 3}}));
    EXPECT_EQ(state.kicked, QStringList{"d"});
    EXPECT_EQ(state.log.size(), 2);
    EXPECT_TRUE(state.kicks.isEmpty());
}

// None of these votes is valid: the voter must be seated, and the target must be another seated
// player named by a string.
INSTANTIATE_TEST_SUITE_P(FoldVotes, FoldIgnoredKick,
                         testing::Values(IgnoredKick{"againstSelf", "a", "a"},
                                         IgnoredKick{"byRemoved", "d", "b"},
                                         IgnoredKick{"againstRemoved", "b", "d"},
                                         IgnoredKick{"againstUnregistered", "b", "zz"},
                                         IgnoredKick{"targetNotAString", "b", 5},
                                         IgnoredKick{"targetNull", "b", QJsonValue::Null}),
                         [](const auto& info) { return info.param.name; });

// Votes ignore both ways of clearing the past. Ann's vote is retracted and lies before the reset,
// yet it still counts toward the two needed, so Bob's later vote removes Cat.
TEST(FoldVotes, VotesBeforeTheResetAndRetractedVotesStillCount)
{
    Events ev;
    const QString vote = ev.add("a", 0, "kick", {{"p", "c"}});
    ev.retract("a", 1, vote);
    ev.add("a", 2, "reset", {{"life", 40}});
    ev.add("b", 3, "kick", {{"p", "c"}});
    const GameState state = fold(ev, threePlayers());
    EXPECT_EQ(state.kicked, QStringList{"c"});
    // The reset and Bob's vote. Ann's vote came before the reset and has no line, although the
    // tally below includes it.
    ASSERT_EQ(state.log.size(), 2);
    EXPECT_EQ(state.log[1].vote, (KickTally{2, 2, true}));
}

// Seats.

TEST(FoldSeats, OrderThenJoinTimeThenId)
{
    const QJsonObject records = players({{"a", "Ann", 500},
                                         {"b", "Bob", 100},
                                         {"c", "Cat", 300},
                                         {"d", "Dan", 300},
                                         {"e", "Eve", 50}});
    // Without a seats event players sit by join time: 50, 100, 300, 300, 500. Cat and Dan joined
    // at the same time, so their ids decide.
    EXPECT_EQ(seatIds(fold({}, records)), (QStringList{"e", "b", "c", "d", "a"}));

    Events ev;
    ev.add("a", 0, "seats", {{"order", QJsonArray{"c", "a"}}});
    // Only the last seats event counts. Unknown ids, values that are not strings and repeats are
    // dropped, leaving d, a; the unlisted players follow by join time as e, b, c.
    ev.add("a", 1, "seats", {{"order", QJsonArray{"d", "zz", "a", "d", 7, "a"}}, {"set", true}});
    const GameState state = fold(ev, records);
    EXPECT_EQ(seatIds(state), (QStringList{"d", "a", "e", "b", "c"}));
    // The seat number stored in each player must match the position in the list.
    for (int i = 0; i < state.players.size(); ++i)
        EXPECT_EQ(state.players[i].seat, i);
}

// Retracting a seats event removes only its line. The retraction itself makes no line either, so
// the log ends up empty.
TEST(FoldSeats, DeletingASeatsLineKeepsTheOrder)
{
    Events ev;
    const QString seats = ev.add("a", 0, "seats", {{"order", QJsonArray{"c", "b", "a"}}});
    ev.retract("a", 1, seats);
    const GameState state = fold(ev, threePlayers());
    EXPECT_EQ(seatIds(state), (QStringList{"c", "b", "a"}));
    EXPECT_TRUE(state.log.isEmpty());
}

TEST(FoldSeats, PlayersCarryRecordNamesAndCommanders)
{
    const GameState state =
        fold({}, players({{"a", "Ann", 1, {"Atraxa", "Thrasios"}}, {"b", "Bob", 2}}));
    EXPECT_EQ(seat(state, "a").name, "Ann");
    EXPECT_EQ(seat(state, "a").commanders, (QStringList{"Atraxa", "Thrasios"}));
    EXPECT_TRUE(seat(state, "b").commanders.isEmpty());
    EXPECT_EQ(seat(state, "b").life, 40);
}

// Retraction.

TEST(FoldRetract, LastRetractDecides)
{
    Events ev;
    const QString hit = ev.add("a", 0, "life", life("b", -7));
    ev.retract("a", 1, hit);
    {
        const GameState state = fold(ev, threePlayers());
        EXPECT_EQ(seat(state, "b").life, 40);
        EXPECT_TRUE(state.log.isEmpty());
    }
    ev.retract("a", 2, hit, false);
    const GameState state = fold(ev, threePlayers());
    EXPECT_EQ(seat(state, "b").life, 33);
    ASSERT_EQ(state.log.size(), 1);
    EXPECT_EQ(state.log[0].id(), hit);
}

// Cat's event would keep Ann's two apart, but it is retracted at the very end of the list.
// Retractions therefore have to be known before lines are merged; then e1 and e3 become neighbours
// with a total of -2.
TEST(FoldRetract, SkippedEventsDoNotBreakMerging)
{
    Events ev;
    ev.add("a", 0, "life", life("b", -1));
    const QString middle = ev.add("c", 1, "life", life("b", -1));
    ev.add("a", 2, "life", life("b", -1));
    ev.retract("c", 3, middle);
    const GameState state = fold(ev, threePlayers());
    ASSERT_EQ(state.log.size(), 1);
    EXPECT_EQ(state.log[0].total, -2);
    EXPECT_EQ(state.log[0].ids(), (QStringList{"e1", "e3"}));
}

// Card lines.

QJsonObject card(const QJsonValue& name, const QJsonValue& scryfall = QJsonValue::Null)
{
    // A null name stands for a card that was not recognized. Without a second argument the card
    // has no scryfall value either.
    return {{"name", name}, {"scryfall", scryfall}};
}

TEST(FoldCards, PlaysMergeAndARenameNamesTheFirstUnrecognizedCard)
{
    Events ev;
    ev.add("a", 0, "play", card("Forest", "f1"));
    ev.add("a", 1000, "play", card(QJsonValue::Null));
    ev.add("a", 2000, "play", card(QJsonValue::Null));
    ev.add("a", 9000, "life", life("a", 1));
    // The rename comes 8000 after the last play and behind another line, so it is not bound by the
    // merge window. It fills the first unnamed card of the plays line and leaves the next one
    // unnamed.
    const QString rename = ev.add(
        "a", 10000, "rename", {{"from", QJsonValue::Null}, {"name", "Island"}, {"scryfall", "i1"}});
    const GameState state = fold(ev, threePlayers());
    // The plays and the life change; a rename that finds its card makes no line of its own.
    ASSERT_EQ(state.log.size(), 2);
    const LogEntry& plays = state.log[0];
    ASSERT_TRUE(plays.cards());
    EXPECT_EQ(*plays.cards(), (QList<LogCard>{{"Forest", "f1"}, {"Island", "i1"}, {{}, {}}}));
    // The rename's id joins the line it changed, while the line's time stays that of the last
    // play.
    EXPECT_EQ(plays.ids(), (QStringList{"e1", "e2", "e3", rename}));
    EXPECT_EQ(plays.t, 2000);
}

// The search for an unnamed card covers the last 40 lines. With 39 rolls after it, the zone line
// is the 40th from the end and gets the name; with 40 rolls it is the 41st and keeps none.
TEST(FoldCards, RenameNamesASingleUnrecognizedCardOnlyWithin40Lines)
{
    for (const int between : {39, 40}) {
        Events ev;
        ev.add("a", 0, "zone",
               {{"zone", "exile"}, {"name", QJsonValue::Null}, {"scryfall", QJsonValue::Null}});
        for (int i = 0; i < between; ++i)
            ev.add("b", 1 + i, "roll", {{"sides", 6}, {"result", 1}});
        ev.add("a", 100, "rename", card("Swords", "s1"));
        const GameState state = fold(ev, threePlayers());
        if (between == 39) {
            // One zone line and 39 rolls; the rename went into the first line, which now has a
            // card list and two ids.
            ASSERT_EQ(state.log.size(), 40) << between;
            ASSERT_TRUE(state.log[0].cards());
            EXPECT_EQ(*state.log[0].cards(), (QList<LogCard>{{"Swords", "s1"}}));
            EXPECT_EQ(state.log[0].ids().size(), 2);
        } else {
            // One zone line, 40 rolls and the rename, which found no card and so has its own line
            // at the end.
            ASSERT_EQ(state.log.size(), 42) << between;
            EXPECT_FALSE(state.log[0].cards());
            EXPECT_EQ(state.log.last().event->kind, EventKind::Rename);
        }
    }
}

// None of the three renames may touch Ann's unnamed play: one comes from Bob, one corrects a card
// that already had a name, and one has an empty name. Each gets its own line, four in all.
TEST(FoldCards, RenameSkipsOtherAuthorsAndCorrectionsGetTheirOwnLine)
{
    Events ev;
    ev.add("a", 0, "play", card(QJsonValue::Null));
    ev.add("b", 1, "rename", card("Bolt"));
    ev.add("a", 2, "rename", {{"from", "Shock"}, {"name", "Bolt"}});
    ev.add("a", 3, "rename", {{"name", ""}});
    const GameState state = fold(ev, threePlayers());
    ASSERT_EQ(state.log.size(), 4);
    EXPECT_FALSE(state.log[0].cards());
}

// Six lines result: two cards tapped, one untapped, two to the graveyard, one to exile and two
// shown cards. A line built from one event has no card list, which is why cards() is empty for the
// untap and the exile.
TEST(FoldCards, TapsMergeByDirectionZonesByZone)
{
    Events ev;
    ev.add("a", 0, "tap",
           {{"tapped", true}, {"name", "Sol Ring"}, {"scryfall", "v1"}}); // a virtual card
    ev.add("a", 1, "tap", {{"tapped", true}, {"name", "Forest"}, {"scryfall", "f1"}}); // tracked
    ev.add("a", 2, "tap", {{"tapped", false}, {"name", "Forest"}, {"scryfall", "f1"}});
    ev.add("a", 3, "zone", {{"zone", "graveyard"}, {"name", "A"}});
    ev.add("a", 4, "zone", {{"zone", "graveyard"}, {"name", "B"}});
    ev.add("a", 5, "zone", {{"zone", "exile"}, {"name", "C"}});
    ev.add("a", 6, "card", card("D"));
    ev.add("a", 7, "card", card("E")); // shown cards never merge
    const GameState state = fold(ev, threePlayers());
    ASSERT_EQ(state.log.size(), 6);
    EXPECT_EQ(state.log[0].cards()->size(), 2);
    EXPECT_FALSE(state.log[1].cards());
    EXPECT_EQ(state.log[2].cards()->size(), 2);
    EXPECT_FALSE(state.log[3].cards());
}

// Values this program never writes fold quietly and the same way every time.

TEST(FoldOddValues, AreFoldedSafely)
{
    Events ev;
    // Commander damage and tax have slots 0 and 1 only, so 2, -1 and 0.5 name no slot. The events
    // after them use an unknown counter key, a change given as text, a target that is no string
    // and an enormous number.
    ev.add("a", 0, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 2}, {"d", 5}});
    ev.add("a", 10000, "tax", {{"p", "b"}, {"i", -1}, {"d", 5}});
    ev.add("a", 20000, "tax", {{"p", "b"}, {"i", 0.5}, {"d", 5}});
    ev.add("a", 30000, "ctr", {{"p", "b"}, {"key", "mana"}, {"d", 5}});
    ev.add("a", 40000, "life", {{"p", "b"}, {"d", "5"}});
    ev.add("a", 50000, "life", {{"p", 5}, {"d", 5}});
    ev.add("a", 60000, "life", {{"p", "b"}, {"d", 1e308}});
    // A life value that is not a number falls back to 40. Bob is read after this reset, so his 40
    // is that starting value.
    ev.add("a", 70000, "reset", {{"life", "twenty"}});
    ev.add("a", 80000, "turn", {{"p", QJsonArray{}}, {"n", "x"}});
    ev.add("a", 90000, "zz-unknown", {{"p", "b"}, {"d", 5}});
    // The list accepts any JSON value, so the fold must also get past entries that are no event
    // objects or whose kind is not a string.
    ev.addRaw(QJsonValue(42));
    ev.addRaw(QJsonArray{1, 2});
    ev.addRaw(QJsonObject{{"k", 7}});
    const GameState a = fold(ev, threePlayers());
    // The same input is folded twice and compared as JSON, to show that odd values do not make the
    // result vary.
    const GameState b = fold(ev, threePlayers());
    EXPECT_EQ(a.toJson(), b.toJson());
    EXPECT_EQ(a.startingLife, 40);
    EXPECT_EQ(seat(a, "b").life, 40);
    EXPECT_EQ(a.turn, (TurnState{std::nullopt, 0}));
    EXPECT_EQ(a.log.size(), 2); // the reset and the turn: unknown kinds make no line
}

// A record that is not an object still gets a seat. Unreadable join times sort after the real
// ones, here after 3000, and then by id, so x and y come last. A name that is not a string becomes
// empty.
TEST(FoldOddValues, PlayerRecordsOfAnyShape)
{
    QJsonObject records = threePlayers();
    records.insert("x", 5);
    records.insert("y", QJsonObject{{"name", 3}, {"joinedAt", "soon"}, {"commanders", "none"}});
    const GameState state = fold({}, records);
    EXPECT_EQ(seatIds(state), (QStringList{"a", "b", "c", "x", "y"}));
    EXPECT_EQ(seat(state, "y").name, "");
}

// Shared helpers.

TEST(Majority, OfPlayerCounts)
{
    // Pairs of player count and votes needed: half the players rounded up, but at least one, even
    // for zero or negative counts. Five players need 3, four need 2.
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2},
                                         {4, 2},  {5, 3}, {6, 3}, {7, 4}};
    for (const auto& [n, needed] : cases)
        EXPECT_EQ(majorityOf(n), needed) << n;
}

TEST(CounterValueText, PerKind)
{
    // The minus in m1m1 is the typographic U+2212, not a hyphen, and tokens put the multiplication
    // sign after the number. Kinds without a format of their own, known or not, show the plain
    // number.
    const std::tuple<const char*, qint64, QString> cases[] = {
        {"p1p1", 2, "+2/+2"},
        {"m1m1", 2, QString::fromUtf8("\u22122/\u22122")},
        {"token", 3, QString::fromUtf8("3\u00d7")},
        {"loyalty", 4, "4"},
        {"other", 0, "0"},
        {"nonsense", 12, "12"},
    };
    for (const auto& [kind, value, text] : cases)
        EXPECT_EQ(counterValueText(QString::fromLatin1(kind), value), text) << kind;
    EXPECT_EQ(counterValueText(QJsonObject{{"kind", "p1p1"}, {"value", 1}}), "+1/+1");
    // The JSON form reads a value that is not a number as 0 and caps a huge one at 10^15.
    EXPECT_EQ(counterValueText(QJsonObject{{"kind", "time"}, {"value", "x"}}), "0");
    EXPECT_EQ(counterValueText(QJsonObject{{"kind", "time"}, {"value", 1e300}}),
              "1000000000000000");
}

namespace {

// Lists the corners in order around the edge. Swapping two of them would give a crossed shape
// instead of a rectangle.
QJsonArray square(double x0, double y0, double x1, double y1)
{
    return {QJsonArray{x0, y0}, QJsonArray{x1, y0}, QJsonArray{x1, y1}, QJsonArray{x0, y1}};
}

// Takes any JSON value as the quad, so that malformed ones can be put on a board too.
QJsonObject tracked(const char* name, const QJsonValue& quad)
{
    return {{"name", name}, {"quad", quad}};
}

} // namespace

// Overlapping cards are settled by area, so a small card on top of a large one can still be
// picked. Corners may be [x, y] arrays or objects with x and y; cards without four readable
// corners are passed over.
TEST(CardAtPoint, SmallestContainingQuadWins)
{
    const QJsonObject board{
        {"cards",
         QJsonArray{
             tracked("big", square(0, 0, 0.5, 0.5)),
             tracked("small", square(0.1, 0.1, 0.3, 0.3)),
             tracked("sameSizeLater", square(0.12, 0.12, 0.32, 0.32)),
             tracked("objects",
                     QJsonArray{
                         QJsonObject{{"x", 0.6}, {"y", 0.6}}, QJsonObject{{"x", 0.9}, {"y", 0.6}},
                         QJsonObject{{"x", 0.9}, {"y", 0.9}}, QJsonObject{{"x", 0.6}, {"y", 0.9}}}),
             tracked("threeCorners",
                     QJsonArray{QJsonArray{0.6, 0}, QJsonArray{1, 0}, QJsonArray{1, 0.4}}),
             tracked("badCorner",
                     QJsonArray{QJsonArray{0.6, 0}, "x", QJsonArray{1, 0.4}, QJsonArray{0.6, 0.4}}),
             QJsonValue(3),
             tracked("tilted",
                     QJsonArray{QJsonArray{0.2, 0.6}, QJsonArray{0.3, 0.7}, QJsonArray{0.2, 0.8},
                                QJsonArray{0.1, 0.7}}),
         }}};
    // (0.2, 0.2) lies in big with area 0.25 and in two squares of about 0.04, of which the earlier
    // wins. (0.7, 0.1) meets only the malformed quads, so nothing is hit. (0.12, 0.62) is inside
    // the bounding box of tilted but outside the diamond itself, so the real shape must be tested.
    const std::pair<QPointF, const char*> cases[] = {
        {{0.2, 0.2}, "small"},   {{0.31, 0.31}, "sameSizeLater"}, {{0.45, 0.05}, "big"},
        {{0.7, 0.7}, "objects"}, {{0.7, 0.1}, nullptr},           {{0.2, 0.7}, "tilted"},
        {{0.12, 0.62}, nullptr}, {{0.95, 0.95}, nullptr},
    };
    for (const auto& [point, name] : cases) {
        const auto hit = cardAtPoint(board, point);
        if (!name)
            EXPECT_FALSE(hit) << point.x() << "," << point.y();
        else
            EXPECT_EQ(hit.value_or(QJsonObject()).value("name").toString(), name)
                << point.x() << "," << point.y();
    }
    // A board that is no object, or whose cards are no array, simply has no card at any point.
    EXPECT_FALSE(cardAtPoint(QJsonValue(), {0.2, 0.2}));
    EXPECT_FALSE(cardAtPoint(QJsonObject{{"cards", 5}}, {0.2, 0.2}));
}

TEST(TrackedBoard, NewVirtualCardsTakeTheMedianUntappedWidthAndFillTwoRows)
{
    // Builds an upright card of the given width. Inside this test it hides the card() function
    // used for log events.
    const auto card = [](double width, bool tapped) {
        return QJsonObject{{"quad", QJsonArray{QJsonArray{0.1, 0.1}, QJsonArray{0.1 + width, 0.1},
                                               QJsonArray{0.1 + width, 0.3}, QJsonArray{0.1, 0.3}}},
                           {"tapped", tapped}};
    };
    // The tapped card of 0.40 and the card without a quad must not count. Either would shift the
    // result if it entered the list of widths.
    const QJsonObject board{{"cards", QJsonArray{card(0.20, false), card(0.10, false), card(0.40, true),
                                                 card(0.14, false), card(0.12, false), QJsonObject{{"tapped", false}}}}};
    struct Case {
        QJsonValue board;
        int owned;
        double x, y, w;
    };
    const Case cases[] = {
        {QJsonValue(), 0, 0.3, 0.78, 0.11},  // no tracked cards
        {board, 0, 0.3, 0.78, 0.14},         // widths .10 .12 .14 .20: the element at 4 / 2
        {board, 4, 0.7, 0.78, 0.14},         // the fifth ends the bottom row
        {board, 5, 0.3, 0.55, 0.14},         // the sixth starts the row above
        {board, 10, 0.3, 0.55, 0.14},        // the eleventh starts over at the left
    };
    // The width does not depend on how many cards are owned, only the position does. Five cards
    // run from x 0.3 to 0.7, and from the sixth on y stays at 0.55 even when x starts over.
    for (const Case& c : cases) {
        const QJsonObject at = newVirtualCardPlacement(c.board, c.owned);
        EXPECT_NEAR(at.value("x").toDouble(), c.x, 1e-9) << c.owned;
        EXPECT_NEAR(at.value("y").toDouble(), c.y, 1e-9) << c.owned;
        EXPECT_NEAR(at.value("w").toDouble(), c.w, 1e-9) << c.owned;
    }
}

// Walks the kind numbers from 1 up to the count, so a new kind needs a name that is not empty and
// maps back to it. Lookup is case-sensitive: "Life" is not "life".
TEST(GameEvent, KindNamesRoundTrip)
{
    for (int i = 1; i < kEventKindCount; ++i) {
        const auto kind = EventKind(i);
        EXPECT_FALSE(eventKindName(kind).isEmpty()) << i;
        EXPECT_EQ(eventKindFromName(eventKindName(kind)), kind) << i;
    }
    EXPECT_EQ(eventKindFromName(u"Life"), EventKind::Unknown);
    EXPECT_EQ(eventKindFromName(u""), EventKind::Unknown);
}

TEST(GameEvent, KeepsTheRecordAndReadsFieldsLeniently)
{
    const QJsonObject raw{{"k", "roll"},
                          {"id", "x"},
                          {"t", 12},
                          {"by", "a"},
                          {"sides", 6},
                          {"result", 7},
                          {"dice", QJsonArray{3, "4", 4}},
                          {"extra", true}};
    const GameEvent e = GameEvent::fromJson(raw);
    EXPECT_EQ(e.kind, EventKind::Roll);
    // The whole record is kept as it came, including keys the parser does not know, so nothing is
    // lost when the event is written out again.
    EXPECT_EQ(e.raw, raw);
    EXPECT_EQ(e.id, "x");
    EXPECT_EQ(e.time, 12);
    EXPECT_EQ(e.by, "a");
    // Entries that are not numbers are left out of the dice: 3, "4", 4 becomes 3, 4.
    EXPECT_EQ(e.dice, (QList<double>{3, 4}));

    // Fields of the wrong type count as absent instead of failing the event: the id becomes empty,
    // the time 0, and the optional fields stay unset.
    const GameEvent odd = GameEvent::fromJson(
        QJsonObject{{"k", "card"}, {"id", 5}, {"t", "now"}, {"to", "b"}, {"name", 3}});
    EXPECT_EQ(odd.kind, EventKind::Card);
    EXPECT_EQ(odd.id, "");
    EXPECT_EQ(odd.time, 0);
    EXPECT_FALSE(odd.to);
    EXPECT_FALSE(odd.name);

    // Input that is no object still yields an event, of unknown kind and with an empty record.
    EXPECT_EQ(GameEvent::fromJson(QJsonValue(QJsonValue::Undefined)).kind, EventKind::Unknown);
    EXPECT_TRUE(GameEvent::fromJson(QJsonArray{1}).raw.isEmpty());
}

// The event list.

TEST(GameEventList, InsertingAmongEventsFoldsLikeThatOrder)
{
    // The outer two events share author and target and are 2 apart, so without the middle one they
    // would merge into a single line.
    const QJsonObject a{{"k", "life"}, {"id", "x1"}, {"by", "a"}, {"t", 0}, {"p", "b"}, {"d", -1}};
    const QJsonObject b{{"k", "life"}, {"id", "x2"}, {"by", "c"}, {"t", 1}, {"p", "b"}, {"d", -1}};
    const QJsonObject c{{"k", "life"}, {"id", "x3"}, {"by", "a"}, {"t", 2}, {"p", "b"}, {"d", -1}};
    GameEventList inOrder;
    for (const QJsonObject& e : {a, b, c})
        inOrder.append(e);
    GameEventList inserted;
    inserted.append(a);
    inserted.append(c);
    // Inserting at index 1 must move the last event back and leave the same list that appending in
    // order gives.
    inserted.insert(1, b); // a concurrent event lands between the two
    ASSERT_EQ(inserted.size(), 3);
    EXPECT_EQ(inserted.at(1).id, "x2");
    const GameState expected = foldGame(inOrder, threePlayers(), {}, {}, {});
    const GameState actual = foldGame(inserted, threePlayers(), {}, {}, {});
    EXPECT_EQ(actual.toJson(), expected.toJson());
    EXPECT_EQ(actual.log.size(), 3); // the line of c no longer follows a's
}

// Log entries must keep their events valid by themselves. The list grows after the fold and is
// then destroyed, yet the state still reads the event, and the later roll does not slip into its
// log.
TEST(GameEventList, AStateOutlivesItsList)
{
    GameState state;
    {
        GameEventList events;
        events.append(QJsonObject{{"k", "roll"}, {"id", "r1"}, {"by", "a"}, {"t", 5}, {"sides", 6},
                                  {"result", 4}});
        state = foldGame(events, threePlayers(), {}, {}, {});
        events.append(QJsonObject{{"k", "roll"}, {"id", "r2"}, {"by", "a"}, {"t", 6}});
    }
    ASSERT_EQ(state.log.size(), 1);
    EXPECT_EQ(state.log[0].id(), "r1");
    EXPECT_EQ(state.log[0].event->result, 4);
    EXPECT_EQ(state.log[0].toJson().value("event").toObject().value("sides").toDouble(), 6);
}

// --- Folding appended events onto the previous state ------------------------------------------

namespace {

struct Step {
    const char* label;
    std::function<void(hl::game::test::Events&)> append;
    // Whether the folder should build on its previous state for this step instead of starting
    // over.
    bool incremental;
};

} // namespace

// The steps share one list and one folder, so their order matters: each builds on the state left
// by the one before.
TEST(GameFolder, FoldsAppendedEventsOnTopAndRefoldsWhenThePastChanges)
{
    using hl::game::test::Events;
    Events events;
    const QJsonObject records = hl::game::test::threePlayers();
    GameFolder folder;
    // Filled by the commander damage step when it runs and read by the retraction later, which is
    // why both lambdas capture it by reference.
    QString lifeId;
    // Ordinary changes go on top of the last state, even when they alter an existing line as the
    // merged life and the rename do. Retractions, kicks, seats and resets force a full fold, as
    // does the first call, which has nothing to build on. After each of them appending works
    // again.
    const std::vector<Step> steps = {
        {"first fold", [](Events& e) { e.add("a", 1000, "life", {{"p", "b"}, {"d", -2}}); }, false},
        {"life merges into the last line", [](Events& e) { e.add("a", 2000, "life", {{"p", "b"}, {"d", -3}}); }, true},
        {"turn", [](Events& e) { e.add("b", 9000, "turn", {{"p", "b"}, {"n", 1}}); }, true},
        {"commander damage", [&](Events& e) { lifeId = e.add("c", 20000, "cmdr", {{"p", "a"}, {"s", "c"}, {"i", 0}, {"d", 7}}); }, true},
        {"unnamed play, then its rename", [](Events& e) {
             e.add("a", 30000, "play", {{"name", QJsonValue::Null}, {"scryfall", QJsonValue::Null}});
         }, true},
        {"rename names the earlier card", [](Events& e) { e.add("a", 31000, "rename", {{"name", "Opt"}, {"scryfall", "o1"}}); }, true},
        {"retract changes the past", [&](Events& e) { e.retract("a", 40000, lifeId); }, false},
        {"after a retraction, appending goes on", [](Events& e) { e.add("b", 50000, "poison", {{"p", "c"}, {"d", 2}}); }, true},
        {"kick", [](Events& e) { e.add("a", 60000, "kick", {{"p", "c"}}); }, false},
        {"seats", [](Events& e) { e.add("a", 61000, "seats", {{"order", QJsonArray{"b", "a"}}}); }, false},
        {"reset", [](Events& e) { e.add("a", 62000, "reset", {{"life", 20}}); }, false},
        {"after a new game", [](Events& e) { e.add("b", 63000, "life", {{"p", "a"}, {"d", -1}}); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // Has to be read before the step appends: it tells the folder how many leading events are
        // unchanged since the last call.
        const qsizetype before = events.list().size();
        step.append(events);
        const auto state = folder.fold(events.list(), records, {}, {}, {}, before);
        EXPECT_EQ(folder.lastWasIncremental(), step.incremental);
        // The shortcut may never show in the result, so each step is also folded from scratch and
        // compared.
        EXPECT_EQ(state->toJson(), foldGame(events.list(), records, {}, {}, {}).toJson());
    }
}

TEST(GameFolder, NeverChangesAStateSomeoneHoldsAndRefoldsForNewRecords)
{
    hl::game::test::Events events;
    QJsonObject records = hl::game::test::threePlayers();
    GameFolder folder;
    events.add("a", 1000, "life", {{"p", "b"}, {"d", -2}});
    // Keeps the first state alive during the next fold, so the folder cannot update it in place
    // without this test noticing.
    const auto held = folder.fold(events.list(), records, {}, {}, {}, 0);
    const QJsonObject heldJson = held->toJson();
    events.add("a", 9000, "life", {{"p", "b"}, {"d", -5}});
    const auto next = folder.fold(events.list(), records, {}, {}, {}, 1);
    EXPECT_TRUE(folder.lastWasIncremental());
    EXPECT_EQ(held->toJson(), heldJson);
    // The holder of the old state must get a separate object, even though the second fold was
    // incremental.
    EXPECT_NE(next.get(), held.get());
    // Index 1 is Bob, the second to join: 40 - 2 - 5 = 33.
    EXPECT_EQ(next->players[1].life, 33);

    // The event is appended as usual, but the player records differ from the last call, so the
    // earlier state, which has no seat for Dee, cannot be built on.
    records.insert("d", QJsonObject{{"name", "Dee"}, {"joinedAt", 4000}, {"commanders", QJsonArray{}}});
    events.add("a", 10000, "life", {{"p", "d"}, {"d", -1}});
    const auto withDee = folder.fold(events.list(), records, {}, {}, {}, 2);
    EXPECT_FALSE(folder.lastWasIncremental());
    EXPECT_EQ(withDee->toJson(), foldGame(events.list(), records, {}, {}, {}).toJson());
    // An event inserted before the end (a concurrent update) refolds everything.
    events.add("b", 11000, "life", {{"p", "a"}, {"d", -1}});
    (void)folder.fold(events.list(), records, {}, {}, {}, 1);
    // The call gave 1 as the number of unchanged events although three had been folded, so the
    // previous state may rest on a different order.
    EXPECT_FALSE(folder.lastWasIncremental());
}
