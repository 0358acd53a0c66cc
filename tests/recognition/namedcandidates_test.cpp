/*
 * Checks how a name read from a card's title is merged with the ranked candidates of the embedding
 * match, and when reading a title is worthwhile. combineWithReadName takes the candidates, their
 * margin, an optional read and an IndexNames lookup, and gives back candidates and a margin. A
 * read that agrees with a candidate moves it to the front; one that disagrees joins as an extra
 * candidate, first if isSureRead accepts it and last otherwise. All values are built by hand, so
 * no picture or model is loaded.
 */
#include "recognition/worker/identify.h"
#include "recognition/worker/namedcandidates.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace hl::recognition;

namespace {

// The last two fields are the same for every card made here, so comparisons between these cards
// rest on id, name and face.
CardRef card(const QString& id, const QString& name, std::optional<QString> face = std::nullopt)
{
    return CardRef{id, name, std::move(face), QStringLiteral("set"), QStringLiteral("1")};
}

Candidate fromIndex(const CardRef& c, double score)
{
    return Candidate{c, score, false};
}

const CardRef kElves = card("elves", "Llanowar Elves");
const CardRef kRing = card("ring", "Sol Ring");
const CardRef kShock = card("shock", "Shock");
const CardRef kBolt = card("bolt", "Lightning Bolt");
const CardRef kDelver = card("delver", "Delver of Secrets // Insectile Aberration", "Insectile Aberration");

// With runnerUp left at 0 no second name competes, so similarity alone decides whether the read is
// sure. Pass a runnerUp close to similarity to make an ambiguous read.
NameCatalogue::Match read(const QString& name, double similarity, double runnerUp = 0, std::optional<QString> face = std::nullopt)
{
    return {name, std::move(face), similarity, runnerUp};
}

struct CombineCase {
    const char* what;
    std::vector<Candidate> index;
    // Given separately, not computed from the scores: ringFirst's 0.05 is 0.9 - 0.85, but one case
    // pairs ringSure, whose gap is 0.1, with 0.4 to show that a wide margin is not lowered.
    double margin;
    std::optional<NameCatalogue::Match> read;
    std::vector<QString> names; // the answer's card names, in order
    // Stays false for an index candidate that the read merely confirms; true marks an entry that
    // the read itself added.
    std::vector<bool> reads;    // which of them are read candidates
    double expectedMargin;
    // Empty when the first answer is a read name that the index does not hold, since there is no
    // card to take an id from.
    QString firstId;
};

// Lets a failed expectation print the case's description through "<< c".
std::ostream& operator<<(std::ostream& os, const CombineCase& c)
{
    return os << c.what;
}

} // namespace

TEST(CombineWithReadName, JoinsTheEmbeddingMatchWithTheReadName)
{
    // Shock, Bolt and Delver are known here even in cases that do not rank them. That separates a
    // read of "Lightning Bolt", which gets the id "bolt", from "Grizzly Bears", which gets none.
    const IndexNames index({kElves, kRing, kShock, kBolt, kDelver});
    const std::vector<Candidate> ringFirst{fromIndex(kRing, 0.9), fromIndex(kElves, 0.85), fromIndex(kShock, 0.84)};
    const std::vector<Candidate> ringSure{fromIndex(kRing, 0.9), fromIndex(kElves, 0.8)};
    // Agreement settles even a read that is not sure: "Shock" at 0.8 against 0.78 still moves from
    // third to first. The answer holds at most six candidates in the six-candidate case, so
    // "Grizzly Bears" pushes out "B", the lowest at 0.1.
    const std::vector<CombineCase> cases{
        {"no read: the index's answer as it was", ringFirst, 0.05, std::nullopt,
         {"Sol Ring", "Llanowar Elves", "Shock"}, {false, false, false}, 0.05, "ring"},
        {"agreeing with the first: sure, margin raised", ringFirst, 0.05, read("Sol Ring", 1),
         {"Sol Ring", "Llanowar Elves", "Shock"}, {false, false, false}, kSettledMargin, "ring"},
        {"agreeing with the first keeps a wider margin", ringSure, 0.4, read("Sol Ring", 0.8),
         {"Sol Ring", "Llanowar Elves"}, {false, false}, 0.4, "ring"},
        {"agreeing with the third: it comes first", ringFirst, 0.05, read("Shock", 0.8, 0.78),
         {"Shock", "Sol Ring", "Llanowar Elves"}, {false, false, false}, kSettledMargin, "shock"},
        {"agreeing by a face name", {fromIndex(kRing, 0.9), fromIndex(kDelver, 0.7)}, 0.2,
         read("Delver of Secrets // Insectile Aberration", 1, 0, QStringLiteral("Insectile Aberration")),
         {"Delver of Secrets // Insectile Aberration", "Sol Ring"}, {false, false}, kSettledMargin, "delver"},
        {"a sure read of a card the index lacks, index unsure: the read names it",
         {fromIndex(kRing, 0.5), fromIndex(kElves, 0.49)}, 0.01, read("Grizzly Bears", 1),
         {"Grizzly Bears", "Sol Ring", "Llanowar Elves"}, {true, false, false}, kSettledMargin, ""},
        {"a sure read the index knows but did not rank: the read first, with the index's card",
         {fromIndex(kRing, 0.5), fromIndex(kElves, 0.49)}, 0.01, read("Lightning Bolt", 0.95),
         {"Lightning Bolt", "Sol Ring", "Llanowar Elves"}, {true, false, false}, kSettledMargin, "bolt"},
        {"a sure read against a confident index: read first, not confident", ringSure, 0.1, read("Grizzly Bears", 1),
         {"Grizzly Bears", "Sol Ring", "Llanowar Elves"}, {true, false, false}, 0, ""},
        {"a read close to two names is not sure: the index keeps its answer", ringSure, 0.1,
         read("Grizzly Bears", 0.95, 0.93), {"Sol Ring", "Llanowar Elves", "Grizzly Bears"}, {false, false, true}, 0.1, "ring"},
        {"a weak read: the index first, the read last", ringFirst, 0.01, read("Grizzly Bears", 0.8),
         {"Sol Ring", "Llanowar Elves", "Shock", "Grizzly Bears"}, {false, false, false, true}, 0.01, "ring"},
        {"a weak read and no index candidates: the read alone, not confident", {}, 1, read("Grizzly Bears", 0.8),
         {"Grizzly Bears"}, {true}, 0, ""},
        {"a sure read and no index candidates: settled", {}, 1, read("Grizzly Bears", 1), {"Grizzly Bears"}, {true},
         kSettledMargin, ""},
        {"a weak read with six candidates takes the last place",
         {fromIndex(kRing, 0.6), fromIndex(kElves, 0.5), fromIndex(kShock, 0.4), fromIndex(kBolt, 0.3),
          fromIndex(card("a", "A"), 0.2), fromIndex(card("b", "B"), 0.1)},
         0.1, read("Grizzly Bears", 0.8),
         {"Sol Ring", "Llanowar Elves", "Shock", "Lightning Bolt", "A", "Grizzly Bears"},
         {false, false, false, false, false, true}, 0.1, "ring"},
        {"letter case does not make a disagreement", ringFirst, 0.05, read("SOL RING", 1),
         {"Sol Ring", "Llanowar Elves", "Shock"}, {false, false, false}, kSettledMargin, "ring"},
    };
    for (const CombineCase& c : cases) {
        const NamedMatch result = combineWithReadName(c.index, c.margin, c.read, index);
        std::vector<QString> names;
        std::vector<bool> reads;
        for (const Candidate& candidate : result.candidates) {
            names.push_back(candidate.card.name);
            reads.push_back(candidate.read);
        }
        EXPECT_EQ(names, c.names) << c;
        EXPECT_EQ(reads, c.reads) << c;
        EXPECT_DOUBLE_EQ(result.margin, c.expectedMargin) << c;
        // Must come before front(), which is undefined on an empty vector. A failure here ends the
        // whole test, so later cases do not run.
        ASSERT_FALSE(result.candidates.empty()) << c;
        EXPECT_EQ(result.candidates.front().card.id, c.firstId) << c;
        // The comparison above tolerates tiny rounding differences; this one checks that the
        // margin falls on the expected side of the confidence threshold.
        EXPECT_EQ(result.margin >= kConfidentMargin,
                  c.expectedMargin >= kConfidentMargin) << c;
    }
}

TEST(CombineWithReadName, AReadCandidateCarriesTheSimilarityAndTheIndexCard)
{
    const IndexNames index({kElves, kBolt, kDelver});
    const NamedMatch known = combineWithReadName({}, 1, read("Lightning Bolt", 0.95), index);
    ASSERT_EQ(known.candidates.size(), 1u);
    // The score of a read candidate is the read's similarity, 0.95, not an embedding score, so the
    // two kinds of score in one list are not on the same scale.
    EXPECT_EQ(known.candidates[0], (Candidate{kBolt, 0.95, true}));

    // A face the index knows under its double-faced name.
    const NamedMatch face =
        combineWithReadName({}, 1, read("Delver of Secrets // Insectile Aberration", 1, 0, QStringLiteral("Insectile Aberration")), index);
    ASSERT_EQ(face.candidates.size(), 1u);
    EXPECT_EQ(face.candidates[0].card, kDelver);

    // A name only the catalogue knows: no id, the name and face as read.
    const NamedMatch unknown =
        combineWithReadName({}, 1, read("Fire // Ice", 1, 0, QStringLiteral("Fire")), index);
    ASSERT_EQ(unknown.candidates.size(), 1u);
    // Compares the whole CardRef, so the id and the last two fields must be empty rather than
    // borrowed from some index card.
    EXPECT_EQ(unknown.candidates[0].card, (CardRef{"", "Fire // Ice", QStringLiteral("Fire"), "", ""}));
    EXPECT_TRUE(unknown.candidates[0].read);
}

// Two conditions must both hold. Similarity 0.9 passes and 0.89 fails; the lead over the runner-up
// passes at 1/13, about 0.077, and fails at 0.03.
TEST(CombineWithReadName, SureReadsAreCloseAndClear)
{
    EXPECT_TRUE(isSureRead(read("a", 1, 0.9)));
    EXPECT_TRUE(isSureRead(read("a", 1, 12.0 / 13))); // one letter off a name of 13
    EXPECT_TRUE(isSureRead(read("a", 0.9, 0)));
    EXPECT_FALSE(isSureRead(read("a", 0.89, 0)));
    EXPECT_FALSE(isSureRead(read("a", 1, 0.97)));
}

namespace hl::recognition {
namespace {

// The title is read only when it can change the answer: the card is large enough to read and the
// embedding match is not clear.
TEST(ReadingCanHelp, OnlyLargeCardsWithoutAClearMatch)
{
    const CardRef a{"a", "Alpha", std::nullopt, "s", "1"};
    const CardRef b{"b", "Beta", std::nullopt, "s", "2"};
    // Builds an upright outline with sides 63 to 88, clockwise from the top left: height 300 gives
    // a width of about 214.8. The sideways case swaps these, with a first side of 300 and a second
    // of 215.
    const auto card = [](double height) {
        const double width = height * 63 / 88;
        return Quad{QPointF(10, 10), QPointF(10 + width, 10), QPointF(10 + width, 10 + height), QPointF(10, 10 + height)};
    };
    // Keeps the scores in step with the margin: 0.01 gives 0.5 and 0.49.
    const auto match = [&](double margin) { return CardIndex::Match{{{a, 0.5, false}, {b, 0.5 - margin, false}}, margin}; };
    struct Case {
        const char* what;
        CardIndex::Match match;
        Quad quad;
        bool reads;
    };
    // The limits are tested at their edges: a margin equal to kReadBelowMargin already counts as
    // clear, and one pixel under kReadableCardPx is too small. The match without candidates
    // carries margin 1 and must still be read, so a wide margin means nothing when the list is
    // empty.
    const std::vector<Case> cases{
        {"large card, unsure match", match(0.01), card(300), true},
        {"large card, barely confident match", match(kConfidentMargin), card(300), true},
        {"large card, clear match", match(kReadBelowMargin), card(300), false},
        {"large card, no candidate (deck left none)", CardIndex::Match{{}, 1}, card(300), true},
        {"small card, unsure match: its title is too small to read", match(0.01), card(kReadableCardPx - 1), false},
        {"card lying sideways, unsure match", match(0.01),
         Quad{QPointF(10, 10), QPointF(10 + 300, 10), QPointF(10 + 300, 10 + 215), QPointF(10, 10 + 215)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readingCanHelp(c.match, c.quad), c.reads) << c.what;
}

} // namespace
} // namespace hl::recognition
