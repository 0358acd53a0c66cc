#include "cards/cardsearchmodel.h"
#include "cardviewharness.h"

#include <QAccessible>
#include <QSignalSpy>

using hl::cards::CardSearchModel;
using hl::test::CardViewHarness;

namespace {

const QByteArray kBox = R"(
  property var picks: []
  CardSearchBox {
    objectName: "box"
    x: 10; y: 10; width: 300
    services: root.services
    takeFocus: true
    onPick: (name) => root.picks.push(name)
  }
  Rectangle { objectName: "elsewhere"; x: 10; y: 600; width: 100; height: 40 }
)";

// Twenty names starting with "Ca".
hl::test::HttpAnswer twentyNames()
{
    QJsonArray names;
    for (int i = 1; i <= 20; ++i)
        names.append(QStringLiteral("Card %1").arg(i, 2, 10, QLatin1Char('0')));
    return hl::test::CardFixtureServer::json({{"object", "catalog"}, {"data", names}});
}

QStringList picks(const CardViewHarness& h)
{
    return h.root->property("picks").toStringList();
}

} // namespace

TEST(CardSearchBox, AsksOnce150msAfterTheLastKeystroke)
{
    CardViewHarness h;
    h.load(kBox);
    auto* search = h.model<CardSearchModel>("cardSearchModel");
    for (const QChar c : QStringLiteral("sol")) {
        h.typeInto("cardSearchField", c);
        h.clock.advance(100);
    }
    EXPECT_TRUE(h.requestsTo("/cards/autocomplete").isEmpty());
    h.clock.advance(49);
    QTest::qWait(20);
    EXPECT_TRUE(h.requestsTo("/cards/autocomplete").isEmpty());
    h.clock.advance(1);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() == 1; }));
    ASSERT_EQ(h.requestsTo("/cards/autocomplete").size(), 1);
    EXPECT_EQ(h.requestsTo("/cards/autocomplete").first().target, "/cards/autocomplete?q=sol");
    EXPECT_EQ(search->highlighted(), 0);
    EXPECT_TRUE(search->expanded());
    EXPECT_TRUE(h.shown("cardSuggestionList"));
    EXPECT_EQ(h.require("suggestion0")->property("objectName"), "suggestion0");
}

TEST(CardSearchBox, OneCharacterAsksNothingAndEmptiesTheList)
{
    CardViewHarness h;
    h.load(kBox);
    auto* search = h.model<CardSearchModel>("cardSearchModel");
    h.typeInto("cardSearchField", "so");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() > 0; }));
    h.key(Qt::Key_Backspace);
    h.clock.advance(1000);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() == 0; }));
    EXPECT_EQ(h.requestsTo("/cards/autocomplete").size(), 1);
    EXPECT_FALSE(search->expanded());
}

TEST(CardSearchBox, OffersTwelveAndTheKeysMoveWithinThem)
{
    CardViewHarness h;
    h.fixtures.server().route("/cards/autocomplete", twentyNames());
    h.load(kBox);
    auto* search = h.model<CardSearchModel>("cardSearchModel");
    h.typeInto("cardSearchField", "ca");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() > 0; }));
    EXPECT_EQ(search->suggestions()->count(), 12);

    QQuickItem* field = h.require("cardSearchField");
    const int caret = field->property("cursorPosition").toInt();
    for (int i = 0; i < 15; ++i)
        h.key(Qt::Key_Down);
    EXPECT_EQ(search->highlighted(), 11);
    h.key(Qt::Key_Up);
    EXPECT_EQ(search->highlighted(), 10);
    for (int i = 0; i < 15; ++i)
        h.key(Qt::Key_Up);
    EXPECT_EQ(search->highlighted(), 0);
    EXPECT_EQ(field->property("cursorPosition").toInt(), caret);
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Down);

    h.key(Qt::Key_Return);
    EXPECT_EQ(picks(h), QStringList{"Card 03"});
    EXPECT_EQ(h.text("cardSearchField"), "");
    EXPECT_FALSE(search->isOpen());
    EXPECT_EQ(search->suggestions()->count(), 0);
    EXPECT_FALSE(h.shown("cardSuggestionList"));

    // Enter with nothing highlighted picks nothing.
    h.key(Qt::Key_Return);
    EXPECT_EQ(picks(h).size(), 1);
}

TEST(CardSearchBox, PointerHighlightsAndPicksWithoutTakingTheFocus)
{
    CardViewHarness h;
    h.fixtures.server().route("/cards/autocomplete", twentyNames());
    h.load(kBox);
    auto* search = h.model<CardSearchModel>("cardSearchModel");
    h.typeInto("cardSearchField", "ca");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() == 12; }));
    QQuickItem* row3 = h.require("suggestion3");
    ASSERT_NE(row3, nullptr);
    QTest::mouseMove(h.window.get(), h.centre(row3));
    QCoreApplication::processEvents();
    EXPECT_EQ(search->highlighted(), 3);

    h.click("suggestion5");
    EXPECT_EQ(picks(h), QStringList{"Card 06"});
    EXPECT_TRUE(h.require("cardSearchField")->hasActiveFocus());
    EXPECT_EQ(h.text("cardSearchField"), "");

    // The same name can be picked again at once.
    h.typeInto("cardSearchField", "ca");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return search->expanded(); }));
    h.click("suggestion5");
    EXPECT_EQ(picks(h), (QStringList{"Card 06", "Card 06"}));
}

TEST(CardSearchBox, EscapeOrAPressOutsideClosesTheList)
{
    CardViewHarness h;
    h.load(kBox);
    auto* search = h.model<CardSearchModel>("cardSearchModel");
    h.typeInto("cardSearchField", "tr");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return search->expanded(); }));
    h.key(Qt::Key_Escape);
    EXPECT_FALSE(search->expanded());
    EXPECT_FALSE(h.shown("cardSuggestionList"));

    h.typeInto("cardSearchField", "i");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return search->expanded(); }));
    h.click("elsewhere");
    EXPECT_FALSE(search->expanded());
    EXPECT_FALSE(h.shown("cardSuggestionList"));
}

TEST(CardSearchBox, FailedSuggestionsLeaveTheListAlone)
{
    CardViewHarness h;
    h.load(kBox);
    auto* search = h.model<CardSearchModel>("cardSearchModel");
    h.typeInto("cardSearchField", "tr");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() > 0; }));
    const auto before = search->suggestions()->records();
    h.fixtures.server().route("/cards/autocomplete", hl::test::CardFixtureServer::error(503, "Busy"));
    h.typeInto("cardSearchField", "x");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return h.requestsTo("/cards/autocomplete").size() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(search->suggestions()->records(), before);
}

TEST(CardSearchBox, TypingCancelsTheRequestInFlight)
{
    CardViewHarness h;
    h.load(kBox);
    auto* search = h.model<CardSearchModel>("cardSearchModel");
    h.fixtures.server().hold();
    h.typeInto("cardSearchField", "is");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return h.fixtures.server().heldCount() == 1; }));
    h.typeInto("cardSearchField", "l");
    h.fixtures.server().release();
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return search->suggestions()->count() > 0; }));
    EXPECT_EQ(search->suggestions()->records(), (QList<QJsonObject>{{{"name", "Island"}}}));
    const auto asked = h.requestsTo("/cards/autocomplete");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.last().target, "/cards/autocomplete?q=isl");
}

TEST(CardSearchBox, AnnouncesItselfAsAComboBoxWithAList)
{
    CardViewHarness h;
    h.load(kBox);
    QAccessible::setActive(true);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(h.require("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    EXPECT_EQ(box->text(QAccessible::Name), "Search cards…");
    h.typeInto("cardSearchField", "tr");
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return h.model<CardSearchModel>("cardSearchModel")->expanded(); }));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(h.require("cardSuggestionList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
}
