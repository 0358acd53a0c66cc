// The player panel model on real game documents: the events each control appends, the rows and
// texts of the details, the removal vote, the own commanders and the badges.
#include "seat/playerpanelmodel.h"
#include "seat/stepkeys.h"
#include "seattable.h"

#include "core/json.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using hl::seat::PlayerPanelModel;
using hl::seat::StepKeys;
using hl::test::SeatTable;

namespace {

// Objects compare by key and value, not by the order of insertion, so the cases can list their
// fields in any order. A key given twice would keep its last value.
QJsonObject object(std::initializer_list<std::pair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto& [k, v] : fields)
        o.insert(k, v);
    return o;
}

// Each panel works on its viewer's own document. What a panel appends is visible at once to panels
// with the same viewer, while those of other viewers see it only after table.deliver(). Tests use
// this to tell a local effect from a received one.
class PanelTest : public ::testing::Test {
protected:
    // Three players are the base for the numbers below: two opponents in the damage rows and two
    // votes needed for a removal.
    PanelTest() { table.seat({{"ann", "Ann"}, {"ben", "Ben"}, {"cat", "Cat"}}); }

    // `viewer`'s panel for `player`'s tile.
    std::unique_ptr<PlayerPanelModel> panel(const QString& viewer, const QString& player, bool withCards = false)
    {
        // A null services pointer is a supported state: the panel then shows commanders by name
        // only. Only the badge test asks for card services, which brings network lookups with it.
        return std::make_unique<PlayerPanelModel>(table[viewer], player, withCards ? &table.services : nullptr);
    }

    // An index out of range gives an empty map instead of a crash, and its fields then read as
    // empty strings, 0 or false. The tests assert the list size first wherever such a value could
    // pass as correct.
    static QVariantMap row(const QVariantList& rows, int i) { return rows.value(i).toMap(); }

    // The panels hold on to documents owned here. They are locals of the test bodies, so they are
    // gone before the fixture destroys the table.
    SeatTable table;
};

} // namespace

TEST(StepKeys, ShiftStepsByFive)
{
    // Shift multiplies the direction by five and keeps its sign. Control changes nothing, neither
    // alone nor together with Shift.
    EXPECT_EQ(StepKeys::stepOf(1, Qt::NoModifier), 1);
    EXPECT_EQ(StepKeys::stepOf(-1, Qt::NoModifier), -1);
    EXPECT_EQ(StepKeys::stepOf(1, Qt::ShiftModifier), 5);
    EXPECT_EQ(StepKeys::stepOf(-1, Qt::ShiftModifier | Qt::ControlModifier), -5);
    EXPECT_EQ(StepKeys::stepOf(-1, Qt::ControlModifier), -1);
}

TEST_F(PanelTest, EveryControlAppendsItsEventForTheTilesPlayer)
{
    auto ben = panel("ann", "ben");
    ASSERT_TRUE(ben->present());
    struct Case {
        std::function<void()> act;
        QJsonObject fields;
    };
    // The order matters for the toggles, since all rows act on one document: the first call makes
    // ben the holder, the second finds him holding and writes null. The wheel uses only the sign
    // of its delta, and 0 counts as down. Poison has its own event kind even when it goes through
    // changeCounter, while the other counters share ctr and carry a key.
    const std::vector<Case> cases = {
        {[&] { ben->changeLife(-1); }, object({{"k", "life"}, {"p", "ben"}, {"d", -1}})},
        {[&] { ben->changeLife(5); }, object({{"k", "life"}, {"p", "ben"}, {"d", 5}})},
        {[&] { ben->wheelLife(120); }, object({{"k", "life"}, {"p", "ben"}, {"d", 1}})},
        {[&] { ben->wheelLife(-120); }, object({{"k", "life"}, {"p", "ben"}, {"d", -1}})},
        {[&] { ben->wheelLife(0); }, object({{"k", "life"}, {"p", "ben"}, {"d", -1}})},
        {[&] { ben->changePoison(1); }, object({{"k", "poison"}, {"p", "ben"}, {"d", 1}})},
        {[&] { ben->changeCounter("poison", -5); }, object({{"k", "poison"}, {"p", "ben"}, {"d", -5}})},
        {[&] { ben->changeCommanderDamage("cat", 1, 5); },
         object({{"k", "cmdr"}, {"p", "ben"}, {"s", "cat"}, {"i", 1}, {"d", 5}})},
        {[&] { ben->changeCommanderDamage("ann", 0, -1); },
         object({{"k", "cmdr"}, {"p", "ben"}, {"s", "ann"}, {"i", 0}, {"d", -1}})},
        {[&] { ben->changeCounter("energy", 1); }, object({{"k", "ctr"}, {"p", "ben"}, {"key", "energy"}, {"d", 1}})},
        {[&] { ben->changeCounter("experience", -1); },
         object({{"k", "ctr"}, {"p", "ben"}, {"key", "experience"}, {"d", -1}})},
        {[&] { ben->changeCounter("rad", 5); }, object({{"k", "ctr"}, {"p", "ben"}, {"key", "rad"}, {"d", 5}})},
        {[&] { ben->changeTax(1, 1); }, object({{"k", "tax"}, {"p", "ben"}, {"i", 1}, {"d", 1}})},
        {[&] { ben->changeTax(0, -1); }, object({{"k", "tax"}, {"p", "ben"}, {"i", 0}, {"d", -1}})},
        {[&] { ben->toggleMonarch(); }, object({{"k", "monarch"}, {"p", "ben"}})},
        {[&] { ben->toggleMonarch(); }, object({{"k", "monarch"}, {"p", QJsonValue::Null}})},
        {[&] { ben->toggleInitiative(); }, object({{"k", "initiative"}, {"p", "ben"}})},
        {[&] { ben->toggleInitiative(); }, object({{"k", "initiative"}, {"p", QJsonValue::Null}})},
    };
    qsizetype count = table.events("ann").size();
    for (const Case& c : cases) {
        c.act();
        // Exactly one event per action. The test has to stop on a mismatch, because the last event
        // would otherwise belong to an earlier row.
        ASSERT_EQ(table.events("ann").size(), ++count) << hl::jsonText(c.fields).toStdString();
        EXPECT_EQ(table.lastFields("ann"), c.fields);
        // The author is the viewer, while p names the player whose tile was used.
        EXPECT_EQ(table.lastEvent("ann").value("by").toString(), "ann");
    }
    // Values that name no counter or slot append nothing.
    ben->changeCounter("mana", 1);
    // Tax accepts the slots 0 and 1 in the cases above, so 2 is the first one past the end.
    ben->changeTax(2, 1);
    ben->changeCommanderDamage("cat", -1, 1);
    EXPECT_EQ(table.events("ann").size(), count);
}

TEST_F(PanelTest, FollowsTheDocumentWithLifeColoursChipsAndDesignations)
{
    auto ben = panel("ann", "ben");
    // The same tile seen through Cat's document, so her actions reach Ben's panel only by
    // delivery.
    auto fromCat = panel("cat", "ben");
    QSignalSpy changed(ben.get(), &PlayerPanelModel::changed);
    EXPECT_EQ(ben->life(), 40);
    EXPECT_EQ(ben->lifeLevel(), "");
    EXPECT_TRUE(ben->chips().isEmpty());
    EXPECT_EQ(ben->taxHint(), "Tax is 0 mana ({2} per previous cast).");
    EXPECT_EQ(ben->detailsTitle(), "Ben details");

    fromCat->changeLife(-30);
    table.deliver();
    // Only a lower bound, so the test does not depend on how many signals one delivery causes.
    EXPECT_GE(changed.count(), 1);
    // 40 - 30 leaves 10, which is already a warning. The next steps go to 0, where danger begins
    // to be expected, and on to -1: life is not held at zero.
    EXPECT_EQ(ben->life(), 10);
    EXPECT_EQ(ben->lifeLevel(), "warning");
    ben->changeLife(-10);
    EXPECT_EQ(ben->lifeLevel(), "danger");
    ben->changeLife(-1);
    EXPECT_EQ(ben->life(), -1);
    EXPECT_EQ(ben->lifeLevel(), "danger");

    ben->changePoison(3);
    ben->changeCommanderDamage("cat", 0, 4);
    ben->changeCommanderDamage("ann", 0, 7);
    ben->changeTax(0, 1);
    ben->changeTax(1, 2);
    const QVariantList chips = ben->chips();
    // Three chips from five changes. The damage chip shows the highest single commander, 7 and not
    // 4 + 7, and the tax chip adds up both slots: 1 + 2 casts at 2 mana make 6.
    ASSERT_EQ(chips.size(), 3);
    const QStringList texts = {"☠ 3", "⚔ 7", "+6"};
    const QStringList colours = {"#7dc242", "#ff9f7a", "#9ecbff"};
    const QStringList tips = {"Poison counters", "Most commander damage from one commander", "Commander tax"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row(chips, i).value("text").toString(), texts[i]);
        EXPECT_EQ(row(chips, i).value("colour").toString(), colours[i]);
        EXPECT_EQ(row(chips, i).value("tip").toString(), tips[i]);
    }
    EXPECT_EQ(ben->taxHint(), "Tax is 6 mana ({2} per previous cast).");

    // Only the tax chip when the rest is back to 0.
    ben->changePoison(-5);
    ben->changeCommanderDamage("ann", 0, -7);
    ben->changeCommanderDamage("cat", 0, -4);
    // The poison step of -5 was larger than the 3 counters present, and still no poison chip may
    // remain.
    ASSERT_EQ(ben->chips().size(), 1);
    EXPECT_EQ(row(ben->chips(), 0).value("kind").toString(), "tax");

    EXPECT_EQ(ben->monarchText(), "Make monarch");
    EXPECT_EQ(ben->initiativeText(), "Initiative");
    // Cat gives both designations, which shows that the button texts follow the state and not who
    // set it.
    fromCat->toggleMonarch();
    fromCat->toggleInitiative();
    table.deliver();
    EXPECT_TRUE(ben->isMonarch());
    EXPECT_EQ(ben->monarchText(), "Remove monarch");
    EXPECT_EQ(ben->initiativeText(), "Remove");
    // Another player made monarch takes it from Ben.
    panel("ann", "cat")->toggleMonarch();
    // No delivery is needed here, because the short-lived panel for Cat's tile writes to Ann's
    // document, the one this panel reads. The designation has a single holder, so naming Cat is
    // enough to clear Ben.
    EXPECT_FALSE(ben->isMonarch());
    EXPECT_EQ(ben->monarchText(), "Make monarch");
}

TEST_F(PanelTest, DetailRowsPerOpponentAndCommanderSlot)
{
    // Commanders are set through each player's own document, so they must be delivered before
    // Ben's panel can list them.
    table["cat"].setCommanders({"Thrasios, Triton Hero", "Tymna the Weaver"});
    table["ann"].setCommanders({"Avenger of Zendikar"});
    table.deliver();
    auto ben = panel("ben", "ben");
    ben->changeCommanderDamage("cat", 1, 6);
    EXPECT_FALSE(ben->noOpponents());
    const QVariantList rows = ben->damageRows();
    // One row per commander of each opponent, without Ben himself: one for Ann and two for Cat.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(row(rows, 0).value("label").toString(), "Ann · Avenger of Zendikar");
    EXPECT_EQ(row(rows, 0).value("source").toString(), "ann");
    EXPECT_EQ(row(rows, 0).value("colour").toString(), "#d9a846");
    EXPECT_EQ(row(rows, 1).value("label").toString(), "Cat · Thrasios, Triton Hero");
    // The damage went to slot 1, so Cat's first commander must stay at 0 while the second shows 6.
    EXPECT_EQ(row(rows, 1).value("value").toDouble(), 0);
    EXPECT_EQ(row(rows, 2).value("label").toString(), "Cat · Tymna the Weaver");
    EXPECT_EQ(row(rows, 2).value("slot").toInt(), 1);
    EXPECT_EQ(row(rows, 2).value("value").toDouble(), 6);
    EXPECT_EQ(row(rows, 2).value("colour").toString(), "#e5704d");

    // A player without commanders has one unnamed row; Ann's tax rows follow her commanders.
    auto ann = panel("ben", "ann");
    const QVariantList annRows = ann->damageRows();
    // One unnamed row for Ben and two for Cat.
    ASSERT_EQ(annRows.size(), 3);
    EXPECT_EQ(row(annRows, 0).value("label").toString(), "Ben");
    const QVariantList tax = ann->taxRows();
    ASSERT_EQ(tax.size(), 1);
    EXPECT_EQ(row(tax, 0).value("label").toString(), "Avenger of Zendikar · casts");
    const QVariantList benTax = ben->taxRows();
    // Without commanders there is still one tax row, under a general label, so the casts can be
    // counted before a name is set.
    ASSERT_EQ(benTax.size(), 1);
    EXPECT_EQ(row(benTax, 0).value("label").toString(), "Commander · casts");
    const QVariantList catTax = panel("ben", "cat")->taxRows();
    ASSERT_EQ(catTax.size(), 2);
    EXPECT_EQ(row(catTax, 1).value("label").toString(), "Tymna the Weaver · casts");

    // Ben has no counters at this point, so the rows are there for counters at 0 too, in this
    // fixed order.
    const QVariantList counters = ben->counterRows();
    QStringList labels;
    for (const QVariant& r : counters)
        labels.append(r.toMap().value("label").toString());
    EXPECT_EQ(labels, QStringList({"Poison", "Energy", "Experience", "Rad"}));
}

TEST_F(PanelTest, ListsAreSignalledOnlyWhenTheyChange)
{
    auto ben = panel("ann", "ben");
    // One spy per list, because each has its own signal. A list that signals without having
    // changed would make its views rebuild for nothing.
    QSignalSpy damage(ben.get(), &PlayerPanelModel::damageRowsChanged);
    QSignalSpy counters(ben.get(), &PlayerPanelModel::counterRowsChanged);
    QSignalSpy chips(ben.get(), &PlayerPanelModel::chipsChanged);
    QSignalSpy mana(ben.get(), &PlayerPanelModel::manaChanged);
    QSignalSpy values(ben.get(), &PlayerPanelModel::changed);
    // Life and another player's numbers leave the rows alone.
    ben->changeLife(-3);
    panel("ann", "cat")->changePoison(2);
    table["ann"].setBoard(QJsonObject{{"cards", QJsonArray{}}, {"mana", QJsonObject{{"total", 0}}}});
    // Ben's life, Cat's poison and Ann's board each raise the general signal once, although two of
    // them concern other players. None of the list signals may follow.
    EXPECT_EQ(values.count(), 3);
    EXPECT_EQ(damage.count(), 0);
    EXPECT_EQ(counters.count(), 0);
    EXPECT_EQ(chips.count(), 0);
    EXPECT_EQ(mana.count(), 0);
    ben->changePoison(1);
    // One poison step touches two lists: the counter row takes the new value and a chip appears.
    EXPECT_EQ(counters.count(), 1);
    EXPECT_EQ(chips.count(), 1);
    EXPECT_EQ(damage.count(), 0);
    ben->changeCommanderDamage("cat", 0, 2);
    EXPECT_EQ(damage.count(), 1);
    // The board goes into Ben's own document, hence the delivery. Its total is 0, yet going from
    // no board to an empty one counts as a change.
    table["ben"].setBoard(QJsonObject{{"cards", QJsonArray{}}, {"mana", QJsonObject{{"total", 0}}}});
    table.deliver();
    EXPECT_EQ(mana.count(), 1);
}

TEST(PanelAlone, NoOpponentsYet)
{
    SeatTable table;
    table.seat({{"ann", "Ann"}});
    // Declared after the table, so the model is destroyed first and never outlives the document it
    // reads.
    PlayerPanelModel ann(table["ann"], "ann", nullptr);
    EXPECT_TRUE(ann.noOpponents());
    EXPECT_TRUE(ann.damageRows().isEmpty());
    // The tax row belongs to the player and not to opponents, so it is there even for someone
    // sitting alone.
    EXPECT_EQ(ann.taxRows().size(), 1);
}

TEST_F(PanelTest, RemovalVoteTextsAndButtons)
{
    auto benByAnn = panel("ann", "ben");
    auto benByCat = panel("cat", "ben");
    auto own = panel("ann", "ann");
    EXPECT_FALSE(own->showTable());
    EXPECT_TRUE(own->showOwnCommanders());
    EXPECT_TRUE(benByAnn->showTable());
    EXPECT_FALSE(benByAnn->showOwnCommanders());

    EXPECT_FALSE(benByAnn->voteOpen());
    EXPECT_FALSE(benByAnn->confirming());
    // The confirmation clears when the popover closes.
    benByAnn->setDetailsOpen(true);
    // Asking only sets a flag in this panel. Closing the popover or cancelling clears it, and the
    // event count of 0 below proves that nothing reached the document.
    benByAnn->askRemoval();
    EXPECT_TRUE(benByAnn->confirming());
    benByAnn->setDetailsOpen(false);
    EXPECT_FALSE(benByAnn->confirming());
    benByAnn->askRemoval();
    benByAnn->cancelRemoval();
    EXPECT_FALSE(benByAnn->confirming());
    EXPECT_EQ(table.events("ann").size(), 0);

    benByAnn->askRemoval();
    // Starting the vote appends the kick event and ends the confirmation. The event also counts as
    // Ann's own vote, so the hint starts at 1 of 2 and her button already reads as voted.
    benByAnn->startVote();
    EXPECT_FALSE(benByAnn->confirming());
    EXPECT_EQ(table.lastFields("ann"), object({{"k", "kick"}, {"p", "ben"}}));
    // Cat's panel learns of the vote only through this delivery.
    table.deliver();
    EXPECT_TRUE(benByAnn->voteOpen());
    EXPECT_EQ(benByAnn->voteHint(), "Vote to remove Ben: 1 of 2 needed (Ann).");
    EXPECT_TRUE(benByAnn->voted());
    EXPECT_EQ(benByAnn->voteButtonText(), "You voted");
    EXPECT_TRUE(benByCat->voteOpen());
    EXPECT_FALSE(benByCat->voted());
    EXPECT_EQ(benByCat->voteButtonText(), "Agree: remove them");
    // A repeated vote appends nothing.
    const qsizetype before = table.events("ann").size();
    benByAnn->vote();
    EXPECT_EQ(table.events("ann").size(), before);

    // The second of two needed votes removes Ben. After delivery Ann's panel finds him gone, and
    // the vote is closed with him.
    benByCat->vote();
    table.deliver();
    EXPECT_FALSE(benByAnn->present());
    EXPECT_FALSE(benByAnn->voteOpen());
}

TEST_F(PanelTest, OwnCommandersAndTheSearchPlaceholder)
{
    auto own = panel("ann", "ann");
    EXPECT_EQ(own->ownCommandersHeading(), "Your commander");
    // The search is offered while there is room for another commander: the placeholder changes
    // after the first, and the field goes away after the second.
    EXPECT_TRUE(own->showSearch());
    EXPECT_EQ(own->searchPlaceholder(), "Set your commander…");

    own->addCommander("Thrasios, Triton Hero");
    EXPECT_EQ(own->commanders(), QStringList{"Thrasios, Triton Hero"});
    EXPECT_TRUE(own->showSearch());
    EXPECT_EQ(own->searchPlaceholder(), "Add partner / background…");

    own->addCommander("Tymna the Weaver");
    EXPECT_EQ(own->commanders(), QStringList({"Thrasios, Triton Hero", "Tymna the Weaver"}));
    EXPECT_EQ(own->ownCommandersHeading(), "Your commanders");
    EXPECT_FALSE(own->showSearch());

    // Removing slot 0 moves the second commander up, so one name is left and the search comes back
    // with the partner text.
    own->removeCommander(0);
    EXPECT_EQ(own->commanders(), QStringList{"Tymna the Weaver"});
    EXPECT_TRUE(own->showSearch());
    EXPECT_EQ(own->searchPlaceholder(), "Add partner / background…");
    // Commanders are a record, not events; others see them.
    EXPECT_EQ(table.events("ann").size(), 0);
    table.deliver();
    EXPECT_EQ(panel("ben", "ann")->commanders(), QStringList{"Tymna the Weaver"});
    // Another player's tile cannot change them.
    panel("ben", "ann")->addCommander("Sol Ring");
    // Delivered on purpose: had Ben's attempt been accepted in his document, it would now show in
    // Ann's panel.
    table.deliver();
    EXPECT_EQ(own->commanders(), QStringList{"Tymna the Weaver"});
}

TEST_F(PanelTest, CommanderBadgesShowTheTaxedCostOnceTheCardIsKnown)
{
    table["ann"].setCommanders({"Avenger of Zendikar", "No Such Card"});
    auto ann = panel("ann", "ann", true);
    // One earlier cast, recorded before the card is known, so the tax has to be applied once the
    // cost arrives.
    ann->changeTax(0, 1);
    // While the lookups are pending: names only.
    QVariantList badges = ann->commanderBadges();
    // No event loop has run since the panel was made, so no reply can have been handled yet and
    // the pending state is certain.
    ASSERT_EQ(badges.size(), 2);
    EXPECT_FALSE(row(badges, 0).value("loaded").toBool());
    EXPECT_TRUE(row(badges, 0).value("pips").toList().isEmpty());
    EXPECT_EQ(row(badges, 0).value("tip").toString(), "Commander: Avenger of Zendikar");

    // At least two requests must have gone out before the results are judged. Otherwise the
    // unknown card would look unloaded merely because nobody had asked for it yet.
    ASSERT_TRUE(table.runUntil([&] { return table.fixtures.serverConst().requests().size() >= 2; }));
    ASSERT_TRUE(table.runUntil([&] { return row(ann->commanderBadges(), 0).value("loaded").toBool(); }));
    // The first badge being loaded says nothing about the other reply, so a short wait lets that
    // one arrive as well.
    QTest::qWait(20);
    // The list is a copy taken earlier and does not follow the model, so it is fetched again.
    badges = ann->commanderBadges();
    const QVariantList pips = row(badges, 0).value("pips").toList();
    // {5}{G}{G} with one earlier cast: 5 + 2 gives the ringed 7, followed by the two unchanged G
    // pips.
    ASSERT_EQ(pips.size(), 3);
    EXPECT_EQ(pips[0].toMap().value("text").toString(), "7");
    EXPECT_TRUE(pips[0].toMap().value("ring").toBool());
    EXPECT_EQ(pips[1].toMap().value("text").toString(), "G");
    EXPECT_EQ(row(badges, 0).value("tip").toString(),
              "Commander: Avenger of Zendikar\nCost: {5}{G}{G}\nCommander tax: +{2} (cast 1 time before)");
    // A card the database does not know: the name and its line only.
    EXPECT_FALSE(row(badges, 1).value("loaded").toBool());
    EXPECT_EQ(row(badges, 1).value("tip").toString(), "Commander: No Such Card");

    // Without card services: names only.
    auto plain = panel("ben", "ann");
    table.deliver();
    // The recorded cast is not mentioned either: without a card the tooltip keeps to its first
    // line.
    EXPECT_EQ(row(plain->commanderBadges(), 0).value("tip").toString(), "Commander: Avenger of Zendikar");
}

TEST_F(PanelTest, BoardManaFromTheTrackedBoard)
{
    auto ann = panel("ben", "ann");
    // Having no board is a state of its own, different from a board with 0 mana.
    EXPECT_FALSE(ann->hasBoard());
    table["ann"].setBoard(QJsonObject{
        {"cards", QJsonArray{QJsonObject{{"name", "Forest"}, {"tapped", false}}, QJsonObject{{"name", QJsonValue::Null}, {"tapped", true}}}},
        {"mana", QJsonObject{{"W", 0}, {"U", 0}, {"B", 0}, {"R", 0}, {"G", 1}, {"C", 0}, {"total", 1}}},
        {"at", 1}});
    table.deliver();
    EXPECT_TRUE(ann->hasBoard());
    EXPECT_EQ(ann->manaTotal(), 1);
    // Five of the six colours are 0 and give no pip.
    ASSERT_EQ(ann->manaPips().size(), 1);
    EXPECT_EQ(row(ann->manaPips(), 0).value("letter").toString(), "G");
    EXPECT_EQ(row(ann->manaPips(), 0).value("colour").toString(), "#86cf95");
    EXPECT_EQ(ann->manaTip(), "1 mana available from untapped permanents: 1 green.\n"
                              "A source that makes several colours counts toward each.\n"
                              "On the table: Forest, unrecognized card (tapped).");
}
