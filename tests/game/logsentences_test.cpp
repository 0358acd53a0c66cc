/*
 * Checks the wording, colours and links of the game log. Most tests collect events in an Events
 * list, fold them with a player table into a GameState, turn that into sentences for one viewer
 * and flatten the runs with markup() so that a whole line compares as one string. The
 * parameterized table covers the wording of shared events. The single tests after it cover what
 * depends on the viewer or on the whole log: private cards, players without a seat, deletable
 * lines, hidden tracking lines and the clock text.
 */
#include "game/logsentences.h"

#include "game/eventbuilder.h"
#include "game/fold.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hl::game;
using hl::game::test::Events;
using hl::game::test::players;

namespace {

// Sentence runs in a compact markup: *bold*, @seat colour, {badge ok|danger}, <link|id>, ~hint~.
QString markup(const QList<LogRun>& runs)
{
    QString out;
    for (const LogRun& run : runs) {
        // The wrapping goes from the inside out: link, badge, bold, seat, hint. A bold seat name
        // inside a hint therefore reads ~*Ann*@0~. Runs are joined without a separator, so "~~" in
        // an expected line is the end of one hint run and the start of the next.
        QString s = run.text;
        // A link without a card id is written as "null", so a lost id shows up in the comparison.
        if (run.link)
            s = "<" + s + "|" + run.cardId.value_or("null") + ">";
        // A badge is expected to be Ok or Danger. Any other colour gives " ?", which no expected
        // line contains, so the test fails visibly.
        if (run.badge)
            s = "{" + s
                + (run.color == LogColor::Danger   ? " danger}"
                       : run.color == LogColor::Ok ? " ok}"
                                                   : " ?}");
        if (run.bold)
            s = "*" + s + "*";
        if (run.color == LogColor::Seat)
            s += "@" + QString::number(run.seatColor);
        if (run.hint)
            s = "~" + s + "~";
        // A run must have the accent colour exactly when it is a link. The two bools differ when
        // only one of them holds, and the added text then breaks the comparison.
        if (run.link != (run.color == LogColor::Accent))
            s += "(link colour?)";
        out += s;
    }
    return out;
}

// Ann, Bob and Cat in seats 0..2; Cat's commanders are Atraxa and Tymna.
QJsonObject table()
{
    // Ann and Bob have no commander names on purpose: cmdrDefaultNames needs a source player
    // without them.
    return players({{"a", "Ann", 1}, {"b", "Bob", 2}, {"c", "Cat", 3, {"Atraxa", "Tymna"}}});
}

// Takes JSON values instead of strings so that a case can pass null for a card that was not
// recognized.
QJsonObject cardFields(const QJsonValue& name, const QJsonValue& id)
{
    return {{"name", name}, {"scryfall", id}};
}

struct SentenceCase {
    // Also becomes the name of the generated test, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    // Adds the case's events to a fresh list, each with author, time in milliseconds, kind and
    // fields.
    std::function<void(Events&)> events;
    QStringList lines; // markup of every shown line
};

class Sentences : public testing::TestWithParam<SentenceCase> {};

TEST_P(Sentences, Read)
{
    Events ev;
    GetParam().events(ev);
    const GameState state = foldGame(ev.list(), table(), {}, {}, {});
    // Ann is the viewer. The false keeps card tracking lines in the log; with true the cases about
    // played, tapped, moved and renamed cards would come out empty.
    const LogSentences log = buildLogSentences(state, "a", false);
    QStringList lines;
    for (const LogLine& line : log.lines)
        lines << markup(line.runs);
    // Compares the complete list, so a line too many or two lines that should have merged fail as
    // well as wrong wording.
    EXPECT_EQ(lines, GetParam().lines);
}

// The change is a double because fractions are allowed, as the case with 0.5 shows.
QJsonObject pd(const char* p, double d) { return {{"p", p}, {"d", d}}; }

const SentenceCase kSentenceCases[] = {
    {"lifeByAnotherMerged",
     [](Events& e) {
         // Three changes by one author to one player, a second apart, merge into a single line
         // with their sum, -3. The author is named at the end because Ann changed Bob's life, not
         // her own.
         e.add("a", 0, "life", pd("b", -1));
         e.add("a", 1000, "life", pd("b", -1));
         e.add("a", 2000, "life", pd("b", -1));
     },
     {"*Bob*@1 life {\u22123 danger}~ (by ~~*Ann*@0~~)~"}},
    {"lifeOwnNoSuffix",
     [](Events& e) { e.add("b", 0, "life", pd("b", 2)); },
     {"*Bob*@1 life {+2 ok}"}},
    {"plusMinusIsMinusZero",
     [](Events& e) {
         // The sum is 0, which gets the minus sign but the ok colour: plus is only for sums above
         // zero, danger only for sums below it.
         e.add("b", 0, "life", pd("b", 1));
         e.add("b", 1, "life", pd("b", -1));
     },
     {"*Bob*@1 life {\u22120 ok}"}},
    {"fraction",
     [](Events& e) { e.add("b", 0, "life", pd("b", 0.5)); },
     {"*Bob*@1 life {+0.5 ok}"}},
    {"poison",
     [](Events& e) { e.add("c", 0, "poison", pd("b", 3)); },
     {"*Bob*@1 poison {+3 ok}~ (by ~~*Cat*@2~~)~"}},
    {"cmdrTookWithCommanderName",
     [](Events& e) {
         // "i" is a zero-based index into the source player's commanders, so 1 picks Tymna. Bob
         // recorded his own damage, so no author is added.
         e.add("b", 0, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 1}, {"d", 4}});
     },
     {"*Bob*@1 took 4 commander damage from *Cat*@2's Tymna"}},
    {"cmdrHealed",
     [](Events& e) {
         // A negative change is worded as healing and shown without its sign.
         e.add("b", 0, "cmdr", {{"p", "b"}, {"s", "c"}, {"i", 0}, {"d", -2}});
     },
     {"*Bob*@1 healed 2 commander damage from *Cat*@2's Atraxa"}},
    {"cmdrDefaultNames",
     [](Events& e) {
         // Ann has no commander names, so slot 0 reads "commander" and slot 1 "partner". The two
         // slots stay on separate lines although they are a millisecond apart.
         e.add("b", 0, "cmdr", {{"p", "b"}, {"s", "a"}, {"i", 0}, {"d", 1}});
         e.add("b", 1, "cmdr", {{"p", "b"}, {"s", "a"}, {"i", 1}, {"d", 1}});
     },
     {"*Bob*@1 took 1 commander damage from *Ann*@0's commander",
      "*Bob*@1 took 1 commander damage from *Ann*@0's partner"}},
    {"taxCountsTwoManaPerCast",
     [](Events& e) {
         // The event counts casts while the line shows mana: one cast more gives +2.
         e.add("b", 0, "tax", {{"p", "b"}, {"i", 0}, {"d", 1}});
     },
     {"*Bob*@1 commander tax {+2 ok}"}},
    {"counter",
     [](Events& e) {
         e.add("a", 0, "ctr", {{"p", "b"}, {"key", "experience"}, {"d", -1}});
     },
     {"*Bob*@1 experience {\u22121 danger}~ (by ~~*Ann*@0~~)~"}},
    {"turn",
     [](Events& e) {
         e.add("a", 0, "turn", {{"p", "c"}, {"n", 3}});
     },
     {"*Turn 3* \u00b7 *Cat*@2"}},
    {"monarch",
     [](Events& e) {
         e.add("a", 0, "monarch", {{"p", "b"}});
         // A null player means that nobody holds the title any more, and this gets its own
         // sentence.
         e.add("a", 1, "monarch", {{"p", QJsonValue::Null}});
     },
     {"*Bob*@1 became the monarch", "No one is the monarch"}},
    {"initiative",
     [](Events& e) {
         e.add("a", 0, "initiative", {{"p", "b"}});
         e.add("a", 1, "initiative", {{"p", QJsonValue::Null}});
     },
     {"*Bob*@1 took the initiative", "No one has the initiative"}},
    {"day",
     [](Events& e) {
         e.add("a", 0, "day", {{"v", "night"}});
         e.add("a", 1, "day", {{"v", QJsonValue::Null}});
     },
     {"It became night", "Day/night cleared"}},
    {"reset",
     [](Events& e) {
         e.add("b", 0, "reset", {{"life", 30}});
     },
     {"*New game* \u00b7 30 life (*Bob*@1)"}},
    {"shownCard",
     [](Events& e) { e.add("a", 0, "card", cardFields("Sol Ring", "s1")); },
     {"*Ann*@0 showed <Sol Ring|s1>"}},
    {"playedFiveNamedAndOneUnrecognized",
     [](Events& e) {
         // Only the first four names are listed. The fifth becomes "1 more", and the card without
         // a name is counted apart from it.
         for (const char* name : {"A", "B", "C", "D", "E"})
             e.add("a", 0, "play", cardFields(name, QString(name).toLower()));
         e.add("a", 0, "play", cardFields(QJsonValue::Null, QJsonValue::Null));
     },
     {"*Ann*@0 played <A|a>, <B|b>, <C|c>, <D|d>, 1 more and an unrecognized card"}},
    {"playedCopiesAndMore",
     [](Events& e) {
         // A appears twice and is listed once with a count. After A, B, C and D the cards left are
         // E, F and E, so "3 more" counts copies, not different names.
         for (const char* name : {"A", "B", "A", "C", "D", "E", "F", "E"})
             e.add("a", 0, "play", cardFields(name, QString(name).toLower()));
         e.add("a", 0, "play", cardFields(QJsonValue::Null, QJsonValue::Null));
         // An empty name counts as unrecognized just like null, which makes two of them.
         e.add("a", 0, "play", cardFields("", QJsonValue::Null));
     },
     {"*Ann*@0 played <A|a> \u00d72, <B|b>, <C|c>, <D|d>, 3 more and 2 unrecognized cards"}},
    {"playedTwo",
     [](Events& e) {
         e.add("a", 0, "play", cardFields("A", "a"));
         // Copies are matched by name: the ids differ, yet the line shows one card twice and links
         // to the id of the first.
         e.add("a", 0, "play", cardFields("A", "a2"));
     },
     {"*Ann*@0 played <A|a> \u00d72"}},
    {"playedOneUnrecognized",
     [](Events& e) { e.add("a", 0, "play", cardFields(QJsonValue::Null, QJsonValue::Null)); },
     {"*Ann*@0 played an unrecognized card"}},
    {"tapAndUntap",
     [](Events& e) {
         e.add("a", 0, "tap", {{"tapped", true}, {"name", "Forest"}, {"scryfall", "f"}});
         e.add("a", 1, "tap", {{"tapped", true}, {"name", "Island"}, {"scryfall", "i"}});
         // Taps in a row share a line, but an untap starts a new one even for a card that was just
         // tapped.
         e.add("a", 2, "tap", {{"tapped", false}, {"name", "Forest"}, {"scryfall", "f"}});
     },
     {"*Ann*@0 tapped <Forest|f> and <Island|i>", "*Ann*@0 untapped <Forest|f>"}},
    {"zones",
     [](Events& e) {
         e.add("a", 0, "zone", {{"zone", "exile"}, {"name", "Bolt"}, {"scryfall", "b"}});
         e.add("a", 1, "zone", {{"zone", "graveyard"}, {"name", "Bolt"}, {"scryfall", "b"}});
     },
     {"*Ann*@0 exiled <Bolt|b>", "*Ann*@0 put <Bolt|b> into the graveyard"}},
    {"renames",
     [](Events& e) {
         e.add("a", 0, "rename", {{"from", "Shock"}, {"name", "Bolt"}, {"scryfall", "b"}});
         // With a null "from" there is no earlier name to correct, so the sentence says that an
         // unrecognized card was named.
         e.add("a", 1, "rename", {{"from", QJsonValue::Null}, {"name", "Bolt"}, {"scryfall", "b"}});
     },
     {"*Ann*@0 corrected Shock to <Bolt|b>", "*Ann*@0 named an unrecognized card: <Bolt|b>"}},
    {"renameNamesTheEarlierLine",
     [](Events& e) {
         e.add("a", 0, "play", cardFields(QJsonValue::Null, QJsonValue::Null));
         // This rename has no "from" key at all. The expected result is the earlier line with the
         // name filled in, and no line for the rename itself.
         e.add("a", 9000, "rename", {{"name", "Bolt"}, {"scryfall", "b"}});
     },
     {"*Ann*@0 played <Bolt|b>"}},
    {"rolls",
     [](Events& e) {
         // Two sides make a coin, where 1 is heads and 2 is tails.
         e.add("a", 0, "roll", {{"sides", 2}, {"result", 1}});
         e.add("a", 1, "roll", {{"sides", 2}, {"result", 2}});
         // The number of dice comes from the list, so three faces give 3d6, and the sum is written
         // out: 1 + 5 + 6 = 12.
         e.add("a", 2, "roll", {{"sides", 6}, {"result", 12}, {"dice", QJsonArray{1, 5, 6}}});
         // This author is not in the player table, so the line says Someone, in bold but without a
         // seat colour.
         e.add("zz", 3, "roll", {{"sides", 20}, {"result", 17}});
     },
     {"*Ann*@0 flipped a coin: *heads*", "*Ann*@0 flipped a coin: *tails*",
      "*Ann*@0 rolled 3d6: 1 + 5 + 6 = *12*", "*Someone* rolled a d20: *17*"}},
    {"seats",
     [](Events& e) {
         e.add("a", 0, "seats", {{"order", QJsonArray{"a", "b", "c"}}, {"set", true}});
         // The order is the same as before; the missing "set" alone turns the sentence into a
         // shuffle.
         e.add("b", 1, "seats", {{"order", QJsonArray{"a", "b", "c"}}});
     },
     {"*Ann*@0 arranged the seats", "Seat order shuffled (*Bob*@1)"}},
    {"virtualCards",
     [](Events& e) {
         e.add("a", 0, "virtual", {{"on", true}, {"name", "Sol Ring"}, {"scryfall", "s"}});
         e.add("a", 1, "virtual",
               {{"on", false}, {"name", "Sol Ring"}, {"scryfall", QJsonValue::Null}});
     },
     {"*Ann*@0 put <Sol Ring|s> on their board (virtual card)",
      "*Ann*@0 took <Sol Ring|null> off their board"}},
    {"votes",
     [](Events& e) {
         // Ann's vote is the first of the two needed. Bob's completes the removal, so his line
         // reports the result instead of a count.
         e.add("a", 0, "kick", {{"p", "c"}});
         e.add("b", 1, "kick", {{"p", "c"}});
         // Cat can still appear in the log after the removal, but her name no longer has a seat
         // colour.
         e.add("c", 2, "roll", {{"sides", 6}, {"result", 1}});
     },
     {"*Ann*@0 voted to remove *Cat* from the table (1 of 2)",
      "*Cat* *was removed from the table* by vote", "*Cat* rolled a d6: *1*"}},
};

// Names each generated test after its row, so a failure shows the case and not just its index.
INSTANTIATE_TEST_SUITE_P(Log, Sentences, testing::ValuesIn(kSentenceCases),
                         [](const auto& info) { return info.param.name; });

// Builds the entry for a card shown only to the players in "to". The test appends such entries to
// the log of a folded state, so they do not pass through foldGame as the shared events do.
LogEntry privateLine(const QString& id, const QString& by, double t, const QStringList& to)
{
    return LogEntry::makePrivate(
        makeGameEvent(QJsonObject{{"k", "card"},
                                  {"id", id},
                                  {"t", t},
                                  {"by", by},
                                  {"name", "Demonic Tutor"},
                                  {"scryfall", "dt"},
                                  {"img", QJsonValue::Null},
                                  {"to", QJsonArray::fromStringList(to)}}));
}

} // namespace

TEST(LogSentences, PrivateCardsUseTheYouForm)
{
    GameState state = foldGame({}, table(), {}, {}, {});
    state.log << privateLine("p1", "a", 10, {"b", "c"}) << privateLine("p2", "b", 20, {"a"})
              << privateLine("p3", "b", 30, {"a", "c"});
    // One log read by Ann covers three positions: she is the sender, the only recipient, and one
    // recipient among others.
    const LogSentences mine = buildLogSentences(state, "a", false);
    ASSERT_EQ(mine.lines.size(), 3);
    EXPECT_EQ(markup(mine.lines[0].runs),
              "*You*@0 showed <Demonic Tutor|dt> to *Bob*@1, *Cat*@2~ (privately)~");
    EXPECT_EQ(markup(mine.lines[1].runs),
              "*Bob*@1 showed <Demonic Tutor|dt> to *you*@0~ (privately)~");
    EXPECT_EQ(markup(mine.lines[2].runs),
              "*Bob*@1 showed <Demonic Tutor|dt> to *you*@0, *Cat*@2~ (privately)~");
    for (const LogLine& line : mine.lines) {
        EXPECT_TRUE(line.deletable);
        // Private lines have no event ids and can still be deleted, so an empty ids() does not
        // mean that a line must stay.
        EXPECT_TRUE(line.entry.ids().isEmpty());
    }
    // Only private lines speak of "you": Bob's own shown card names him like anyone else.
    Events ev;
    ev.add("b", 0, "card", cardFields("Opt", "o"));
    const GameState shared = foldGame(ev.list(), table(), {}, {}, {});
    EXPECT_EQ(markup(logSentence(shared, shared.log[0], "b")), "*Bob*@1 showed <Opt|o>");
}

TEST(LogSentences, NamesOfPlayersWhoLeftOrNeverRegistered)
{
    Events ev;
    ev.add("c", 0, "life", pd("c", -1));
    ev.add("a", 1, "kick", {{"p", "c"}});
    ev.add("b", 2, "kick", {{"p", "c"}});
    ev.add("zz", 3, "life", pd("b", -1));
    const GameState state = foldGame(ev.list(), table(), {}, {}, {});
    const LogSentences log = buildLogSentences(state, "a", false);
    // The four lines are Cat's life, Ann's vote, the removal and the life change by an unknown
    // author.
    ASSERT_EQ(log.lines.size(), 4);
    // This event came before the removal, yet Cat has no seat colour here either: sentences are
    // built from the final state, not from the state at the time of the event.
    EXPECT_EQ(markup(log.lines[0].runs), "*Cat* life {\u22121 danger}");
    EXPECT_EQ(markup(log.lines[3].runs), "*Bob*@1 life {\u22121 danger}~ (by ~~*Someone*~~)~");
}

TEST(LogSentences, SeatColoursWrapAfterSix)
{
    // Seven players joining in order take seats 0 to 6. There are six seat colours, so P6 in seat
    // 6 gets colour 6 - 6 = 0, the same as P0.
    QJsonObject seven;
    for (int i = 0; i < 7; ++i)
        seven.insert(QString("p%1").arg(i),
                     QJsonObject{{"name", QString("P%1").arg(i)}, {"joinedAt", i}});
    Events ev;
    ev.add("p6", 0, "roll", {{"sides", 4}, {"result", 2}});
    const GameState state = foldGame(ev.list(), seven, {}, {}, {});
    EXPECT_EQ(markup(logSentence(state, state.log[0], "p0")), "*P6*@0 rolled a d4: *2*");
}

TEST(LogSentences, DeleteOnlyWhereTheLineCanBeUndone)
{
    Events ev;
    ev.add("a", 0, "reset", {{"life", 40}});
    ev.add("a", 1, "kick", {{"p", "c"}});
    ev.add("a", 2, "life", pd("a", 1));
    ev.add("a", 3, "play", cardFields("A", "a"));
    const GameState state = foldGame(ev.list(), table(), {}, {}, {});
    const LogSentences log = buildLogSentences(state, "a", false);
    ASSERT_EQ(log.lines.size(), 4);
    // A reset and a vote cannot be deleted from the log, while a life change and a played card
    // can.
    EXPECT_EQ((std::vector<bool>{log.lines[0].deletable, log.lines[1].deletable,
                                 log.lines[2].deletable, log.lines[3].deletable}),
              (std::vector<bool>{false, false, true, true}));
    // Ids follow the order in which events were added, from e1, so the third event is e3. The line
    // holds just this one because nothing was merged into it.
    EXPECT_EQ(log.lines[2].entry.ids(), QStringList{"e3"});
}

TEST(LogSentences, EmptyLogShowsOnlyTheHint)
{
    // Hiding is switched on here to show that a log with no entries still gets the general hint
    // and not the one about hidden lines.
    const LogSentences log = buildLogSentences(GameState{}, "a", true);
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(log.trackingCount, 0);
    EXPECT_EQ(
        log.emptyHint,
        "Life changes, turns, rolls and the cards players show, play and tap will appear here.");
    EXPECT_TRUE(log.allHiddenHint.isEmpty());
}

TEST(LogSentences, HidingTrackingLines)
{
    Events ev;
    // The four events are all card tracking and each gives a line of its own, so the count below
    // is 4.
    ev.add("a", 0, "play", cardFields("A", "a"));
    ev.add("a", 10000, "tap", {{"tapped", true}, {"name", "A"}, {"scryfall", "a"}});
    ev.add("a", 20000, "rename", {{"from", "A"}, {"name", "B"}, {"scryfall", "b"}});
    ev.add("a", 30000, "zone", {{"zone", "exile"}, {"name", "B"}, {"scryfall", "b"}});
    const GameState onlyTracking = foldGame(ev.list(), table(), {}, {}, {});

    const LogSentences hidden = buildLogSentences(onlyTracking, "a", true);
    EXPECT_TRUE(hidden.lines.isEmpty());
    // The count covers the tracking lines even while they are hidden, so the toggle can say how
    // many there are.
    EXPECT_EQ(hidden.trackingCount, 4);
    EXPECT_TRUE(hidden.hidingTracking);
    EXPECT_EQ(hidden.toggleText, "Card tracking hidden (4)");
    EXPECT_EQ(hidden.toggleTooltip, "Show the cards tracking saw played and tapped");
    EXPECT_EQ(hidden.allHiddenHint, "Only card tracking lines so far, and those are hidden.");
    EXPECT_TRUE(hidden.emptyHint.isEmpty());

    const LogSentences shown = buildLogSentences(onlyTracking, "a", false);
    // The same state gives all four lines again, since hiding happens when the sentences are built
    // and leaves the state as it was.
    EXPECT_EQ(shown.lines.size(), 4);
    EXPECT_EQ(shown.toggleText, "Card tracking");
    EXPECT_EQ(shown.toggleTooltip, "Keep only life, damage, turns, rolls and what players show");
    EXPECT_TRUE(shown.allHiddenHint.isEmpty());
    EXPECT_TRUE(shown.lines[0].tracking);

    // One line that is not tracking is enough to remove the hint, because the log then has
    // something to show.
    ev.add("b", 40000, "life", pd("b", 1));
    const GameState mixed = foldGame(ev.list(), table(), {}, {}, {});
    const LogSentences someHidden = buildLogSentences(mixed, "a", true);
    ASSERT_EQ(someHidden.lines.size(), 1);
    EXPECT_FALSE(someHidden.lines[0].tracking);
    EXPECT_TRUE(someHidden.allHiddenHint.isEmpty());
}

TEST(LogSentences, PlainTextJoinsTheRuns)
{
    Events ev;
    ev.add("a", 0, "life", pd("b", -4));
    const GameState state = foldGame(ev.list(), table(), {}, {}, {});
    // Badges, colours and hints leave no trace in plain text. The spaces and brackets are part of
    // the runs themselves.
    EXPECT_EQ(plainText(logSentence(state, state.log[0], "a")), "Bob life \u22124 (by Ann)");
}

TEST(LogSentences, TimeHasTwoDigitHourAndMinute)
{
    // Given in local time and converted to milliseconds, so the expected hour holds in whatever
    // time zone the test runs.
    const QDateTime morning(QDate(2024, 3, 5), QTime(7, 4, 9));
    const double t = double(morning.toMSecsSinceEpoch());
    EXPECT_EQ(logTimeText(t, QLocale(QLocale::German)), "07:04");
    const QString english = logTimeText(t, QLocale(QLocale::English, QLocale::UnitedStates));
    // Only the start is compared, because this locale may add a day-half marker after the minutes.
    EXPECT_TRUE(english.startsWith("07:04")) << english.toStdString();
    // The time has 9 seconds, so "09" would appear in the text if seconds were printed.
    EXPECT_FALSE(english.contains("09")) << english.toStdString();
}
