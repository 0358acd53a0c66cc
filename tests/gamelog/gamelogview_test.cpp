// The game log view offscreen over a real game document: the hint of an empty log, the rows,
// the card tracking toggle, the delete button, and following the newest line.
#include "gamelog/gamelogmodel.h"

#include "game/gameevent.h"
#include "logtable.h"
#include "support/quickitems.h"
#include "support/soon.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "support/qmlwindow.h"

using namespace hl;
using namespace hl::gamelog;
using hl::gamelog::test::LogTable;
namespace build = hl::game::build;

namespace {

// Loads the log view into a window over a live model, then finds items by object name, reads their
// properties and sends them mouse and key input. A test pushes events before or after load,
// depending on whether rows should exist from the start or arrive in a running view. The view
// catches up through the event loop and rendering, so settle or HL_ASSERT_SOON stands between an
// action and what it should cause. Members are destroyed in reverse order, so the view goes before
// the engine, the model and the table.
class GameLogViewTest : public testing::Test {
protected:
    // The import path has to be set before load, whose QML imports the game log module.
    GameLogViewTest() : model(table["a"], "a", store) { engine.addImportPath(QStringLiteral("qrc:/")); }
    void load(int width = 360, int height = 300)
    {
        // A wrapper item takes the model as a required property and passes it on, since the view
        // is not a root item with a size of its own here.
        const QByteArray qml = "import QtQuick\nimport Hearthlark.GameLog\n"
                               "Item {\n  required property GameLogModel logModel\n"
                               "  GameLogView { anchors.fill: parent; logModel: parent.logModel }\n}\n";
        // A fatal failure in the nested load returns here, before window and root are set.
        ASSERT_NO_FATAL_FAILURE(view.load(engine, qml, QUrl(QStringLiteral("qrc:/gamelogtest/View.qml")),
                                          {{"logModel", QVariant::fromValue(&model)}}, QSize(width, height)));
        window = view.window.get();
        root = view.root;
        settle();
    }

    [[nodiscard]] QQuickItem* item(const QString& name) const { return hl::test::findItem(window->contentItem(), name); }
    // An item under a hidden ancestor counts as hidden, and a missing item as not shown. Opacity
    // is ignored, which is why the delete button tests read that separately.
    [[nodiscard]] bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        for (QQuickItem* at = found; at; at = at->parentItem())
            if (!at->isVisible())
                return false;
        return found != nullptr;
    }
    // A missing item gives an empty string, so a comparison with real text fails instead of
    // crashing.
    [[nodiscard]] QString text(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // Grabbing the window forces a frame, which brings layout and item geometry up to date; the
    // image itself is not needed.
    void settle() const
    {
        QCoreApplication::processEvents();
        (void)window->grabWindow();
    }
    // Settles first, because a position taken before layout would send the click elsewhere. The
    // result is in scene coordinates, as the mouse helpers expect for the window; target must not
    // be null.
    [[nodiscard]] QPoint centre(QQuickItem* target) const
    {
        settle();
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    LogTable table;
    MemoryKeyValueStore store;
    GameLogModel model;
    QQmlEngine engine;
    hl::test::QmlWindow view;
    // Borrowed from view, like root, and null until load has run.
    QQuickWindow* window = nullptr;
    QQuickItem* root = nullptr;
};

TEST_F(GameLogViewTest, EmptyLogShowsOnlyTheHint)
{
    load();
    EXPECT_TRUE(shown("logEmptyHint"));
    EXPECT_EQ(text("logEmptyHint"), model.emptyHint());
    EXPECT_FALSE(shown("logList"));
    EXPECT_FALSE(shown("logTrackingToggle"));
    // Arrives while the view is running, so the hint has to give way to the list without a reload.
    table.push("a", build::life("b", -2));
    settle();
    EXPECT_FALSE(shown("logEmptyHint"));
    EXPECT_TRUE(shown("logList"));
}

TEST_F(GameLogViewTest, RowsShowTimeAndSentence)
{
    table.push("a", build::life("b", -2));
    table.push("c", build::roll(20, {12}));
    load();
    QQuickItem* list = item("logList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 2);
    EXPECT_FALSE(shown("logTrackingToggle")); // no tracking line yet
    // Several rows carry this object name; the one found is expected to be row 0.
    EXPECT_EQ(text("logSentence"), model.data(model.index(0), GameLogModel::SentenceRole).toString());
    EXPECT_EQ(text("logTime"), model.data(model.index(0), GameLogModel::TimeRole).toString());
    EXPECT_EQ(item("logTime")->property("font").value<QFont>().family(), ui::Theme::monoFamily());
}

TEST_F(GameLogViewTest, TrackingToggleHidesAndShows)
{
    table.push("b", build::play("Opt", "o"), 5000);
    table.push("b", build::tap(true, "Forest", "f"), 5000);
    load();
    ASSERT_TRUE(shown("logTrackingToggle"));
    EXPECT_EQ(text("logTrackingText"), "Card tracking");
    // The icon shows what a click will do: eye-off while lines are visible, eye once they are
    // hidden. Checked, by contrast, means hidden.
    EXPECT_EQ(item("logTrackingIcon")->property("name").toString(), "eye-off");
    EXPECT_EQ(item("logTrackingToggle")->property("checked").toBool(), false);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(item("logTrackingToggle")));
    settle();
    EXPECT_TRUE(model.hideTracking());
    EXPECT_EQ(text("logTrackingText"), "Card tracking hidden (2)");
    EXPECT_EQ(item("logTrackingIcon")->property("name").toString(), "eye");
    EXPECT_EQ(item("logTrackingToggle")->property("checked").toBool(), true);
    EXPECT_TRUE(shown("logAllHiddenHint"));
    EXPECT_EQ(text("logAllHiddenHint"), "Only card tracking lines so far, and those are hidden.");
    // With every line hidden, the hint takes the place of the list, while the toggle must stay
    // reachable for the second click.
    EXPECT_FALSE(shown("logList"));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(item("logTrackingToggle")));
    settle();
    EXPECT_FALSE(model.hideTracking());
    EXPECT_FALSE(shown("logAllHiddenHint"));
    EXPECT_EQ(item("logList")->property("count").toInt(), 2);
}

TEST_F(GameLogViewTest, DeleteButtonAppearsOnHoverAndCallsBack)
{
    QList<QStringList> deleted;
    // Set before load so that the button is available. It only records, so the row remains and can
    // be deleted again by keyboard.
    model.setOnDelete([&](const game::LogEntry& entry) { deleted << entry.ids(); });
    table.push("a", build::life("b", -2));
    load();
    // The pointer starts away from the row.
    QTest::mouseMove(window, QPoint(5, window->height() - 5));
    settle();
    QQuickItem* remove = item("logDelete");
    ASSERT_NE(remove, nullptr);
    // The button exists all along and is merely transparent, so it can still take the keyboard
    // focus.
    EXPECT_EQ(remove->opacity(), 0);
    EXPECT_EQ(remove->property("toolTipText").toString(), "Delete this line for everyone (and undo what it changed)");
    QQuickItem* sentence = item("logSentence");
    // Hovering the sentence is enough; the pointer need not be on the button itself.
    QTest::mouseMove(window, centre(sentence));
    settle();
    // The opacity may take a few frames to change, so the test waits for it.
    HL_ASSERT_SOON(remove->opacity() == 1);
    QAccessible::setActive(true);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(remove);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Delete this line");
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(remove));
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0], QStringList{model.entryAt(0)->id()});

    // Shown while it has the keyboard focus, with the pointer away.
    QTest::mouseMove(window, QPoint(5, window->height() - 5));
    HL_ASSERT_SOON(remove->opacity() == 0);
    remove->forceActiveFocus(Qt::TabFocusReason);
    HL_ASSERT_SOON(remove->opacity() == 1);
    // The same row is reported a second time, now through the keyboard.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(deleted.size(), 2);
}

TEST_F(GameLogViewTest, NoDeleteButtonWithoutAHandlerOrOnANewGame)
{
    table.push("a", build::reset(40));
    table.push("a", build::life("b", -2));
    load();
    QQuickItem* remove = item("logDelete");
    ASSERT_NE(remove, nullptr);
    // The button's parent is what gets hidden when there is nothing to delete, so visibility is
    // read there.
    EXPECT_FALSE(remove->parentItem()->isVisible());
    // Set after loading: the open view has to react to canDelete changing.
    model.setOnDelete([](const game::LogEntry&) { });
    settle();
    // The reset row still has none; the life row has one.
    int slots = 0;
    QQuickItem* list = item("logList");
    // The list's content item can hold children other than rows, so they are filtered by object
    // name.
    const auto rows = list->property("contentItem").value<QQuickItem*>()->childItems();
    for (QQuickItem* row : rows)
        if (row->objectName() == "logRow")
            if (QQuickItem* button = hl::test::findItem(row, "logDelete"))
                slots += button->parentItem()->isVisible() ? 1 : 0;
    // Two rows, one button: the life line has it, the reset line does not.
    EXPECT_EQ(slots, 1);
}

TEST_F(GameLogViewTest, FollowsTheNewestLine)
{
    for (int n = 0; n < 30; ++n)
        table.push("a", build::roll(6, {n % 6 + 1}), 5000);
    // Thirty rolls in a window 200 pixels high overflow it, so there is something to scroll.
    load(360, 200);
    QQuickItem* list = item("logList");
    ASSERT_NE(list, nullptr);
    HL_ASSERT_SOON(list->property("atYEnd").toBool());
    // Proves that the list really scrolled; a list that fits would be at its end anyway.
    EXPECT_GT(list->property("contentY").toDouble(), 0);
    // Scrolls back to the oldest line, so the next roll must pull the list down even from the top.
    list->setProperty("contentY", 0);
    EXPECT_FALSE(list->property("atYEnd").toBool());
    table.push("b", build::roll(6, {3}));
    HL_ASSERT_SOON(list->property("atYEnd").toBool());
}

} // namespace
