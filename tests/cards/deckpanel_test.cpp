/*
 * Drives the DeckPanel QML item through CardViewHarness, from typed text, clicks or dropped files
 * to the labels, the emitted signals and the stored setting. Imports finish asynchronously, so the
 * tests click or drop first, then run the event loop until the model or the view reports the end,
 * and only then read results. Signals are collected in a list on the QML root, and most outcomes
 * are checked on screen as well as in the key-value store or DeckStore.
 */
#include "cards/cardtexts.h"
#include "cards/deckpanelmodel.h"
#include "cardviewharness.h"
#include "core/json.h"
#include "core/settingkeys.h"

#include <QAbstractItemModelTester>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>

using hl::cards::DeckList;
using hl::cards::DeckPanelModel;
using hl::test::CardViewHarness;

namespace {

// The root carries the test's two channels: own feeds the player's commanders into the panel, and
// log records each handled signal as one string, with its arguments joined so that a single
// comparison covers them.
const QByteArray kPanel = R"(
  property var own: []
  property var log: []
  DeckPanel {
    objectName: "panel"; width: 400
    services: root.services
    ownCommanders: root.own
    onCommanders: (names) => root.log.push("commanders:" + names.join("|"))
    onImported: (name, different) => root.log.push("imported:" + name + ":" + different)
  }
)";

// Has 14 cards under 7 names: two commanders, 8 Island and four singles. The About and Name lines
// are read as two more card names, which makes 9 names to look up and 2 that are not found.
const QString kBrew = QStringLiteral(
    "About\nName My Brew\n\nCommander\n1 Thrasios, Triton Hero\n1 Tymna the Weaver\n\nDeck\n"
    "8 Island\n1 Sol Ring\n1 Dockside Extortionist\n1 Smothering Tithe\n1 Gilded Goose\n");

void setText(CardViewHarness& h, const QString& text)
{
    // Writes the property directly instead of sending keys; the events are then processed so that
    // whatever depends on the text has settled before the caller checks it.
    h.require("deckText")->setProperty("text", text);
    QCoreApplication::processEvents();
}

// Returns once the model stops importing, whether the import worked or failed, so callers must
// check the outcome themselves. The ASSERT leaves only this helper, not the test that called it.
void importText(CardViewHarness& h, const QString& text)
{
    setText(h, text);
    h.click("importDeckButton");
    ASSERT_TRUE(h.runUntil([&] { return !h.model<DeckPanelModel>("deckPanelModel")->importing(); }));
}

// Drags the files over the window and drops them at a point of the item.
void dropFiles(CardViewHarness& h, QQuickItem* target, const QList<QUrl>& files)
{
    ASSERT_NE(target, nullptr);
    // The events go to the window and not to the item, so the item's centre has to be given in
    // scene coordinates.
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QMimeData data;
    data.setUrls(files);
    // Enter has to come before move and drop, because the window uses it to find the item that
    // will take the drag. The events only point to the mime data, which stays alive here since
    // sendEvent handles each event before it returns.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.window.get(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.window.get(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.window.get(), &drop);
}

QStringList log(const CardViewHarness& h)
{
    return h.root->property("log").toStringList();
}

} // namespace

TEST(DeckPanel, ImportsPastedTextAndShowsTheSummary)
{
    CardViewHarness h;
    h.load(kPanel);
    auto* deck = h.model<DeckPanelModel>("deckPanelModel");
    EXPECT_TRUE(h.shown("deckForm"));
    EXPECT_FALSE(h.shown("deckSummary"));
    EXPECT_FALSE(h.shown("cancelImportButton")) << "nothing to return to";
    EXPECT_EQ(h.require("deckText")->property("placeholderText").toString(),
              "https://archidekt.com/decks/…\n\nor one card per line:\n1 Sol Ring\n1 Arcane Signet\n…");
    EXPECT_EQ(h.text("moxfieldHint"),
              "Moxfield doesn't let apps read decks: open your deck there, choose <b>Export</b>, copy the text and paste "
              "it here. You can also drop a .txt file on this panel.");
    EXPECT_FALSE(h.require("importDeckButton")->isEnabled());
    // Text made only of white space counts as empty, so the button stays disabled.
    setText(h, "   \n ");
    EXPECT_FALSE(h.require("importDeckButton")->isEnabled());

    setText(h, kBrew);
    EXPECT_TRUE(h.require("importDeckButton")->isEnabled());
    EXPECT_EQ(h.text("importDeckButton"), "Import deck");
    // Holding the server before the click keeps the import unfinished, so the busy label and the
    // disabled controls can be checked without a race. It must be released before the wait below,
    // or the import could not end.
    h.fixtures.server().hold();
    h.click("importDeckButton");
    // The 9 are the 7 real cards plus "About" and "Name My Brew", which are only found to be no
    // cards once the answer arrives.
    EXPECT_EQ(h.text("importDeckButton"), "Checking 9 cards with Scryfall…");
    EXPECT_FALSE(h.require("importDeckButton")->isEnabled());
    EXPECT_FALSE(h.require("deckText")->isEnabled());
    h.fixtures.server().release();
    ASSERT_TRUE(h.runUntil([&] { return !deck->importing(); }));

    EXPECT_FALSE(h.shown("deckForm"));
    EXPECT_TRUE(h.shown("deckSummary"));
    // The Name line is not the first line of the text, so the default name is used.
    EXPECT_EQ(h.text("deckName"), "My deck");
    EXPECT_EQ(h.text("deckSource"), "text");
    // 1 + 1 + 8 + 1 + 1 + 1 + 1 = 14 cards; the two names not found add to neither the total nor
    // the different names.
    EXPECT_EQ(h.text("deckSummaryLine"), "14 cards, 7 different, 2 tokens they make. 2 not found: About, Name My Brew.");
    EXPECT_EQ(h.text("deckOnlyCheck"), "Only recognize cards from my deck");
    EXPECT_TRUE(h.require("deckOnlyCheck")->property("checked").toBool());
    EXPECT_EQ(h.text("deckOnlyHint"),
              "Card tracking and click-to-identify on your camera pick from these 9 names instead of every card ever printed.");
    EXPECT_EQ(log(h), QStringList{"imported:My deck:7"});
    // Success clears the text, while a failed import keeps it for another try.
    EXPECT_EQ(deck->text(), "");

    // Reads the deck back from the store, so the check covers what was saved and not just what the
    // panel holds.
    const auto stored = DeckList::fromJson(*hl::parseJsonText(*h.store.read(hl::settings::kDeck)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->commanders, (QStringList{"Thrasios, Triton Hero", "Tymna the Weaver"}));
}

TEST(DeckPanel, SummaryLineCountsTokensAndNamesNotFound)
{
    using hl::cards::texts::deckSummary;
    // The token part disappears at zero, and so does the sentence about missing names when there
    // are none.
    EXPECT_EQ(deckSummary(60, 20, 0, {}), "60 cards, 20 different.");
    EXPECT_EQ(deckSummary(60, 20, 1, {}), "60 cards, 20 different, 1 token they make.");
    EXPECT_EQ(deckSummary(1, 1, 3, {"A"}), "1 cards, 1 different, 3 tokens they make. 1 not found: A.");
    EXPECT_EQ(deckSummary(9, 4, 0, {"A", "B", "C"}), "9 cards, 4 different. 3 not found: A, B, C.");
    // Up to three missing names are listed in full; with a fourth the list ends in an ellipsis,
    // but the number still counts all four. The name "%2" must come out unchanged, which would
    // fail if names were inserted first and placeholders then replaced in the result.
    EXPECT_EQ(deckSummary(9, 4, 0, {"A", "B", "%2", "D"}), "9 cards, 4 different. 4 not found: A, B, %2….");
}

TEST(DeckPanel, SwitchCommandersAndCards)
{
    CardViewHarness h;
    h.load(kPanel);
    auto* deck = h.model<DeckPanelModel>("deckPanelModel");
    // Attached before the import so that the model changes it causes are checked too; a broken
    // model contract aborts the run.
    QAbstractItemModelTester tester(deck->entries(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    importText(h, kBrew);

    h.click("deckOnlyCheck");
    EXPECT_FALSE(h.decks.deckOnly());
    EXPECT_EQ(h.store.read(hl::settings::kDeckOnly), "false");
    // With the switch off there is no list of names at all, which means no limit, even though the
    // deck is still there.
    EXPECT_FALSE(h.decks.recognitionNames());
    h.click("deckOnlyCheck");
    EXPECT_TRUE(h.decks.deckOnly());

    EXPECT_EQ(h.text("deckCommandersText"), "Commanders: Thrasios, Triton Hero + Tymna the Weaver");
    EXPECT_EQ(h.text("setCommandersButton"), "Set as my commander");
    h.click("setCommandersButton");
    // Takes the last entry because the import has already logged one.
    EXPECT_EQ(log(h).last(), "commanders:Thrasios, Triton Hero|Tymna the Weaver");

    // Already the player's (even among more names): done, and disabled.
    h.root->setProperty("own", QStringList{"Tymna the Weaver", "Someone Else", "Thrasios, Triton Hero"});
    QCoreApplication::processEvents();
    EXPECT_EQ(h.text("setCommandersButton"), "✓ Set as yours");
    EXPECT_FALSE(h.require("setCommandersButton")->isEnabled());
    // One of the two commanders is not enough, so the button can be pressed again.
    h.root->setProperty("own", QStringList{"Tymna the Weaver"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.require("setCommandersButton")->isEnabled());

    EXPECT_FALSE(h.shown("deckCards")) << "collapsed at first";
    EXPECT_EQ(h.text("deckCardsToggle"), "▸ Cards");
    h.click("deckCardsToggle");
    EXPECT_TRUE(h.shown("deckCards"));
    QStringList rows;
    // Builds each row as count, name and commander mark. The count text is empty for single cards,
    // so only Island gets a prefix.
    for (const QJsonObject& row : deck->entries()->records())
        rows << row.value("countText").toString() + row.value("name").toString()
                    + (row.value("commander").toBool() ? deck->commanderMark() : QString());
    // Rows are sorted by name and not by deck order or visible text: "8× Island" stands under I,
    // and the commanders are sorted in with the rest.
    EXPECT_EQ(rows, (QStringList{"Dockside Extortionist", "Gilded Goose", "8× Island", "Smothering Tithe", "Sol Ring",
                                 "Thrasios, Triton Hero · commander", "Tymna the Weaver · commander"}));
}

TEST(DeckPanel, ReplaceCancelAndRemove)
{
    CardViewHarness h;
    h.load(kPanel);
    importText(h, kBrew);
    // Kept to show that the failed import below leaves the stored deck exactly as it was.
    const auto before = h.store.read(hl::settings::kDeck);

    h.click("replaceDeckButton");
    EXPECT_TRUE(h.shown("deckForm"));
    // Cancel is offered now because there is a deck to go back to; it is hidden before the first
    // import and after a removal.
    EXPECT_TRUE(h.shown("cancelImportButton"));
    EXPECT_EQ(h.text("cancelImportButton"), "Cancel");
    h.click("cancelImportButton");
    EXPECT_TRUE(h.shown("deckSummary"));

    // A failed replacement shows its message, keeps the text and the stored deck.
    h.click("replaceDeckButton");
    importText(h, "https://www.moxfield.com/decks/nope");
    EXPECT_TRUE(h.shown("deckForm"));
    EXPECT_EQ(h.text("deckError"),
              "Moxfield doesn't let apps read decks. In Moxfield, open the deck, choose Export, copy the text and paste it here.");
    EXPECT_EQ(h.text("deckText"), "https://www.moxfield.com/decks/nope");
    EXPECT_EQ(h.text("importDeckButton"), "Import deck");
    EXPECT_EQ(h.store.read(hl::settings::kDeck), before);

    // A successful one replaces the deck and closes the form.
    importText(h, "https://archidekt.com/decks/1234567");
    EXPECT_TRUE(h.shown("deckSummary"));
    EXPECT_FALSE(h.shown("deckError"));
    // The name comes with the linked deck, unlike pasted text, which needs a Name line.
    EXPECT_EQ(h.text("deckName"), "Atraxa Superfriends");
    EXPECT_EQ(h.text("deckSource"), "Archidekt");
    EXPECT_EQ(h.text("deckCommandersText"), "Commander: Atraxa, Praetors' Voice");

    h.click("removeDeckButton");
    EXPECT_TRUE(h.shown("deckForm"));
    EXPECT_FALSE(h.shown("cancelImportButton"));
    // Removing writes a JSON null under the key instead of deleting the entry.
    EXPECT_EQ(h.store.read(hl::settings::kDeck), "null");
}

TEST(DeckPanel, ImportsTheFirstDroppedTextFile)
{
    CardViewHarness h;
    h.load(kPanel);
    auto* deck = h.model<DeckPanelModel>("deckPanelModel");
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its bytes are on disk before anyone uses the
    // URL.
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end.
    const QUrl binary = write("deck.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11));
    // One byte over the limit, with an accepted extension, so that size is the only reason to
    // refuse it.
    const QUrl big = write("big.txt", QByteArray(DeckPanelModel::kMaxDroppedBytes + 1, 'a'));
    const QUrl text = write("goose.txt", "Name Goose Food\n1 Gilded Goose\n12 Forest\n");

    for (const QUrl& refused : {binary, big, QUrl("https://example.com/deck.txt")}) {
        deck->importFiles({refused});
        // Checked without running the event loop, since a refusal is reported before importFiles
        // returns.
        EXPECT_EQ(h.text("deckError"), "Only text files (.txt) can be dropped here.") << refused.toString().toStdString();
    }
    // The text file comes first, and the refused file after it does not stop the import.
    deck->importFiles({text, binary});
    ASSERT_TRUE(h.runUntil([&] { return h.shown("deckSummary"); }));
    EXPECT_EQ(h.text("deckName"), "Goose Food");
    // 1 + 12 = 13 cards. The first line names the deck and is also looked up as a card, so it
    // appears as not found.
    EXPECT_EQ(h.text("deckSummaryLine"), "13 cards, 2 different, 1 token they make. 1 not found: Name Goose Food.");
    EXPECT_NE(h.item("deckDrop"), nullptr);
}

TEST(DeckPanel, AFileDroppedAnywhereOnTheFormIsImported)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("goose.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Name Goose Food\n1 Gilded Goose\n12 Forest\n");
    // Closing flushes the text, which has to be on disk before the panel reads it.
    file.close();
    const QUrl deckFile = QUrl::fromLocalFile(file.fileName());

    // Each place gets a fresh harness, because a finished import hides the form. The import button
    // is disabled while the text is empty, and a drop on it must work all the same.
    for (const char* place : {"deckHint", "deckText", "moxfieldHint", "importDeckButton"}) {
        SCOPED_TRACE(place);
        CardViewHarness h;
        h.load(kPanel);
        dropFiles(h, h.require(place), {deckFile});
        ASSERT_TRUE(h.runUntil([&] { return h.shown("deckSummary"); }));
        EXPECT_EQ(h.text("deckName"), "Goose Food");
    }
}
