/*
 * Checks how a title read from a picture is matched to a known card name. A table of misread
 * titles goes through one filled catalogue and states the name, the face and the least similarity
 * expected, or that nothing may match. Further tests cover the runner-up score, replacing and
 * adding names, and the bounded edit distance, which is compared with a simple full-table version.
 */
#include "recognition/worker/namecatalogue.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace hl::recognition;

namespace {

// Chosen to compete with one another: "Elesh Norn" begins a longer name, the two "Sol" cards share
// a word, and "Shock" and "Shack" differ by one letter. Order matters for that last pair, because
// a tie goes to the earlier name.
const QStringList kNames{
    "Llanowar Elves",
    "Atraxa, Praetors' Voice",
    "Sol Ring",
    "Sol Talisman",
    "Will-o'-the-Wisp",
    "Elesh Norn, Grand Cenobite",
    "Elesh Norn",
    "Lim-Dûl's Vault",
    "Æther Vial",
    "Delver of Secrets // Insectile Aberration",
    "Fire // Ice",
    "Borrowing 100,000 Arrows",
    "Counterspell",
    "Shock",
    "Shack",
};

struct MatchCase {
    const char* read;
    const char* name; // nullptr: nothing matches
    const char* face; // nullptr: no face
    // A lower bound. Since no similarity may exceed 1, a 1 here demands a perfect score; rows
    // without a name do not use it.
    double minSimilarity;
};

std::ostream& operator<<(std::ostream& os, const MatchCase& c)
{
    return os << '"' << c.read << '"';
}

} // namespace

TEST(NameCatalogue, ForgivesWhatARecognizerGetsWrongOnATitle)
{
    NameCatalogue catalogue;
    catalogue.setNames(kNames);
    // Rows with 1 list differences that must cost nothing, such as case, spacing, punctuation,
    // accents and look-alike letters. Lower figures allow for a real error: "Shook" is one letter
    // of five away from "Shock", and 1 - 1/5 = 0.8.
    const std::vector<MatchCase> cases{
        {"Llanowar Elves", "Llanowar Elves", nullptr, 1},
        {"LLANOWAR ELVES", "Llanowar Elves", nullptr, 1},          // letter case
        {"Llanowar  Elves ", "Llanowar Elves", nullptr, 1},       // spaces
        {"LlanowarElves", "Llanowar Elves", nullptr, 1},
        {"I1anowar EIves", "Llanowar Elves", nullptr, 1},         // l, I and 1 look alike
        {"AtraxaPraetorsVoice", "Atraxa, Praetors' Voice", nullptr, 1}, // dropped comma, apostrophe, spaces
        {"Atraxa, Praetors’ Voice", "Atraxa, Praetors' Voice", nullptr, 1}, // curly apostrophe
        {"Will-the-Wisp", "Will-o'-the-Wisp", nullptr, 0.9},     // a dropped letter
        {"Wil-o-the-Wisp", "Will-o'-the-Wisp", nullptr, 0.9},
        {"Elesh Nom, Grand Cenobite", "Elesh Norn, Grand Cenobite", nullptr, 1}, // rn read as m
        {"Elesh Norn", "Elesh Norn", nullptr, 1},                // not the longer name it begins
        {"Counterspe11", "Counterspell", nullptr, 1},
        {"C0unterspell", "Counterspell", nullptr, 1},            // O and 0
        {"Lim-Dul's Vault", "Lim-Dûl's Vault", nullptr, 1},      // accents
        {"Aether Vial", "Æther Vial", nullptr, 1},
        {"Borrowing 100000 Arrows", "Borrowing 100,000 Arrows", nullptr, 1},
        {"Delver of Secrets", "Delver of Secrets // Insectile Aberration", "Delver of Secrets", 1}, // one face
        {"Insectile Aberation", "Delver of Secrets // Insectile Aberration", "Insectile Aberration", 0.9},
        {"Fire", "Fire // Ice", "Fire", 1},
        {"Shock", "Shock", nullptr, 1},
        {"Shook", "Shock", nullptr, 0.8},       // as near "Shack": a tie goes to the name added first
        {"Sol Rinq", "Sol Ring", nullptr, 0.85},
        {"", nullptr, nullptr, 0},
        {"   ,'- ", nullptr, nullptr, 0},
        {"Grizzly Bears", nullptr, nullptr, 0}, // a card the catalogue does not know
        {"Sol", nullptr, nullptr, 0},           // too little of a name
        {"Counterspell Rings", nullptr, nullptr, 0}, // too much more than a name
    };
    for (const MatchCase& c : cases) {
        // The literals hold accents and a curly apostrophe, so they are decoded as UTF-8.
        const auto match = catalogue.match(QString::fromUtf8(c.read));
        if (!c.name) {
            EXPECT_FALSE(match.has_value()) << c << " matched " << match->name.toStdString();
            // The checks below dereference match, which is empty here when the row passes.
            continue;
        }
        ASSERT_TRUE(match.has_value()) << c;
        EXPECT_EQ(match->name, QString::fromUtf8(c.name)) << c;
        // A row without a face requires the face to be absent, so a whole-name match must not
        // report one.
        EXPECT_EQ(match->face, c.face ? std::optional<QString>(QString::fromUtf8(c.face)) : std::nullopt) << c;
        EXPECT_GE(match->similarity, c.minSimilarity) << c;
        EXPECT_LE(match->similarity, 1) << c;
    }
}

TEST(NameCatalogue, TellsHowClearlyTheReadPickedItsName)
{
    NameCatalogue catalogue;
    catalogue.setNames(kNames);
    const auto shock = catalogue.match("Shock");
    ASSERT_TRUE(shock);
    EXPECT_EQ(shock->similarity, 1);
    EXPECT_NEAR(shock->runnerUp, 0.8, 1e-9); // "Shack", one letter off
    const auto counterspell = catalogue.match("Counterspell");
    ASSERT_TRUE(counterspell);
    // With no rival the score is 0, not a missing value.
    EXPECT_EQ(counterspell->runnerUp, 0); // no other name within reach
    // Two faces of one card are one name, not a rival.
    const auto delver = catalogue.match("Delver of Secrets");
    ASSERT_TRUE(delver);
    EXPECT_EQ(delver->runnerUp, 0);
}

TEST(NameCatalogue, SetNamesReplacesAndAddNamesKeepsEachNameOnce)
{
    NameCatalogue catalogue;
    catalogue.setNames({"Sol Ring", "Shock"});
    // Two of the three are already known, " Sol Ring " despite its outer spaces, so the size goes
    // from 2 to 3.
    catalogue.addNames({"Shock", " Sol Ring ", "Counterspell"});
    EXPECT_EQ(catalogue.size(), 3);
    EXPECT_TRUE(catalogue.match("Counterspell"));
    catalogue.setNames({"Counterspell"});
    EXPECT_EQ(catalogue.size(), 1);
    EXPECT_FALSE(catalogue.match("Sol Ring"));
}

TEST(NameCatalogue, BoundedDistanceAgreesWithThePlainOne)
{
    // The plain Levenshtein distance for reference.
    const auto plain = [](std::u16string_view a, std::u16string_view b) {
        // d[i][j] is the least number of edits that turn the first i characters of a into the
        // first j of b. The extra row and column stand for an empty prefix, which costs one edit
        // per character of the other.
        std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
        for (size_t i = 0; i <= a.size(); ++i)
            d[i][0] = int(i);
        for (size_t j = 0; j <= b.size(); ++j)
            d[0][j] = int(j);
        for (size_t i = 1; i <= a.size(); ++i)
            for (size_t j = 1; j <= b.size(); ++j)
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        return d[a.size()][b.size()];
    };
    // Includes the empty word, swapped letters, a reversed word and a change in the last place
    // only.
    const std::vector<std::u16string> words{u"", u"a", u"ab", u"ba", u"kitten", u"sitting", u"flaw", u"lawn",
                                            u"saturday", u"sunday", u"abcdefgh", u"hgfedcba", u"aaaa", u"aaab"};
    for (const auto& a : words)
        for (const auto& b : words)
            for (int bound = 0; bound <= 9; ++bound) {
                const int exact = plain(a, b);
                const int bounded = NameCatalogue::distance(a, b, bound);
                // "kitten" and "sitting" are 3 apart: bound 3 or more returns 3, while bound 1
                // returns 2, meaning only "more than 1". A caller has to compare the result with
                // its bound before using it as a distance.
                if (exact <= bound)
                    EXPECT_EQ(bounded, exact);
                else
                    EXPECT_EQ(bounded, bound + 1);
            }
}
