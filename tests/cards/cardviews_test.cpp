/*
 * Drives the card QML components inside a loaded scene. Each test loads a snippet into its own
 * harness, sets properties on the root or sends clicks and keys, and then reads back texts,
 * visibility, picture addresses and model state. Bindings carry the root's properties to the
 * component, so a test can steer it without touching its insides. Answers come from a fixture
 * server, which a test can hold, release or reroute to get a late or failing reply. Processing
 * events once is enough for plain bindings, but whatever depends on an answer needs waitFor or
 * runUntil before it is checked.
 */
#include "cards/cardloader.h"
#include "cards/cardlookupmodel.h"
#include "cards/cardpicture.h"
#include "cards/showtomenumodel.h"
#include "cardviewharness.h"

#include <QAbstractItemModelTester>
#include <QImage>

using hl::cards::CardPicture;
using hl::test::CardViewHarness;

namespace {

// The view reads its card and size from the root through bindings, so setting a property on the
// root is enough to change it. The card starts as an empty object, so the view also has to load
// without any fields.
const QByteArray kCardView = R"(
  property var card: ({})
  property bool large: false
  CardView { objectName: "view"; x: 0; y: 0; width: 252; services: root.services; card: root.card; large: root.large }
)";

// Hands the fixture's JSON for this name to the root and runs the event loop once, so that updates
// the view has queued are done before the caller reads it. It doesn't wait for the picture to
// load.
void showCard(CardViewHarness& h, const QString& name)
{
    h.root->setProperty("card", QVariant::fromValue(h.fixtures.card(name)));
    QCoreApplication::processEvents();
}

// Gives the address the view asks for, not a loaded image, so checks on it don't depend on a
// download.
QString picture(const CardViewHarness& h)
{
    return h.require("cardPicture")->property("source").toString();
}

} // namespace

TEST(CardView, FlipsATransformingCardFaceByFace)
{
    CardViewHarness h;
    h.load(kCardView);
    showCard(h, "Delver of Secrets");
    const QString base = h.fixtures.base();
    EXPECT_TRUE(h.shown("flipButton"));
    EXPECT_EQ(h.text("flipButton"), "Flip");
    EXPECT_EQ(h.text("cardName"), "Delver of Secrets");
    EXPECT_EQ(h.text("cardCost"), "{U}");
    EXPECT_TRUE(h.shown("cardCost"));
    EXPECT_EQ(h.text("cardTypeLine"), "Creature — Human Wizard");
    EXPECT_TRUE(h.text("cardText").startsWith("At the beginning of your upkeep"));
    EXPECT_EQ(h.text("cardStats"), "1/1");
    EXPECT_EQ(h.text("cardPrinting"), "Innistrad: Midnight Hunt · #47");
    EXPECT_EQ(picture(h), base + "/images/normal/delver-front.png");

    h.click("flipButton");
    EXPECT_EQ(h.text("cardName"), "Insectile Aberration");
    // The back face has no mana cost, so the item must be hidden and not just left blank.
    EXPECT_FALSE(h.shown("cardCost"));
    EXPECT_EQ(h.text("cardTypeLine"), "Creature — Human Insect");
    EXPECT_EQ(h.text("cardText"), "Flying");
    EXPECT_EQ(h.text("cardStats"), "3/2");
    // Set and collector number belong to the whole card: the flip leaves them alone while name,
    // type, text, stats and picture change.
    EXPECT_EQ(h.text("cardPrinting"), "Innistrad: Midnight Hunt · #47");
    EXPECT_EQ(picture(h), base + "/images/normal/delver-back.png");

    // With two faces, a second flip comes round to the front again.
    h.click("flipButton");
    EXPECT_EQ(h.text("cardName"), "Delver of Secrets");

    // Another card starts at its first face.
    h.click("flipButton");
    // The view is on Delver's back face at this point. If the chosen face outlived the change of
    // card, Jace would open as Jace, Telepath Unbound.
    showCard(h, "Jace, Vryn's Prodigy");
    EXPECT_EQ(h.text("cardName"), "Jace, Vryn's Prodigy");
    EXPECT_EQ(h.text("cardStats"), "0/2");
    h.click("flipButton");
    EXPECT_EQ(h.text("cardName"), "Jace, Telepath Unbound");
    // This face has loyalty in place of power and toughness, so the same item switches from the
    // form "0/2" to a worded one.
    EXPECT_EQ(h.text("cardStats"), "Loyalty 5");
}

// One view shows all the cards in turn, so this also catches leftovers, such as Atraxa's 4/4 still
// standing when Food follows.
TEST(CardView, StatsAndFacesOfOtherCards)
{
    // An empty stats text means that the item is hidden as well as blank, and a null pictureFile
    // that the picture's address is empty. Fire // Ice has two names but a single picture, so it
    // must not offer a flip.
    const struct {
        const char* card;
        bool flips;
        const char* stats;
        const char* pictureFile;
    } cases[] = {
        {"Lightning Bolt", false, "", "lightning-bolt.png"},
        {"Fire // Ice", false, "", "fire-ice.png"},
        {"Atraxa, Praetors' Voice", false, "4/4", "atraxa.png"},
        {"Food", false, "", nullptr},
    };
    CardViewHarness h;
    h.load(kCardView);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        showCard(h, c.card);
        EXPECT_EQ(h.shown("flipButton"), c.flips);
        // Looks at the first character: "" begins with its terminator, so the item must be hidden,
        // while "4/4" must be visible.
        EXPECT_EQ(h.shown("cardStats"), *c.stats != 0);
        EXPECT_EQ(h.text("cardStats"), c.stats);
        EXPECT_EQ(picture(h), c.pictureFile ? h.fixtures.base() + "/images/normal/" + c.pictureFile : QString());
    }
    // The large form asks for another picture file: the folder changes from normal to large.
    h.root->setProperty("large", true);
    QCoreApplication::processEvents();
    showCard(h, "Sol Ring");
    EXPECT_EQ(picture(h), h.fixtures.base() + "/images/large/sol-ring.png");
}

TEST(CardView, ScryfallOpensTheCardsPage)
{
    CardViewHarness h;
    h.load(kCardView);
    showCard(h, "Sol Ring");
    h.click("scryfallButton");
    EXPECT_EQ(h.opened, QList<QUrl>{QUrl("https://scryfall.com/card/cmr/472/sol-ring")});

    QJsonObject noPage = h.fixtures.card("Sol Ring");
    noPage.remove("scryfall_uri");
    // With another id this counts as a different card even for code that tells cards apart by id.
    noPage["id"] = "other";
    h.root->setProperty("card", QVariant::fromValue(noPage));
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.require("scryfallButton")->isEnabled());
    h.click("scryfallButton");
    // The click on the disabled button must add nothing to the one address opened before.
    EXPECT_EQ(h.opened.size(), 1);
}

TEST(CardPicture, LoadsOnceForTheRunWithRoundedCornersOrShowsTheBlock)
{
    CardViewHarness h;
    int fetches = 0;
    hl::Subscriptions subs;
    // Counts fetches as they start, so a second request for an address still on its way would be
    // noticed too. subs is declared after the counter and is destroyed before it; keep that order,
    // as the callback refers to the counter.
    subs += h.pictures.fetchStarted.on([&fetches](const QString&) { ++fetches; });
    // The white rectangle lies behind both pictures, so a corner left open shows as a white pixel.
    h.load(R"(
      property string source: ""
      Rectangle { anchors.fill: parent; color: "white" }
      CardPicture { objectName: "a"; x: 0; y: 0; width: 126; height: width * aspect; services: root.services; source: root.source; blockColor: "#252a35" }
      CardPicture { objectName: "b"; x: 200; y: 0; width: 126; height: width * aspect; services: root.services; source: root.source }
    )");
    auto* a = qobject_cast<CardPicture*>(h.require("a"));
    auto* b = qobject_cast<CardPicture*>(h.require("b"));
    EXPECT_EQ(a->status(), CardPicture::Status::Empty);
    // The height follows from the width at 88 to 63: 126 * 88 / 63 = 176.
    EXPECT_NEAR(a->height(), 126 * 88.0 / 63.0, 0.01);

    // The empty block: card-shaped, in the block colour, corners left open.
    QImage shot = h.window->grabWindow();
    // The point (63, 88) is the middle of the 126 by 176 picture at the window's origin.
    EXPECT_EQ(shot.pixelColor(63, 88), QColor("#252a35"));
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white));

    h.root->setProperty("source", h.fixtures.base() + "/images/normal/sol-ring.png");
    // No events are processed in between: the status has to change as soon as the source is set.
    EXPECT_EQ(a->status(), CardPicture::Status::Loading);
    ASSERT_TRUE(h.waitFor([&] { return a->status() == CardPicture::Status::Ready && b->status() == CardPicture::Status::Ready; }));
    // Both pictures have the same address, and one fetch must serve the two of them.
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(a->image().size(), QSize(126, 176));
    // Ready tells that the image is there, not that the window has drawn it, so the window gets a
    // moment before the grab.
    QTest::qWait(20);
    shot = h.window->grabWindow();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white)) << "rounded corner";
    EXPECT_EQ(shot.pixelColor(63, 60), QColor(90, 110, 140)) << "the picture's art box";

    // Shown again later: from the cache, no new fetch.
    h.root->setProperty("source", QString());
    h.root->setProperty("source", h.fixtures.base() + "/images/normal/sol-ring.png");
    ASSERT_TRUE(h.waitFor([&] { return a->status() == CardPicture::Status::Ready; }));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(h.pictures.cachedPictures(), 1);
}

TEST(CardPicture, FetchesOnlyWebAddresses)
{
    CardViewHarness h;
    h.load(R"(
      property string source: ""
      CardPicture { objectName: "a"; width: 126; services: root.services; source: root.source }
    )");
    auto* a = qobject_cast<CardPicture*>(h.require("a"));
    // The first three name a local file, a bundled resource and a bare path, which must fail even
    // if the target exists. The last is a web address without a picture behind it, so it fails
    // after a request.
    for (const QString& address : {QStringLiteral("file:///etc/hostname"), QStringLiteral("qrc:/Hearthlark/Cards/qmldir"),
                                   QStringLiteral("/etc/hostname"), h.fixtures.base() + "/images-missing/x.png"}) {
        SCOPED_TRACE(address.toStdString());
        h.root->setProperty("source", address);
        ASSERT_TRUE(h.waitFor([&] { return a->status() == CardPicture::Status::Failed; }));
        EXPECT_TRUE(a->image().isNull());
        // Back to empty, so that the next round waits for a failure of its own.
        h.root->setProperty("source", QString());
    }
    // The web address is asked for once, without a second try, and a failed picture takes no place
    // in the cache.
    EXPECT_EQ(h.requestsTo("/images-missing/x.png").size(), 1);
    EXPECT_EQ(h.pictures.cachedPictures(), 0);
}

TEST(CardLoader, IdWinsAndLateAnswersAreIgnored)
{
    CardViewHarness h;
    h.load(R"(
      property string cardId: ""
      property string cardName: ""
      CardLoader { objectName: "loader"; services: root.services; cardId: root.cardId; cardName: root.cardName }
    )");
    auto* loader = h.model<hl::cards::CardLoader>("loader");
    const QString solRing = h.fixtures.card("Sol Ring").value("id").toString();

    // The name is set first, so the id has to take over from it and not merely arrive earlier.
    h.root->setProperty("cardName", "Forest");
    h.root->setProperty("cardId", solRing);
    EXPECT_TRUE(loader->loading());
    EXPECT_FALSE(loader->loaded());
    ASSERT_TRUE(h.runUntil([&] { return loader->loaded(); }));
    EXPECT_EQ(loader->card().value("name").toString(), "Sol Ring");

    // A slow answer for an earlier name never replaces the later one.
    h.root->setProperty("cardId", QString());
    h.fixtures.server().hold();
    h.root->setProperty("cardName", "Island");
    // Island's request must have reached the server, or there would be no earlier answer to arrive
    // late.
    ASSERT_TRUE(h.runUntil([&] { return h.fixtures.server().heldCount() == 1; }));
    h.root->setProperty("cardName", "Nope Card");
    // Island's answer now comes for a name that is no longer set. The end state must belong to
    // Nope Card: no card, and its own error.
    h.fixtures.server().release();
    ASSERT_TRUE(h.runUntil([&] { return !loader->loading(); }));
    EXPECT_FALSE(loader->loaded());
    EXPECT_EQ(loader->error(), "No cards found matching “Nope Card”");
}

TEST(ShowToMenu, AloneItIsDisabledAndSaysWhy)
{
    CardViewHarness h;
    h.load(R"(
      property var players: []
      property bool disabled: false
      property var picked: []
      ShowToMenu { objectName: "menu"; x: 20; y: 20; players: root.players; disabled: root.disabled; onPick: (p) => root.picked.push(p.id + ":" + p.name) }
      Rectangle { objectName: "elsewhere"; x: 20; y: 600; width: 50; height: 50 }
    )");
    auto* menu = h.model<hl::cards::ShowToMenuModel>("showToMenuModel");
    // Checks the list model's signals against its contents as rows change; in Fatal mode a broken
    // rule ends the test program.
    QAbstractItemModelTester tester(menu->items(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(h.require("showToButton")->isEnabled());
    EXPECT_EQ(menu->toolTip(), "No one else is at the table");
    EXPECT_EQ(h.text("showToButton"), "◉ Show to… ▾");

    h.root->setProperty("players", QJsonArray{QJsonObject{{"id", "p2"}, {"name", "Bea"}}, QJsonObject{{"id", "p3"}, {"name", "Cy"}}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.require("showToButton")->isEnabled());
    EXPECT_EQ(menu->toolTip(), "Show this card to one player only");

    h.click("showToButton");
    // The number in the object name is the player's place in the list, counted from 0, so Cy is
    // number 1.
    ASSERT_TRUE(h.shown("showToPlayer1"));
    EXPECT_EQ(h.text("showToPlayer1"), "Cy");
    h.click("showToPlayer1");
    EXPECT_EQ(h.root->property("picked").toStringList(), QStringList{"p3:Cy"});
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(h.shown("showToPlayer1"));

    // The second click must close the menu and leave it closed, not close it and open it again.
    h.click("showToButton");
    h.click("showToButton");
    EXPECT_FALSE(menu->isOpen());
    h.click("showToButton");
    h.key(Qt::Key_Escape);
    EXPECT_FALSE(menu->isOpen());
    h.click("showToButton");
    h.click("elsewhere");
    EXPECT_FALSE(menu->isOpen());

    // Two players are still at the table, so this property alone must be enough to turn the button
    // off.
    h.root->setProperty("disabled", true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.require("showToButton")->isEnabled());
}

TEST(CardLookupPanel, PickLoadShowAndAdd)
{
    CardViewHarness h;
    h.load(R"(
      property var log: []
      CardLookupPanel {
        objectName: "panel"; width: 400
        services: root.services
        players: [{ id: "p2", name: "Bea" }]
        onShare: (card) => root.log.push("table:" + card.name)
        onShareTo: (card, player) => root.log.push(player.id + ":" + card.name)
        onAddToBoard: (card) => root.log.push("board:" + card.name)
      }
    )");
    auto* lookup = h.model<hl::cards::CardLookupModel>("cardLookupModel");
    EXPECT_TRUE(h.shown("lookupHint"));
    EXPECT_FALSE(h.shown("lookupCard"));
    EXPECT_TRUE(h.require("cardSearchField")->hasActiveFocus()) << "the search takes the focus";

    h.typeInto("cardSearchField", "trea");
    // The search waits for a pause in typing, measured on the harness's clock, so moving that
    // clock on by 150 ms sends the request without waiting in real time.
    h.clock.advance(150);
    ASSERT_TRUE(h.waitFor([&] { return h.shown("suggestion0"); }));
    EXPECT_EQ(h.requestsTo("/cards/autocomplete").last().target, "/cards/autocomplete?q=trea&include_extras=true");
    h.key(Qt::Key_Return);
    EXPECT_EQ(lookup->pickedName(), "Treasure");
    EXPECT_FALSE(h.shown("lookupHint"));
    // Checked before the answer can be processed: the loading text must take the hint's place at
    // the pick itself.
    EXPECT_TRUE(h.shown("lookupLoading"));
    EXPECT_EQ(h.text("lookupLoading"), "Loading…");
    ASSERT_TRUE(h.runUntil([&] { return h.shown("lookupCard"); }));
    EXPECT_FALSE(h.shown("lookupLoading"));
    EXPECT_EQ(h.text("cardName"), "Treasure");
    EXPECT_EQ(h.text("showToTableButton"), "Show to table");
    EXPECT_EQ(h.text("addToBoardButton"), "Add to my board");
    EXPECT_EQ(h.require("addToBoardButton")->property("toolTipText").toString(),
              "Put this card on your camera view as a virtual card: a token you don't have, a copy, a card that isn't on your table");

    h.click("showToTableButton");
    h.click("addToBoardButton");
    h.click("showToButton");
    h.click("showToPlayer0");
    // Each action hands over the card. Only showing it to one player adds that player, so the last
    // entry begins with Bea's id.
    EXPECT_EQ(h.root->property("log").toStringList(), (QStringList{"table:Treasure", "board:Treasure", "p2:Treasure"}));
}

TEST(CardLookupPanel, AFailedLookupShowsItsMessageAndAnotherNameStartsOver)
{
    CardViewHarness h;
    h.load(R"(
      CardLookupPanel { objectName: "panel"; width: 400; services: root.services }
    )");
    auto* lookup = h.model<hl::cards::CardLookupModel>("cardLookupModel");
    h.fixtures.server().route("/cards/named", hl::test::CardFixtureServer::error(500, "Something broke on our end."));
    lookup->pick("Sol Ring");
    ASSERT_TRUE(h.runUntil([&] { return h.shown("lookupError"); }));
    EXPECT_EQ(h.text("lookupError"), "Something broke on our end.");
    EXPECT_FALSE(h.shown("lookupCard"));

    // This answer has an empty body and so no message to pass on; the panel falls back on the
    // status code.
    h.fixtures.server().route("/cards/named", hl::test::HttpAnswer{500, "", "text/plain", {}});
    lookup->pick("Island");
    // The old message must go at the pick, before the new answer. If it stayed, the wait below
    // would end at once on the first error.
    EXPECT_FALSE(h.shown("lookupError"));
    ASSERT_TRUE(h.runUntil([&] { return h.shown("lookupError"); }));
    EXPECT_EQ(h.text("lookupError"), "Scryfall error 500");
}
