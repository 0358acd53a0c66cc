// The game log model over Ann's real game document: the styled sentences, the rows it reports
// as the log changes, the persisted tracking toggle, and the card and delete callbacks.
#include "gamelog/gamelogmodel.h"

#include "core/settingkeys.h"
#include "game/fold.h"
#include "game/gameevent.h"
#include "gamelog/logrichtext.h"
#include "logtable.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Plays game events into in-memory documents and compares what the log model makes of them with
// exact expectations: rich text, row signals and the stored toggle. Tests that need a model first
// make a table and a store, then the model on Ann's document, so the model is destroyed before
// what it reads. Events mostly enter through push, which delivers them to everyone and moves the
// clock on; results come back through the model's roles. Small helpers build the expected markup,
// and the sentence cases form a table run by one parameterised test.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace hl;
using namespace hl::gamelog;
using hl::gamelog::test::LogTable;
using hl::gamelog::test::rowIds;
namespace build = hl::game::build;

namespace {

using Model = GameLogModel;

// The markup the theme's colours give: seat 0 Ann, seat 1 Bob, seat 2 Cat.
QString font(const char* color, const QString& html)
{
    // Both arguments go in through one arg call, so a percent sign inside html is not taken for
    // another placeholder.
    return QStringLiteral("<font color=\"%1\">%2</font>").arg(QLatin1String(color), html);
}
// Indexed by current seat position, not by player: after a reshuffle Cat can be expected in
// kSeat[0].
const char* const kSeat[] = {"#d9a846", "#4ea8de", "#e5704d"};
// Expectations are compared as whole strings, so the nesting counts: bold outside, colour inside.
QString ann() { return "<b>" + font(kSeat[0], "Ann") + "</b>"; }
QString bob() { return "<b>" + font(kSeat[1], "Bob") + "</b>"; }
QString cat() { return "<b>" + font(kSeat[2], "Cat") + "</b>"; }
// The colour follows the sign of the number, not whether the change helps: commander tax +2 is
// expected in this one, rad −1 in danger.
QString ok(const QString& text) { return font("#46a758", text); }
QString danger(const QString& text) { return font("#e5484d", text); }
QString hint(const QString& text) { return font("#9aa0ab", text); }
// Three pieces, because the name between the two hint-coloured brackets keeps its own seat colour.
QString by(const QString& who) { return hint(" (by ") + who + hint(")"); }
// Puts id and name in unchanged, so it fits only values that need neither percent encoding nor
// HTML escaping; the case with markup in a name spells its link out instead.
QString link(const QString& id, const QString& name)
{
    return "<a href=\"card:" + id + "/" + name + "\"><u>" + font("#d9a846", name) + "</u></a>";
}

QString sentence(const Model& model, int row)
{
    return model.data(model.index(row), Model::SentenceRole).toString();
}
// Position in the list is the row number, so comparing whole lists also catches missing, extra or
// misplaced rows.
QStringList sentences(const Model& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << sentence(model, row);
    return out;
}

QJsonObject card(const QString& name, const QString& id)
{
    // The picture is an explicit JSON null rather than an absent key.
    return {{"name", name}, {"scryfall", id}, {"img", QJsonValue::Null}};
}

struct SentenceCase {
    // Becomes the last part of the test's name, so it has to be unique and made of characters
    // gtest accepts there.
    const char* name;
    std::function<void(LogTable&)> play;
    // The complete log in row order after play, not just the lines of interest.
    QStringList expected;
};

class Sentences : public testing::TestWithParam<SentenceCase> {};

// The model exists before the events are played, so these sentences come from updates to a live
// model rather than from a log read at construction.
TEST_P(Sentences, Read)
{
    LogTable table;
    MemoryKeyValueStore store;
    Model model(table["a"], "a", store);
    GetParam().play(table);
    EXPECT_EQ(sentences(model), GetParam().expected);
}

// Built during static initialisation. The helpers called here read only kSeat, which is
// constant-initialised and therefore ready by then.
const SentenceCase kSentenceCases[] = {
    {"threeLifeClicksOnAnotherMerge",
     [](LogTable& t) {
         // Three clicks of −1, one second apart, add up to a single line of −3. Ann changes Bob's
         // life, hence the "by" suffix.
         for (int click = 0; click < 3; ++click)
             t.push("a", build::life("b", -1));
     },
     {bob() + " life " + danger("\u22123") + by(ann())}},
    {"ownLifeHasNoBySuffix", [](LogTable& t) { t.push("b", build::life("b", 2)); },
     {bob() + " life " + ok("+2")}},
    {"plusThenMinusIsMinusZeroInOk",
     [](LogTable& t) {
         // 1 − 1 = 0: the line stays although nothing changed in sum, written with a minus sign
         // but in the colour of a gain.
         t.push("a", build::life("a", 1));
         t.push("a", build::life("a", -1));
     },
     {ann() + " life " + ok("\u22120")}},
    {"healedCommanderDamage",
     [](LogTable& t) {
         // Only Cat gets commander names. Index 0 of Cat therefore reads as Atraxa, while index 1
         // of Bob, who has none set, falls back to "partner".
         t["c"].setCommanders({"Atraxa", "Tymna"});
         // setCommanders does not go through push, so the names have to be delivered by hand to
         // reach Ann's document.
         t.deliver();
         // A negative amount turns "took" into "healed" and drops the sign: −2 reads "healed 2".
         t.push("a", build::commanderDamage("a", "c", 0, -2));
         t.push("b", build::commanderDamage("a", "b", 1, 3));
     },
     {ann() + " healed 2 commander damage from " + cat() + "'s Atraxa",
      ann() + " took 3 commander damage from " + bob() + "'s partner" + by(bob())}},
    {"taxIsTwoManaPerCast", [](LogTable& t) { t.push("a", build::commanderTax("a", 0, 1)); },
     {ann() + " commander tax " + ok("+2")}},
    {"counters", [](LogTable& t) { t.push("c", build::playerCounter("c", game::PlayerCounter::Rad, -1)); },
     {cat() + " rad " + danger("\u22121")}},
    {"fiveNamedAndOneUnrecognizedCard",
     [](LogTable& t) {
         // Six plays merge into one line. Four of the five named cards are linked, the fifth
         // becomes "1 more", and the nameless one is counted apart.
         for (const char* name : {"Opt", "Ponder", "Brainstorm", "Preordain", "Consider"})
             t.push("b", build::play(QString(name), QString(name).toLower()));
         t.push("b", build::play(QJsonValue::Null, QJsonValue::Null));
     },
     {bob() + " played " + link("opt", "Opt") + ", " + link("ponder", "Ponder") + ", "
      + link("brainstorm", "Brainstorm") + ", " + link("preordain", "Preordain")
      + ", 1 more and an unrecognized card"}},
    {"twoCopiesCount",
     [](LogTable& t) {
         // Copies are counted by name: f1 and f2 are different ids but give one Forest ×2, linked
         // to the first id.
         t.push("b", build::tap(true, "Forest", "f1"));
         t.push("b", build::tap(true, "Forest", "f2"));
         // Untapping does not merge into the tapping line. Cards without a name are counted
         // together and get no link.
         t.push("b", build::tap(false, QJsonValue::Null, QJsonValue::Null));
         t.push("b", build::tap(false, QJsonValue::Null, QJsonValue::Null));
     },
     {bob() + " tapped " + link("f1", "Forest") + " \u00d72",
      bob() + " untapped 2 unrecognized cards"}},
    {"zonesAndNaming",
     [](LogTable& t) {
         // Two moves of the same card by the same player stay two lines.
         t.push("a", build::zone("exile", "Opt", "o"));
         t.push("a", build::zone("graveyard", "Opt", "o"));
         // The only id given belongs to the corrected name, so the old name is expected as plain
         // text.
         t.push("a", build::rename("Opt", "Ponder", "p"));
     },
     {ann() + " exiled " + link("o", "Opt"), ann() + " put " + link("o", "Opt") + " into the graveyard",
      ann() + " corrected Opt to " + link("p", "Ponder")}},
    {"gameWideLines",
     [](LogTable& t) {
         t.push("a", build::turn("b", 3));
         t.push("a", build::monarch(std::nullopt));
         t.push("a", build::initiative("c"));
         t.push("a", build::day("night"));
         // The order c, b, a leaves Bob in the middle, so bob() still fits the turn line, while
         // Cat moves from kSeat[2] to kSeat[0]. The initiative line was logged before the shuffle
         // and must take the new colour too.
         t.push("c", build::seats({"c", "b", "a"}, false));
     },
     {"<b>Turn 3</b> \u00b7 " + bob(), "No one is the monarch",
      // Seat colours follow the current order: Cat sits first now.
      "<b>" + font(kSeat[0], "Cat") + "</b> took the initiative",
      "It became night", "Seat order shuffled (<b>" + font(kSeat[0], "Cat") + "</b>)"}},
    {"newGameDropsEarlierLines",
     [](LogTable& t) {
         // Gives the reset something to drop; only the new game line may remain.
         t.push("a", build::turn("b", 3));
         t.push("b", build::reset(20));
     },
     {"<b>New game</b> \u00b7 20 life (" + bob() + ")"}},
    {"dice",
     [](LogTable& t) {
         // A two-sided die reads as a coin, with 1 as heads. Only a roll of several dice shows its
         // sum, here 2 + 5 = 7.
         t.push("c", build::roll(2, {1}));
         t.push("c", build::roll(6, {2, 5}));
         t.push("c", build::roll(20, {17}));
     },
     {cat() + " flipped a coin: <b>heads</b>", cat() + " rolled 2d6: 2 + 5 = <b>7</b>",
      cat() + " rolled a d20: <b>17</b>"}},
    {"shownCardAndVirtualCard",
     [](LogTable& t) {
         t.push("b", build::card("Opt", QJsonValue::Null, "o"));
         t.push("b", build::virtualCard(true, "Treasure", "t"));
     },
     {bob() + " showed " + link("o", "Opt"),
      bob() + " put " + link("t", "Treasure") + " on their board (virtual card)"}},
    {"markupInNamesIsEscaped", [](LogTable& t) { t.push("b", build::card("<b>A&B</b>", QJsonValue::Null, "x")); },
     {bob() + " showed <a href=\"card:x/%3Cb%3EA%26B%3C%2Fb%3E\"><u>" + font("#d9a846", "&lt;b&gt;A&amp;B&lt;/b&gt;")
      + "</u></a>"}},
    {"privateCardSentByMe",
     [](LogTable& t) {
         // Called on Ann's own document, so the sentence opens with "You" in place of her name.
         t["a"].showCardTo(card("Opt", "o"), {"b", "c"});
         t.deliver();
     },
     {"<b>" + font(kSeat[0], "You") + "</b> showed " + link("o", "Opt") + " to " + bob() + ", " + cat()
      + hint(" (privately)")}},
    {"privateCardReceived",
     [](LogTable& t) {
         t["b"].showCardTo(card("Opt", "o"), {"a"});
         // Bob is the sender here, so Ann's model learns of the card only through this delivery.
         t.deliver();
     },
     {bob() + " showed " + link("o", "Opt") + " to <b>" + font(kSeat[0], "you") + "</b>" + hint(" (privately)")}},
};

// Names each test after its case, so a failure shows up as, for example,
// GameLog/Sentences.Read/dice.
INSTANTIATE_TEST_SUITE_P(GameLog, Sentences, testing::ValuesIn(kSentenceCases),
                         [](const testing::TestParamInfo<SentenceCase>& info) { return std::string(info.param.name); });

// Sentences are read after the kick, so the line logged while Bob was still seated must already
// have lost his seat colour. His registered name survives his removal; "zz" never had one and
// becomes "Someone".
TEST(GameLogModel, NamesOfPlayersWhoLeftOrNeverRegistered)
{
    LogTable table({"a", "b"});
    MemoryKeyValueStore store;
    Model model(table["a"], "a", store);
    table.push("b", build::life("b", -1));
    table.push("a", build::life("zz", 1));
    table.push("a", build::kick("b")); // one vote of two seated players removes Bob
    ASSERT_EQ(model.rowCount(), 3);
    // Bob is no longer seated: his registered name, bold, in the normal colour.
    EXPECT_EQ(sentence(model, 0), "<b>Bob</b> life " + danger("\u22121"));
    EXPECT_EQ(sentence(model, 1), "<b>Someone</b> life " + ok("+1") + by(ann()));
    EXPECT_EQ(sentence(model, 2), "<b>Bob</b> <b>was removed from the table</b> by vote");
}

// Rows 0 to 3 are the reset, the kick, the life change and the private card, and both role lists
// are compared in that order.
TEST(GameLogModel, OnlyResetAndKickLinesCannotBeDeleted)
{
    LogTable table;
    MemoryKeyValueStore store;
    Model model(table["a"], "a", store);
    table.push("a", build::reset(40));
    table.push("a", build::kick("c"));
    table.push("a", build::life("b", 1));
    // No delivery follows: the sender's own log has the private line at once.
    table["a"].showCardTo(card("Opt", "o"), {"b"});
    ASSERT_EQ(model.rowCount(), 4);
    QList<bool> deletable;
    QList<bool> isPrivate;
    for (int row = 0; row < 4; ++row) {
        deletable << model.data(model.index(row), Model::DeletableRole).toBool();
        isPrivate << model.data(model.index(row), Model::PrivateRole).toBool();
    }
    EXPECT_EQ(deletable, (QList<bool>{false, false, true, true}));
    EXPECT_EQ(isPrivate, (QList<bool>{false, false, false, true}));

    QList<QStringList> deleted;
    // Records the ids without retracting anything, so the row numbers hold for the rest of the
    // test.
    model.setOnDelete([&](const game::LogEntry& entry) { deleted << entry.ids(); });
    // Rows 0 and 1 exist but are not deletable, 7 and −1 are out of range; none of the four calls
    // may reach the callback.
    model.deleteLine(0);
    model.deleteLine(1);
    model.deleteLine(7);
    model.deleteLine(-1);
    EXPECT_TRUE(deleted.isEmpty());
    model.deleteLine(2);
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0], QStringList{model.entryAt(2)->id()});
}

TEST(GameLogModel, DeleteHandsOverEveryMergedEvent)
{
    LogTable table;
    MemoryKeyValueStore store;
    Model model(table["a"], "a", store);
    // Attached before the callback is set, because setting it is what turns canDelete on and emits
    // the signal.
    QSignalSpy canDelete(&model, &Model::canDeleteChanged);
    QList<game::LogEntry> deleted;
    model.setOnDelete([&](const game::LogEntry& entry) {
        // The entry is copied before the retraction, which changes the model's rows while this
        // callback is still running.
        deleted << entry;
        table["a"].retract(entry.ids());
    });
    EXPECT_TRUE(model.canDelete());
    EXPECT_EQ(canDelete.count(), 1);
    // The two life clicks merge into row 0 and the roll becomes row 1, so the table holds three
    // events in two rows.
    table.push("a", build::life("b", -1));
    table.push("a", build::life("b", -1));
    table.push("a", build::roll(6, {4}));
    ASSERT_EQ(model.rowCount(), 2);
    model.deleteLine(0);
    ASSERT_EQ(deleted.size(), 1);
    // Both event ids have to be handed over; retracting only the first would undo just half of the
    // −2.
    EXPECT_EQ(deleted[0].ids().size(), 2);
    // The screen's retraction took the line away.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(sentence(model, 0), ann() + " rolled a d6: <b>4</b>");
}

TEST(GameLogModel, CardLinksOpenTheirCard)
{
    LogTable table;
    MemoryKeyValueStore store;
    Model model(table["a"], "a", store);
    QList<std::pair<std::optional<QString>, QString>> opened;
    model.setOnCard([&](const std::optional<QString>& id, const QString& name) { opened.append({id, name}); });
    // An address has the form card:id/name, so a slash in the id would move the split point unless
    // it is encoded. The name adds slashes, an ampersand and angle brackets.
    table.push("b", build::card("Fire // Ice & <more>", QJsonValue::Null, "id/with spaces"));
    // A card without an id must arrive as nullopt rather than as an empty string.
    table.push("b", build::virtualCard(false, "Säule des Unvermeidlichen", QJsonValue::Null));
    // Takes the address as it stands in the markup, without undoing HTML entities. That works
    // because an address contains no quotes or ampersands, which the round-trip test checks.
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (int row = 0; row < 2; ++row)
        model.activateLink(href.match(sentence(model, row)).captured(1));
    // Three links to ignore: another scheme, a card address without the slash before the name, and
    // an empty string. The count of two below shows that they opened nothing.
    model.activateLink(QStringLiteral("https://example.org/x"));
    model.activateLink(QStringLiteral("card:nothing-after-the-id"));
    model.activateLink(QString());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].first, std::optional<QString>("id/with spaces"));
    EXPECT_EQ(opened[0].second, "Fire // Ice & <more>");
    EXPECT_EQ(opened[1].first, std::nullopt);
    EXPECT_EQ(opened[1].second, "Säule des Unvermeidlichen");
}

TEST(GameLogModel, CardLinkAddressesRoundTrip)
{
    // The awkward inputs are a missing id, a literal %20 that must not come back as a space, a
    // non-ASCII id and an empty name.
    for (const CardLink& link : {CardLink{"abc", "Opt"}, CardLink{std::nullopt, "A/B %20 & \"q\""},
                                 CardLink{"ü", QString()}}) {
        const QString address = cardLinkAddress(link);
        // The address is placed in a double-quoted HTML attribute, where these characters could
        // end it or be read as markup.
        EXPECT_FALSE(address.contains(u'"') || address.contains(u'&') || address.contains(u'<')) << address.toStdString();
        EXPECT_EQ(parseCardLink(address), link) << address.toStdString();
    }
}

// Every row operation the model reports, as the views see them.
struct Signals {
    // The spies count from here on, so rows the model already has are not reported.
    explicit Signals(Model& model)
        : inserted(&model, &Model::rowsInserted)
        , removed(&model, &Model::rowsRemoved)
        , changed(&model, &Model::dataChanged)
        , reset(&model, &Model::modelReset)
        , moved(&model, &Model::rowsMoved)
        , layout(&model, &Model::layoutChanged)
    {
    }
    // Called between steps, so that each count below belongs to one action alone.
    void clear()
    {
        for (QSignalSpy* spy : {&inserted, &removed, &changed, &reset, &moved, &layout})
            spy->clear();
    }
    // First and last row of a rowsInserted or rowsRemoved signal, whose argument 0 is the parent
    // index. It does not fit dataChanged, which carries model indexes.
    [[nodiscard]] std::pair<int, int> range(QSignalSpy& spy, int index) const
    {
        return {spy.at(index).at(1).toInt(), spy.at(index).at(2).toInt()};
    }
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy changed;
    QSignalSpy reset;
    QSignalSpy moved;
    QSignalSpy layout;
};

TEST(GameLogModel, ReportsOnlyWhatChanged)
{
    LogTable table;
    MemoryKeyValueStore store;
    Model model(table["a"], "a", store);
    Signals seen(model);
    QSignalSpy count(&model, &Model::countChanged);
    // Rolls do not merge even when the same player makes them in a row, which gives five stable
    // rows as a baseline.
    for (int n = 0; n < 5; ++n)
        table.push("a", build::roll(6, {n + 1}));
    ASSERT_EQ(model.rowCount(), 5);
    const QStringList before = sentences(model);
    seen.clear();
    count.clear();

    // An appended line: one inserted row at the end.
    table.push("b", build::life("c", -1), 500);
    ASSERT_EQ(seen.inserted.count(), 1);
    // First and last are both 5: exactly one row, after rows 0 to 4.
    EXPECT_EQ(seen.range(seen.inserted, 0), std::pair(5, 5));
    EXPECT_EQ(seen.removed.count() + seen.changed.count() + seen.reset.count() + seen.layout.count(), 0);
    EXPECT_EQ(count.count(), 1);
    seen.clear();

    // A click merged into the last line: that row changed, nothing else.
    table.push("b", build::life("c", -1), 500);
    EXPECT_EQ(seen.inserted.count() + seen.removed.count() + seen.reset.count(), 0);
    ASSERT_EQ(seen.changed.count(), 1);
    // Top left and bottom right name the same row, so a view repaints only that line.
    EXPECT_EQ(seen.changed.at(0).at(0).value<QModelIndex>().row(), 5);
    EXPECT_EQ(seen.changed.at(0).at(1).value<QModelIndex>().row(), 5);
    EXPECT_EQ(sentence(model, 5), cat() + " life " + danger("\u22122") + by(bob()));
    seen.clear();

    // A line retracted in the middle and restored.
    const QString third = model.entryAt(2)->id();
    table["a"].retract({third});
    table.deliver();
    ASSERT_EQ(seen.removed.count(), 1);
    EXPECT_EQ(seen.range(seen.removed, 0), std::pair(2, 2));
    EXPECT_EQ(seen.inserted.count() + seen.reset.count(), 0);
    // False takes the retraction back.
    table["a"].retract({third}, false);
    table.deliver();
    ASSERT_EQ(seen.inserted.count(), 1);
    // The line returns to its old place at row 2 instead of being appended as new.
    EXPECT_EQ(seen.range(seen.inserted, 0), std::pair(2, 2));
    EXPECT_EQ(seen.reset.count(), 0);
    EXPECT_EQ(sentences(model).mid(0, 5), before);
    EXPECT_EQ(rowIds(model), table.shownIds("a", false));
    seen.clear();

    // Commanders named later change only the lines that name them.
    table.push("a", build::commanderDamage("a", "c", 0, 2));
    // Cat has no commander names yet, so index 0 reads simply "commander".
    EXPECT_EQ(sentence(model, 6), ann() + " took 2 commander damage from " + cat() + "'s commander");
    seen.clear();
    table["c"].setCommanders({"Atraxa"});
    table.deliver();
    EXPECT_EQ(seen.inserted.count() + seen.removed.count() + seen.reset.count(), 0);
    // At least one, because the test leaves open how the changed rows are grouped into signals.
    EXPECT_GE(seen.changed.count(), 1);
    EXPECT_EQ(sentence(model, 6), ann() + " took 2 commander damage from " + cat() + "'s Atraxa");
    EXPECT_EQ(sentences(model).mid(0, 5), before);
}

TEST(GameLogModel, KeepsStepWhenAMergedLineMovesPastAPrivateOne)
{
    LogTable table;
    MemoryKeyValueStore store;
    Model model(table["a"], "a", store);
    Signals seen(model);
    table.push("a", build::life("b", -1), 1000);
    table["a"].showCardTo(card("Opt", "o"), {"b"});
    // showCardTo does not move the clock as push does. With this step the card is at 1000 ms and
    // the second click at 2000 ms, counted from the first click, so the merged line is clearly the
    // newer one.
    table.clock.advance(1000);
    table.push("a", build::life("b", -1), 1000); // merged: the life line is now newer than the card
    EXPECT_EQ(rowIds(model), table.shownIds("a", false));
    EXPECT_EQ(sentences(model),
              (QStringList{"<b>" + font(kSeat[0], "You") + "</b> showed " + link("o", "Opt") + " to " + bob()
                               + hint(" (privately)"),
                           bob() + " life " + danger("\u22122") + by(ann())}));
    // The change of order must reach the views as row operations; a reset would make them rebuild
    // every row. Which operations are used is left open.
    EXPECT_EQ(seen.reset.count(), 0);

    // A new game replaces every line, still row by row.
    table.push("c", build::reset(30));
    EXPECT_EQ(rowIds(model), table.shownIds("a", false));
    EXPECT_EQ(seen.reset.count(), 0);
    // Two rows, not one: the private card outlives the new game and stays above its line.
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_TRUE(model.entryAt(0)->isPrivate);
    // Takes effect in Ann's document at once, without a delivery.
    table["a"].forgetPrivate(model.entryAt(0)->id());
    EXPECT_EQ(rowIds(model), table.shownIds("a", false));
    EXPECT_EQ(model.rowCount(), 1);
}

TEST(GameLogModel, HidingTrackingLinesIsKeptAndShowsTheHint)
{
    LogTable table;
    MemoryKeyValueStore store;
    {
        // Lives only in this block, so the second model can learn the setting from nowhere but the
        // store.
        Model model(table["a"], "a", store);
        EXPECT_TRUE(model.empty());
        // An empty log does not count as all hidden; the two states have different hints.
        EXPECT_FALSE(model.allHidden());
        EXPECT_FALSE(model.hideTracking());
        EXPECT_EQ(model.emptyHint(),
                  "Life changes, turns, rolls and the cards players show, play and tap will appear here.");
        table.push("b", build::play("Opt", "o"), 5000);
        table.push("b", build::tap(true, "Forest", "f"), 5000);
        EXPECT_FALSE(model.empty());
        EXPECT_EQ(model.trackingCount(), 2);
        EXPECT_EQ(model.toggleText(), "Card tracking");
        EXPECT_EQ(model.toggleTooltip(), "Keep only life, damage, turns, rolls and what players show");

        Signals seen(model);
        // Both rows are tracking lines, so the list empties while the log itself does not:
        // allHidden becomes true.
        model.setHideTracking(true);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(seen.reset.count(), 0);
        EXPECT_TRUE(model.allHidden());
        EXPECT_EQ(model.allHiddenHint(), "Only card tracking lines so far, and those are hidden.");
        EXPECT_EQ(model.toggleText(), "Card tracking hidden (2)");
        EXPECT_EQ(model.toggleTooltip(), "Show the cards tracking saw played and tapped");
        EXPECT_EQ(store.read(settings::kLogHideTracking), std::optional<QString>("true"));
    }
    // A model made later starts hiding; other lines show among the hidden ones.
    Model model(table["a"], "a", store);
    EXPECT_TRUE(model.hideTracking());
    EXPECT_TRUE(model.allHidden());
    table.push("a", build::life("a", 3));
    table.push("b", build::zone("exile", "Opt", "o"));
    EXPECT_FALSE(model.allHidden());
    // Play, tap and the new exile line: hidden lines are still counted as they arrive.
    EXPECT_EQ(model.trackingCount(), 3);
    EXPECT_EQ(sentences(model), QStringList{ann() + " life " + ok("+3")});
    Signals seen(model);
    model.setHideTracking(false);
    EXPECT_EQ(seen.reset.count(), 0);
    // The tracking lines come back in their log positions around the life line, not at the end.
    EXPECT_EQ(rowIds(model), table.shownIds("a", false));
    // Turning the setting off writes "false" rather than removing the key.
    EXPECT_EQ(store.read(settings::kLogHideTracking), std::optional<QString>("false"));
}

TEST(GameLogModel, TimeHasTwoDigitHourAndMinute)
{
    LogTable table;
    MemoryKeyValueStore store;
    Model model(table["a"], "a", store);
    table.push("a", build::life("a", 1));
    const QString time = model.data(model.index(0), Model::TimeRole).toString();
    // Any single non-digit may separate the two, since that depends on the locale. The pattern is
    // open at the end, so text after the minutes is accepted.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\D\\d\\d")).match(time).hasMatch()) << time.toStdString();
    EXPECT_EQ(time, game::logTimeText(model.entryAt(0)->t, QLocale()));
}

TEST(GameLogModel, StopsListeningWhenGone)
{
    LogTable table;
    MemoryKeyValueStore store;
    // Compared as a difference, so handlers the document may already have do not matter.
    const int before = table["a"].changed.handlerCount();
    // Held by pointer so that the test can end the model's life while the document lives on.
    auto model = std::make_unique<Model>(table["a"], "a", store);
    EXPECT_EQ(table["a"].changed.handlerCount(), before + 1);
    model.reset();
    EXPECT_EQ(table["a"].changed.handlerCount(), before);
    // A handler left behind would be called on the destroyed model by this event.
    table.push("a", build::life("a", 1));
}

} // namespace
