/*
 * Feeds deck lists to DeckText::parse and compares the entries, their order and the commanders
 * with what is expected; DeckText::deckName is checked on its own. The tests go from single lines
 * to section headers, merging of repeated names and whole exports in the formats of several deck
 * sites. What they share is expectEntries, which compares a parsed deck with a short list of
 * names, counts and commander marks.
 */
#include "cards/decktext.h"

#include <gtest/gtest.h>

using namespace hl::cards;

namespace {

// The commander mark defaults to false so that ordinary cards can be written as name and count.
struct Expected {
    const char* name;
    int count;
    bool commander = false;
};

void expectEntries(const ParsedDeck& deck, std::initializer_list<Expected> expected)
{
    // Checked first and fatal, because the loop indexes the entries by the expected list's
    // positions and would run past the end of a shorter deck.
    ASSERT_EQ(deck.entries.size(), qsizetype(expected.size()));
    qsizetype i = 0;
    for (const Expected& e : expected) {
        EXPECT_EQ(deck.entries[i].name, QString::fromUtf8(e.name)) << "entry " << i;
        EXPECT_EQ(deck.entries[i].count, e.count) << e.name;
        EXPECT_EQ(deck.entries[i].commander, e.commander) << e.name;
        ++i;
    }
}

} // namespace

// A count may stand before or after the name, with or without an x, and is 1 when missing. Digits
// inside a name stay there, as in "Borrowing 100,000 Arrows", and a lone "42" is a name and not a
// count.
TEST(DeckText, ReadsOneLine)
{
    // Set codes, foil marks, labels and closed brackets are cut from the end of the name, while an
    // unclosed "[Ramp" stays part of it. A bracket marks a commander only if one whole category is
    // that word in any case, so "[Partner,commander]" does and "[Commanders Sphere]" does not. A
    // count too long for an int ends at kMaxCount, and a count of 0 drops the line.
    const struct {
        const char* line;
        const char* name; // empty: the line is skipped
        int count;
        bool commander;
    } cases[] = {
        {"1 Sol Ring", "Sol Ring", 1, false},
        {"2x Island", "Island", 2, false},
        {"4 X Forest", "Forest", 4, false},
        {"10 x Swamp", "Swamp", 10, false},
        {"Sol Ring 1", "Sol Ring", 1, false},
        {"Island x2", "Island", 2, false},
        {"Sol Ring", "Sol Ring", 1, false},
        {"  1   Sol    Ring  ", "Sol Ring", 1, false},
        {"1x Sol Ring (CMR) 472 *F* [Ramp]", "Sol Ring", 1, false},
        {"1 Sol Ring #Ramp ^Have,#37d67a^", "Sol Ring", 1, false},
        {"1 Sol Ring (CMR) 472", "Sol Ring", 1, false},
        {"1 Sol Ring (cmr)", "Sol Ring", 1, false},
        {"1 Delver of Secrets // Insectile Aberration (MID) 47", "Delver of Secrets // Insectile Aberration", 1, false},
        {"1 Sol Ring (PLST) C21-263", "Sol Ring", 1, false},
        {"1 Island (SLD) 1★", "Island", 1, false},
        {"1 Sol Ring (foil)", "Sol Ring", 1, false},
        {"1 Sol Ring (Etched)", "Sol Ring", 1, false},
        {"1 Sol Ring (F)", "Sol Ring", 1, false},
        {"1 Sol Ring (CMR) 472 (foil)", "Sol Ring (CMR) 472", 1, false},
        {"1 Atraxa, Praetors' Voice [Commander{top}]", "Atraxa, Praetors' Voice", 1, true},
        {"1 Tymna the Weaver [Partner,commander]", "Tymna the Weaver", 1, true},
        {"1 Sol Ring [Commanders Sphere]", "Sol Ring", 1, false},
        {"1 Commander's Sphere", "Commander's Sphere", 1, false},
        {"1 Sol Ring [Ramp", "Sol Ring [Ramp", 1, false},
        {"0 Sol Ring", "", 0, false},
        {"[Ramp]", "", 0, false},
        {"SB: 1 Lightning Bolt", "", 0, false},
        {"sb: Lightning Bolt", "", 0, false},
        {"1 Fire // Ice", "Fire // Ice", 1, false},
        {"1\u00a0Sol\u00a0Ring", "Sol Ring", 1, false},
        {"99999999999999999999 Relentless Rats", "Relentless Rats", DeckText::kMaxCount, false},
        {"1 Borrowing 100,000 Arrows", "Borrowing 100,000 Arrows", 1, false},
        {"42", "42", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedDeck deck = DeckText::parse(QString::fromUtf8(c.line));
        // Skipped lines have no entry to compare, so their count and commander columns are not
        // used.
        if (!*c.name) {
            EXPECT_TRUE(deck.entries.isEmpty());
            continue;
        }
        expectEntries(deck, {{c.name, c.count, c.commander}});
        // The separate commanders list has to agree with the mark on the entry.
        EXPECT_EQ(deck.commanders, c.commander ? QStringList{QString::fromUtf8(c.name)} : QStringList());
    }
}

// A header may carry slashes, a hash, a colon or a count in parentheses. A line that merely begins
// with a header word, such as "Sideboard Goblin", is still a card.
TEST(DeckText, HeadersSwitchSections)
{
    const struct {
        const char* line;
        bool header;
    } cases[] = {
        {"Commander (1)", true}, {"// Sideboard", true}, {"SIDEBOARD:", true}, {"Main Deck", true},
        {"# Lands (36)", true},  {"Commander zone", true}, {"Tokens", true}, {"1 Commander's Sphere", false},
        {"Sideboard Goblin", false}, {"Deck:", true}, {"//Maybeboard", true}, {"Creatures (20)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The Main line returns to a counted section, so Sol Ring is kept even after a Sideboard
        // header. A header thus leaves 1 entry, while a card line adds its own and makes 2.
        const ParsedDeck deck = DeckText::parse(QString::fromUtf8(c.line) + "\nMain\n1 Sol Ring");
        EXPECT_EQ(deck.entries.size(), c.header ? 1 : 2);
    }
}

// A header holds until the next one, and blank lines do not end a section. Lands ends the
// sideboard, so Island counts again, but the "SB:" line before it is skipped by its own prefix.
TEST(DeckText, SectionsDecideCommandersAndSkippedLines)
{
    const ParsedDeck deck = DeckText::parse(QStringLiteral(
        "Commander\n"
        "1 Thrasios, Triton Hero\n"
        "1 Tymna the Weaver\n"
        "\n"
        "Deck\n"
        "1 Sol Ring\n"
        "\n"
        "Sideboard\n"
        "1 Lightning Bolt\n"
        "2 Dark Ritual\n"
        "Lands\n"
        "SB: 1 Fire // Ice\n"
        "8 Island\n"
        "Maybeboard\n"
        "1 Smothering Tithe\n"));
    // Both cards under the Commander header are marked without any bracket, and the cards under
    // Sideboard and Maybeboard are missing.
    expectEntries(deck, {{"Thrasios, Triton Hero", 1, true}, {"Tymna the Weaver", 1, true}, {"Sol Ring", 1}, {"Island", 8}});
    EXPECT_EQ(deck.commanders, (QStringList{"Thrasios, Triton Hero", "Tymna the Weaver"}));
}

TEST(DeckText, MergesNamesInAnyCaseWrittenAsFirstSeen)
{
    // The Windows line ends must not become part of a name, or the repeated names would not match.
    const ParsedDeck deck = DeckText::parse(QStringLiteral(
        "4 Lightning Bolt\r\n1 Sol Ring\r\n2 lightning bolt\r\n1 SOL RING [Commander]\r\n"));
    // 4 + 2 = 6 bolts and 1 + 1 = 2 rings, each at the place and in the spelling of its first
    // line. The commander mark of the later ring line carries over to the merged entry.
    expectEntries(deck, {{"Lightning Bolt", 6}, {"Sol Ring", 2, true}});
    EXPECT_EQ(deck.commanders, QStringList{"Sol Ring"});
}

TEST(DeckText, MergedCountsStayBounded)
{
    // The sum would be 2,000,003; the limit applies to the merged count and not just to each line.
    const ParsedDeck deck = DeckText::parse(QStringLiteral("999999 Island\n999999 Island\n5 Island"));
    expectEntries(deck, {{"Island", DeckText::kMaxCount}});
}

// Without a Commander header or category no card is marked, so Atraxa is an ordinary entry in the
// first export and a commander in the next two.
TEST(DeckText, ReadsExportsOfTheDeckSites)
{
    // Moxfield, "Export" as text with set codes and foil marks.
    expectEntries(DeckText::parse(QStringLiteral(
                      "1 Atraxa, Praetors' Voice (C16) 28\n"
                      "1 Sol Ring (CMR) 472 *F*\n"
                      "1 Delver of Secrets // Insectile Aberration (MID) 47\n"
                      "8 Island (NEO) 294\n"
                      "\n"
                      "SIDEBOARD:\n"
                      "1 Lightning Bolt (2XM) 129\n")),
                  {{"Atraxa, Praetors' Voice", 1}, {"Sol Ring", 1}, {"Delver of Secrets // Insectile Aberration", 1}, {"Island", 8}});

    // Archidekt, text export with categories and colour labels.
    expectEntries(DeckText::parse(QStringLiteral(
                      "1x Atraxa, Praetors' Voice (c16) 28 [Commander{top}]\n"
                      "1x Sol Ring (cmr) 472 *F* [Ramp] ^Have,#37d67a^\n"
                      "1x Commander's Sphere (c21) 237 [Maybeboard{noDeck}{noPrice},Ramp]\n"
                      "8x Island (neo) 294 [Land]\n")),
                  {{"Atraxa, Praetors' Voice", 1, true}, {"Sol Ring", 1}, {"Commander's Sphere", 1}, {"Island", 8}});

    // MTG Arena, with the About block.
    const QString arena = QStringLiteral(
        "About\n"
        "Name My Brew\n"
        "\n"
        "Commander\n"
        "1 Atraxa, Praetors' Voice (C16) 28\n"
        "\n"
        "Deck\n"
        "1 Sol Ring (CMR) 472\n"
        "8 Island (NEO) 294\n");
    // The parser has no special case for the About block: both of its lines become entries with
    // count 1, to be sorted out when the names are looked up.
    expectEntries(DeckText::parse(arena), {{"About", 1}, {"Name My Brew", 1}, {"Atraxa, Praetors' Voice", 1, true}, {"Sol Ring", 1}, {"Island", 8}});
    // The name line is second here, after About, so it does not count.
    EXPECT_EQ(DeckText::deckName(arena), "My deck");

    // MTGO / TappedOut, sideboard lines marked and counts after names.
    expectEntries(DeckText::parse(QStringLiteral(
                      "Name Goose Food\n"
                      "Gilded Goose x1\n"
                      "Forest 12\n"
                      "SB: 1 Lightning Bolt\n"
                      "1x Dockside Extortionist *F*\n")),
                  {{"Name Goose Food", 1}, {"Gilded Goose", 1}, {"Forest", 12}, {"Dockside Extortionist", 1}});
}

// Only the first line that is not blank can give the name. It needs the word in any case, then
// white space and some text, so "Namesake Thing" and a bare "Name" both fall back to "My deck", as
// does empty text.
TEST(DeckText, NameComesFromANameFirstLine)
{
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"Name Goose Food\n1 Gilded Goose", "Goose Food"},
        {"\n\n  NAME   Atraxa Superfriends  \n1 Sol Ring", "Atraxa Superfriends"},
        {"name\tTabbed", "Tabbed"},
        {"About\nName My Brew", "My deck"},
        {"Namesake Thing\n", "My deck"},
        {"Name\n1 Sol Ring", "My deck"},
        {"1 Sol Ring\nName Late", "My deck"},
        {"", "My deck"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeckText::deckName(QString::fromUtf8(c.text)), QString::fromUtf8(c.name)) << c.text;
}
