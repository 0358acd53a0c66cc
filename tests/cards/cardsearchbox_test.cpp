/*
 * Drives the card search box with key and mouse events in a window and checks both its model and
 * the items on screen. Typing starts a delay on the manual clock, the end of the delay sends a
 * request to the fixture server, and the answer fills the list. A test therefore advances the
 * clock first and then waits on the event loop before it looks at results. Picks are collected in
 * a list property of the root item, which the tests read back.
 */
#include "cards/cardsearchmodel.h"
#include "cardviewharness.h"

#include <QAccessible>

using hl::cards::CardSearchModel;

namespace {

class CardSearchBoxTest : public ::testing::Test {
protected:
    CardSearchBoxTest()
    {
        h.load(R"(
          property var picks: []
          CardSearchBox {
            objectName: "box"
            x: 10; y: 10; width: 300
            services: root.services
            takeFocus: true
            onPick: (name) => root.picks.push(name)
          }
          Rectangle { objectName: "elsewhere"; x: 10; y: 600; width: 100; height: 40 }
        )");
        // The model exists only once the QML has been loaded, and it belongs to the loaded
        // objects, so it is looked up here and never deleted by the test.
        search = h.model<CardSearchModel>("cardSearchModel");
    }

    // Types, lets the delay pass and waits until the list shows.
    void suggest(const QString& text)
    {
        // Typing adds to whatever the field already holds. The wait below ends at once if the list
        // is already open, so the callers start with it closed.
        h.typeInto("cardSearchField", text);
        h.clock.advance(CardSearchModel::kDelayMs);
        ASSERT_TRUE(h.waitFor([this] { return search->expanded(); }));
    }

    // The fixture service answers every suggestion request with twenty names.
    void serveTwentyNames()
    {
        QJsonArray names;
        // Numbers are padded to two digits from 01, so the row at index n shows card n + 1: index
        // 2 is "Card 03".
        for (int i = 1; i <= 20; ++i)
            names.append(QStringLiteral("Card %1").arg(i, 2, 10, QLatin1Char('0')));
        h.fixtures.server().route("/cards/autocomplete", hl::test::CardFixtureServer::json({{"object", "catalog"}, {"data", names}}));
    }

    [[nodiscard]] QStringList picks() const { return h.root->property("picks").toStringList(); }
    [[nodiscard]] qsizetype asked() const { return h.requestsTo("/cards/autocomplete").size(); }

    hl::test::CardViewHarness h;
    CardSearchModel* search = nullptr;
};

} // namespace

TEST_F(CardSearchBoxTest, AsksOnce150msAfterTheLastKeystroke)
{
    for (const QChar c : QStringLiteral("sol")) {
        h.typeInto("cardSearchField", c);
        // Each pause is shorter than the delay, so every key has to restart it. Without the
        // restart a request would leave during the 300 ms of typing.
        h.clock.advance(100);
    }
    EXPECT_EQ(asked(), 0);
    // 100 + 49 is 149 ms since the last key, one short of the delay; the single millisecond
    // further down completes it.
    h.clock.advance(49);
    // Real time passes here so that a request sent too early would reach the server and be
    // counted.
    QTest::qWait(20);
    EXPECT_EQ(asked(), 0);
    h.clock.advance(1);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() == 1; }));
    ASSERT_EQ(asked(), 1);
    EXPECT_EQ(h.requestsTo("/cards/autocomplete").first().target, "/cards/autocomplete?q=sol");
    EXPECT_EQ(search->highlighted(), 0);
    EXPECT_TRUE(search->expanded());
    EXPECT_TRUE(h.shown("cardSuggestionList"));
    EXPECT_EQ(h.text("cardSearchField"), "sol");
}

TEST_F(CardSearchBoxTest, OneCharacterAsksNothingAndEmptiesTheList)
{
    suggest("so");
    // This leaves "s", which is too short to ask about, so the count stays at the one request made
    // for "so".
    h.key(Qt::Key_Backspace);
    h.clock.advance(1000);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() == 0; }));
    EXPECT_EQ(asked(), 1);
    EXPECT_FALSE(search->expanded());
}

TEST_F(CardSearchBoxTest, OffersTwelveAndTheKeysMoveWithinThem)
{
    serveTwentyNames();
    suggest("ca");
    EXPECT_EQ(search->suggestions()->count(), 12);

    QQuickItem* field = h.require("cardSearchField");
    const int caret = field->property("cursorPosition").toInt();
    // More presses than rows: the highlight starts at 0 and must stop at 11, the last of twelve,
    // without wrapping. The fifteen Up presses below stop at 0 in the same way.
    for (int i = 0; i < 15; ++i)
        h.key(Qt::Key_Down);
    EXPECT_EQ(search->highlighted(), 11);
    h.key(Qt::Key_Up);
    EXPECT_EQ(search->highlighted(), 10);
    for (int i = 0; i < 15; ++i)
        h.key(Qt::Key_Up);
    EXPECT_EQ(search->highlighted(), 0);
    // The arrow keys belong to the list while it is open, so the text caret must not have moved.
    EXPECT_EQ(field->property("cursorPosition").toInt(), caret);
    // Two steps down from 0 highlight index 2, which makes Return pick "Card 03".
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Down);

    h.key(Qt::Key_Return);
    EXPECT_EQ(picks(), QStringList{"Card 03"});
    EXPECT_EQ(h.text("cardSearchField"), "");
    EXPECT_FALSE(search->isOpen());
    EXPECT_EQ(search->suggestions()->count(), 0);
    EXPECT_FALSE(h.shown("cardSuggestionList"));

    // Enter with nothing highlighted picks nothing.
    h.key(Qt::Key_Return);
    EXPECT_EQ(picks().size(), 1);
}

TEST_F(CardSearchBoxTest, PointerHighlightsAndPicksWithoutTakingTheFocus)
{
    serveTwentyNames();
    suggest("ca");
    QQuickItem* row3 = h.require("suggestion3");
    ASSERT_NE(row3, nullptr);
    // Moving the pointer is enough to highlight a row; no button is pressed.
    QTest::mouseMove(h.window.get(), h.centre(row3));
    QCoreApplication::processEvents();
    EXPECT_EQ(search->highlighted(), 3);

    h.click("suggestion5");
    EXPECT_EQ(picks(), QStringList{"Card 06"});
    // Focus has to stay in the field so that the next search can be typed without clicking it
    // again.
    EXPECT_TRUE(h.require("cardSearchField")->hasActiveFocus());
    EXPECT_EQ(h.text("cardSearchField"), "");

    // The same name can be picked again at once.
    suggest("ca");
    h.click("suggestion5");
    EXPECT_EQ(picks(), (QStringList{"Card 06", "Card 06"}));
}

TEST_F(CardSearchBoxTest, EscapeOrAPressOutsideClosesTheList)
{
    suggest("tr");
    h.key(Qt::Key_Escape);
    EXPECT_FALSE(search->expanded());
    EXPECT_FALSE(h.shown("cardSuggestionList"));

    // One letter is enough only because Escape closed the list and left "tr" in the field; a
    // single character alone asks nothing.
    suggest("i");
    h.click("elsewhere");
    EXPECT_FALSE(search->expanded());
    EXPECT_FALSE(h.shown("cardSuggestionList"));
}

TEST_F(CardSearchBoxTest, FailedSuggestionsLeaveTheListAlone)
{
    suggest("tr");
    const auto before = search->suggestions()->records();
    h.fixtures.server().route("/cards/autocomplete", hl::test::CardFixtureServer::error(503, "Busy"));
    h.typeInto("cardSearchField", "x");
    h.clock.advance(CardSearchModel::kDelayMs);
    // The count shows only that the server saw the request. The real wait after it gives the
    // failed answer time to arrive before the list is compared.
    ASSERT_TRUE(h.waitFor([&] { return asked() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(search->suggestions()->records(), before);
}

TEST_F(CardSearchBoxTest, TypingCancelsTheRequestInFlight)
{
    // The server keeps the first request unanswered, so it is certain to be in flight when the
    // next letter is typed.
    h.fixtures.server().hold();
    h.typeInto("cardSearchField", "is");
    h.clock.advance(CardSearchModel::kDelayMs);
    ASSERT_TRUE(h.waitFor([&] { return h.fixtures.server().heldCount() == 1; }));
    h.typeInto("cardSearchField", "l");
    // Released only after the new letter, so the old answer comes too late to be used. If it still
    // filled the list, the wait below could end on the wrong names.
    h.fixtures.server().release();
    h.clock.advance(CardSearchModel::kDelayMs);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() > 0; }));
    EXPECT_EQ(search->suggestions()->records(), (QList<QJsonObject>{{{"name", "Island"}}}));
    ASSERT_EQ(asked(), 2);
    EXPECT_EQ(h.requestsTo("/cards/autocomplete").last().target, "/cards/autocomplete?q=isl");
}

TEST_F(CardSearchBoxTest, AnnouncesItselfAsAComboBoxWithAList)
{
    QAccessible::setActive(true);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(h.require("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    EXPECT_EQ(box->text(QAccessible::Name), "Search cards…");
    suggest("tr");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(h.require("cardSuggestionList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
}

// Qt Quick's Accessible has no expanded state in Qt 6.4; the box's interface is ours. (The state
// change it announces reaches tools only through a platform's accessibility bridge, which the
// offscreen platform has none of.)
TEST_F(CardSearchBoxTest, ReportsExpandedWhileTheListShows)
{
    QAccessible::setActive(true);
    QQuickItem* boxItem = h.require("box");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(boxItem);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    // Collapsed and expanded are separate flags, so both are checked at each step to catch one
    // being left behind.
    EXPECT_TRUE(box->state().collapsed);
    EXPECT_FALSE(box->state().expanded);
    EXPECT_TRUE(box->state().hasPopup);
    // Still the item Qt Quick describes: its field is a child, and the field's parent is the box.
    ASSERT_GE(box->childCount(), 1);
    QAccessibleInterface* field = box->child(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->object(), h.require("cardSearchField"));
    EXPECT_EQ(field->parent(), box);
    EXPECT_EQ(box->indexOfChild(field), 0);
    // The width is the 300 given in the loaded QML, while the height is whatever the item worked
    // out for itself.
    EXPECT_EQ(box->rect().size(), QSize(300, int(boxItem->height())));
    EXPECT_EQ(box->childAt(box->rect().center().x(), box->rect().center().y()), field);

    suggest("tr");
    EXPECT_TRUE(box->state().expanded);
    EXPECT_FALSE(box->state().collapsed);

    h.key(Qt::Key_Escape);
    EXPECT_FALSE(box->state().expanded);
    EXPECT_TRUE(box->state().collapsed);

    // A pick closes the list too.
    suggest("tr");
    EXPECT_TRUE(box->state().expanded);
    h.key(Qt::Key_Return);
    EXPECT_TRUE(box->state().collapsed);
}
