// The life panel and the details popover offscreen, over a real game document: clicks on the
// buttons and steppers append the events, Shift steps by five, chips open the popover and
// Escape closes it.
#include "seat/playerpanelmodel.h"
#include "seattable.h"
#include "support/quickitems.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using hl::seat::PlayerPanelModel;

namespace {

// Puts a piece of QML into a real window, with a panel model over the viewer's document. A test
// calls load() first, since the item lookups and clicks all need the window it makes. A click then
// runs through the view and the model into the document, where last() reads the resulting event.
class SeatViewTest : public ::testing::Test {
protected:
    // The QML modules are linked into the program as resources, so the engine needs the resource
    // root as an import path to find them.
    SeatViewTest()
    {
        table.seat({{"ann", "Ann"}, {"ben", "Ben"}});
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    // The window does not own the root item: setParentItem() sets only the visual parent. It is
    // deleted by hand, and first, while the window, engine and model it uses still exist. If
    // load() never got as far as creating it, the pointer is null and the delete does nothing.
    ~SeatViewTest() override
    {
        delete root;
        window.reset();
    }

    // The body lands inside an item with the id root, which is why the snippets can write
    // root.player and root.services. A failed assertion returns from this function only, and the
    // test body goes on.
    void load(const QString& viewer, const QString& player, const QByteArray& body)
    {
        model = std::make_unique<PlayerPanelModel>(table[viewer], player, &table.services);
        const QByteArray qml = "import QtQuick\nimport Hearthlark.Seat\nimport Hearthlark.Cards\n"
                               "Item {\n  id: root\n  required property PlayerPanelModel player\n"
                               "  required property CardServices services\n"
                             + body + "\n}\n";
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/seattest/View.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(640, 720);
        // Both properties are declared required, so they must be given during creation; setting
        // them afterwards would be too late.
        QObject* object = component.createWithInitialProperties(
            {{"player", QVariant::fromValue(model.get())}, {"services", QVariant::fromValue(&table.services)}});
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(object);
        // Without this the item would belong to no scene, and so would be neither drawn nor
        // reached by clicks.
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(640, 720));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QQuickItem* item(const QString& name) const { return hl::test::findItem(window->contentItem(), name); }
    // An item counts as shown only if it exists and it and all its parents are visible. A missing
    // item gives false, so a negative check also passes for a misspelt name; the tests mostly pair
    // it with a positive check of the same name.
    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        for (QQuickItem* i = found; i; i = i->parentItem())
            if (!i->isVisible())
                return false;
        return found != nullptr;
    }
    void click(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        clickItem(item(name), modifiers);
    }
    // A button named `name` inside the item named `within` (a stepper's "decrease", say).
    void clickIn(const QString& within, const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        clickItem(hl::test::findItem(item(within), name), modifiers);
    }
    void clickItem(QQuickItem* target, Qt::KeyboardModifiers modifiers)
    {
        ASSERT_NE(target, nullptr);
        (void)window->grabWindow();
        // The grab before this forces a frame, so pending layout is done when the centre is worked
        // out. The click goes to a point of the window and not to the item itself, so whatever
        // lies on top there receives it.
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window.get(), Qt::LeftButton, modifiers, centre);
        // Lets bindings and delegates catch up, so that the test can check the view right after
        // the click.
        QCoreApplication::processEvents();
    }
    // Reads Ann's document, so it fits only tests that load the view with ann as the viewer.
    QJsonObject last() const { return table.lastFields("ann"); }

    // Members are destroyed in reverse order, so the table comes first here: the model reads its
    // documents and must go before it.
    hl::test::SeatTable table;
    std::unique_ptr<PlayerPanelModel> model;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
};

// The tile is 480 by 600 in a window of 640 by 720. The rectangle starts at y 650, below the tile,
// and gives the tests a place to press outside the popover.
const char kTile[] = R"(
  Item {
    id: tile
    objectName: "tile"
    width: 480; height: 600
    LifePanel { objectName: "lifePanel"; anchors.right: parent.right; anchors.top: parent.top; player: root.player }
    PlayerDetails { objectName: "details"; player: root.player; services: root.services }
  }
  Rectangle { objectName: "outside"; x: 10; y: 650; width: 60; height: 40 }
)";

} // namespace

TEST_F(SeatViewTest, LifeButtonsAppendLifeEventsWithShiftSteps)
{
    load("ann", "ben", kTile);
    QQuickItem* value = item("lifeValue");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->property("text").toString(), "40");
    // The full-size panel; the compact one is checked against 22 further down.
    EXPECT_EQ(value->property("font").value<QFont>().pixelSize(), 40);

    QAccessible::setActive(true);
    for (const auto& [name, label] : {std::pair("loseLife", "lose life"), std::pair("gainLife", "gain life"),
                                      std::pair("detailsChip", "Commander damage, poison, counters")}) {
        // Checked for null before use, since an item without an accessible interface would
        // otherwise crash the test instead of failing it.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(item(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(QAccessible::Name), label);
    }

    click("loseLife");
    EXPECT_EQ(last(), QJsonObject({{"k", "life"}, {"p", "ben"}, {"d", -1}}));
    click("gainLife", Qt::ShiftModifier);
    EXPECT_EQ(last(), QJsonObject({{"k", "life"}, {"p", "ben"}, {"d", 5}}));
    click("loseLife", Qt::ShiftModifier);
    EXPECT_EQ(last(), QJsonObject({{"k", "life"}, {"p", "ben"}, {"d", -5}}));
    EXPECT_EQ(table.events("ann").size(), 3);
    // 40 - 1 + 5 - 5 = 39, so the view shows the sum of all three events and not just the last
    // one.
    EXPECT_EQ(value->property("text").toString(), "39");

    // The wheel over the value: up adds one.
    (void)window->grabWindow();
    const QPoint centre = value->mapToScene(QPointF(value->width() / 2, value->height() / 2)).toPoint();
    // An angle delta of 120 is one notch of a common mouse wheel. The event is sent to the window,
    // which passes it on by position, so the value has to lie under that point.
    QWheelEvent up(centre, window->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &up);
    EXPECT_EQ(last(), QJsonObject({{"k", "life"}, {"p", "ben"}, {"d", 1}}));
}

TEST_F(SeatViewTest, ChipsOpenTheDetailsWhoseStepperAppendsEvents)
{
    load("ann", "ben", kTile);
    EXPECT_FALSE(shown("chip-poison"));
    // Changed through the model and not by a click, to show that the view follows changes it did
    // not cause.
    model->changePoison(2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("chip-poison"));
    EXPECT_EQ(item("chip-poison")->property("label").toString(), "☠ 2");
    EXPECT_FALSE(item("detailsChip")->property("checked").toBool());

    click("chip-poison");
    EXPECT_TRUE(model->detailsOpen());
    // The model's flag is set as soon as the chip is clicked, while the popover may need more time
    // to appear. Clicks into it must therefore wait for one of its items and not for the flag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("detailsClose"); }));
    EXPECT_TRUE(item("detailsChip")->property("checked").toBool());
    // Other players' tiles have the Table section and not the own commanders.
    EXPECT_TRUE(shown("removeButton"));
    EXPECT_FALSE(shown("ownCommanders"));

    for (const char* label : {"decrease", "increase"}) {
        // Every stepper uses the same two button names, so the search has to start inside the
        // stepper that is meant.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(
            hl::test::findItem(item("counterStepper-poison"), QString::fromLatin1(label)));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(QAccessible::Name), label);
    }
    clickIn("counterStepper-poison", "increase");
    EXPECT_EQ(last(), QJsonObject({{"k", "poison"}, {"p", "ben"}, {"d", 1}}));
    clickIn("counterStepper-poison", "increase", Qt::ShiftModifier);
    EXPECT_EQ(last(), QJsonObject({{"k", "poison"}, {"p", "ben"}, {"d", 5}}));
    // 2 from the model, then 1, then 5 with Shift.
    EXPECT_EQ(hl::test::findItem(item("counterStepper-poison"), "stepperValue")->property("text").toString(), "8");
    // Energy is at 0 here, and the decrease is appended as an event all the same.
    clickIn("counterStepper-energy", "decrease");
    EXPECT_EQ(last(), QJsonObject({{"k", "ctr"}, {"p", "ben"}, {"key", "energy"}, {"d", -1}}));
    clickIn("taxStepper0", "increase");
    EXPECT_EQ(last(), QJsonObject({{"k", "tax"}, {"p", "ben"}, {"i", 0}, {"d", 1}}));
    // Ann is Ben's only opponent and has no commander set, so row 0 is her unnamed one, with slot
    // 0.
    clickIn("damageStepper0", "decrease");
    EXPECT_EQ(last(), QJsonObject({{"k", "cmdr"}, {"p", "ben"}, {"s", "ann"}, {"i", 0}, {"d", -1}}));

    // The removal confirmation, cleared when Escape closes the popover.
    click("removeButton");
    EXPECT_TRUE(model->confirming());
    // The button that starts the vote appears only after the confirmation was asked for. Waiting
    // for it also makes sure that Escape meets the confirmation in its open state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("startVoteButton"); }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->detailsOpen(); }));
    EXPECT_FALSE(model->confirming());

    // A press outside closes it too; the Close button as well.
    click("detailsChip");
    // The popover must be open on screen before the press outside, or there would be nothing for
    // that press to close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("detailsClose"); }));
    click("outside");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->detailsOpen(); }));
    click("detailsChip");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("detailsClose"); }));
    click("detailsClose");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->detailsOpen(); }));
}

TEST_F(SeatViewTest, OwnTileOffersTheCommanderSearchAndCompactHidesChips)
{
    // A compact panel on the viewer's own tile. The details carry no object name, since the test
    // reaches their items directly.
    load("ann", "ann", R"(
      Item {
        width: 480; height: 600
        LifePanel { objectName: "lifePanel"; compact: true; player: root.player }
        PlayerDetails { player: root.player; services: root.services }
      }
    )");
    EXPECT_EQ(item("lifeValue")->property("font").value<QFont>().pixelSize(), 22);
    EXPECT_FALSE(shown("chips"));
    // Opened through the model, as the compact panel shows no chips to click.
    model->setDetailsOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("detailsClose"); }));
    EXPECT_FALSE(shown("tableSection"));
    EXPECT_TRUE(shown("ownCommanders"));
    QQuickItem* field = item("cardSearchField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("placeholderText").toString(), "Set your commander…");
    model->addCommander("Avenger of Zendikar");
    QCoreApplication::processEvents();
    // Looked up afresh, because the earlier pointer may be stale if the view has rebuilt the field
    // in the meantime.
    EXPECT_EQ(item("cardSearchField")->property("placeholderText").toString(), "Add partner / background…");
    model->addCommander("Sol Ring");
    QCoreApplication::processEvents();
    // With two commanders the field is gone from the item tree and not just invisible, so the
    // lookup itself gives null.
    EXPECT_EQ(item("cardSearchField"), nullptr);
    // The number in the name is the slot, so this removes the second commander and must leave the
    // first in place.
    click("removeCommander1");
    EXPECT_EQ(model->commanders(), QStringList{"Avenger of Zendikar"});
}

TEST_F(SeatViewTest, CommanderBadgeShowsTheTaxedCostAndManaBadgeItsTotal)
{
    // Set before the view is loaded, so the badge exists from the start and only its cost is
    // missing.
    table["ann"].setCommanders({"Avenger of Zendikar"});
    load("ann", "ann", R"(
      Column {
        Repeater {
          model: root.player.commanderBadges
          delegate: CommanderBadge { required property var modelData; badge: modelData }
        }
        BoardManaBadge { objectName: "manaBadge"; player: root.player }
      }
    )");
    // The cost needs the card's data and the mana badge needs a board; neither is there yet.
    EXPECT_FALSE(shown("commanderCost"));
    EXPECT_FALSE(shown("manaBadge"));
    model->changeTax(0, 2);
    // The card comes over the network from the fixture server, so the event loop has to run until
    // the cost appears.
    ASSERT_TRUE(table.runUntil([&] { return shown("commanderCost"); }));
    QQuickItem* pip = item("pip0");
    ASSERT_NE(pip, nullptr);
    // Two casts add 4, so {5}{G}{G} becomes 9, G, G. Only the grown number in front carries the
    // ring.
    EXPECT_TRUE(hl::test::findItem(pip, "ring")->isVisible());
    EXPECT_FALSE(hl::test::findItem(item("pip1"), "ring")->isVisible());
    EXPECT_EQ(pip->height(), 16);

    // The colours left out here count as 0 and do not appear in the text. Ann is the viewer
    // herself, so no delivery is needed.
    table["ann"].setBoard(QJsonObject{{"cards", QJsonArray{}},
                                      {"mana", QJsonObject{{"G", 2}, {"C", 1}, {"total", 3}}}});
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown("manaBadge"));
    EXPECT_EQ(item("manaTotal")->property("text").toString(), "3");
    // The accessible label is the three-line tooltip.
    QAccessible::setActive(true);
    QAccessibleInterface* badge = QAccessible::queryAccessibleInterface(item("manaBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(QAccessible::Name), "3 mana available from untapped permanents: 2 green, 1 colorless.\n"
                                              "A source that makes several colours counts toward each.\n"
                                              "On the table: nothing yet.");
}
