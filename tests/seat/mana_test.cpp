// Mana costs, pips and the commander tax; the panel's derived numbers and badge texts.
#include "game/gamestate.h"
#include "seat/mana.h"
#include "seat/panelvalues.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace hl::seat;

namespace {

// The expected colours stand here as literals, so a colour changed in the table under test fails
// the rows below until it is changed here too. Gen is what the cases expect for numbers, X and
// symbols the table does not hold.
const QString W = QStringLiteral("#f3ecc8");
const QString U = QStringLiteral("#86c0ec");
const QString G = QStringLiteral("#86cf95");
const QString Gen = QStringLiteral("#c4bfb6");

// Text that does not parse gives an empty object and no error. A typo in one of the raw strings
// therefore shows up only as missing values in the expectations.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(ManaSymbols, ReadsTheTextsBetweenBraces)
{
    // Text outside braces is dropped, such as the slashes between two halves, and so is a symbol
    // whose brace never closes. Repeated symbols stay separate, and {10} is one symbol, not two
    // digits.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"{2}{W/U}{W/P}{G}", {"2", "W/U", "W/P", "G"}},
        {"", {}},
        {"{10}", {"10"}},
        {"{X}{X}{R}", {"X", "X", "R"}},
        {"{1}{R} // {1}{U}", {"1", "R", "1", "U"}},
        {"{G}{unclosed", {"G"}},
    };
    for (const auto& [cost, symbols] : cases)
        EXPECT_EQ(manaSymbols(cost), symbols) << cost.toStdString();
}

TEST(PipOf, FollowsTheColourTableAndTheSymbolShapes)
{
    // Text longer than one character makes a pip wide, known symbol or not: 10 and HW are both
    // generic and wide. A part P overrides that, giving the text Φ, one colour and no width. So
    // W/U has two colours, while W/U/P keeps only W, and Q/U/P skips the unknown Q and takes U.
    const std::vector<std::pair<QString, Pip>> cases = {
        {"W", {{W}, "W", false, false}},
        {"U", {{U}, "U", false, false}},
        {"B", {{"#b9a9b7"}, "B", false, false}},
        {"R", {{"#f2977b"}, "R", false, false}},
        {"G", {{G}, "G", false, false}},
        {"C", {{"#cbc4be"}, "C", false, false}},
        {"S", {{"#dbe9f3"}, "S", false, false}},
        {"2", {{Gen}, "2", false, false}},
        {"10", {{Gen}, "10", true, false}},
        {"X", {{Gen}, "X", false, false}},
        {"Z", {{Gen}, "Z", false, false}},
        {"T", {{Gen}, "T", false, false}},
        {"HW", {{Gen}, "HW", true, false}},
        // Hybrids: first colour upper left, the whole symbol as text, wide.
        {"2/W", {{Gen, W}, "2/W", true, false}},
        {"W/U", {{W, U}, "W/U", true, false}},
        {"G/Q", {{G, Gen}, "G/Q", true, false}},
        // Phyrexian: the first part in the table, else generic.
        {"G/P", {{G}, "Φ", false, true}},
        {"P", {{Gen}, "Φ", false, true}},
        {"W/U/P", {{W}, "Φ", false, true}},
        {"Q/U/P", {{U}, "Φ", false, true}},
    };
    for (const auto& [symbol, pip] : cases) {
        const Pip got = pipOf(symbol);
        // Comparing field by field lets a failure name both the symbol and the field that differs.
        EXPECT_EQ(got.colours, pip.colours) << symbol.toStdString();
        EXPECT_EQ(got.text, pip.text) << symbol.toStdString();
        EXPECT_EQ(got.wide, pip.wide) << symbol.toStdString();
        EXPECT_EQ(got.phyrexian, pip.phyrexian) << symbol.toStdString();
    }
}

TEST(AddTax, GrowsTheFirstNumberOrPutsTheTaxInFront)
{
    struct Case {
        QString cost;
        int tax;
        QStringList symbols;
        // Position of the taxed symbol in the resulting list, or -1 when there was no tax to add.
        int ring;
    };
    // Only the first plain number grows. In {X}{1}{G} with tax 2, X is skipped, 1 becomes 3 and
    // the ring lands on index 1. A hybrid such as 2/W does not count as a number, so {2/W}{1}
    // grows its second symbol. Without a number the tax becomes a new first symbol, also for an
    // empty cost.
    const std::vector<Case> cases = {
        {"{X}{R}", 2, {"2", "X", "R"}, 0},
        {"{X}{1}{G}", 2, {"X", "3", "G"}, 1},
        {"{3}{G}{G}", 4, {"7", "G", "G"}, 0},
        {"{3}{G}{G}", 0, {"3", "G", "G"}, -1},
        {"{G}{U}", 6, {"6", "G", "U"}, 0},
        {"{2/W}{1}", 2, {"2/W", "3"}, 1},
        {"{1}{2}", 2, {"3", "2"}, 0},
        {"", 2, {"2"}, 0},
        {"", 0, {}, -1},
    };
    for (const Case& c : cases) {
        const TaxedCost taxed = addTax(manaSymbols(c.cost), c.tax);
        EXPECT_EQ(taxed.symbols, c.symbols) << c.cost.toStdString() << " +" << c.tax;
        EXPECT_EQ(taxed.ringIndex, c.ring) << c.cost.toStdString() << " +" << c.tax;
    }
}

TEST(AddTax, PipMapsRingTheTaxedPip)
{
    const QVariantList pips = pipMaps(addTax(manaSymbols("{X}{1}{G}"), 2));
    // The loop below indexes three entries, so a wrong size has to end the test here.
    ASSERT_EQ(pips.size(), 3);
    const QStringList texts = {"X", "3", "G"};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap pip = pips[i].toMap();
        EXPECT_EQ(pip.value("text").toString(), texts[i]);
        EXPECT_EQ(pip.value("ring").toBool(), i == 1);
    }
    EXPECT_EQ(pips[2].toMap().value("colours").toStringList(), QStringList{G});
}

TEST(PanelValues, LargestCommanderDamageAndTax)
{
    hl::game::PlayerState player;
    // A fresh player has neither damage nor casts recorded, and both functions must give 0 for the
    // empty containers.
    EXPECT_EQ(largestCommanderDamage(player), 0);
    EXPECT_EQ(taxInMana(player), 0);
    // Each source holds one number per commander slot, and slots are not added up. Source a has 4
    // + 9 = 13 in total, yet the expected answer is 12, the highest single slot.
    player.cmdr = {{"a", {4, 9}}, {"b", {12, 0}}, {"c", {3, 3}}};
    // The entries count casts, not mana: (1 + 2) casts at 2 mana each make 6. A slot beyond the
    // list, like 2 below, reads as 0 casts.
    player.tax = {1, 2};
    EXPECT_EQ(largestCommanderDamage(player), 12);
    EXPECT_EQ(taxInMana(player), 6);
    EXPECT_EQ(castsOf(player, 1), 2);
    EXPECT_EQ(castsOf(player, 2), 0);
}

TEST(PanelValues, CardCostFallsBackToTheFirstFace)
{
    EXPECT_EQ(cardCost(json(R"({"mana_cost": "{1}{G}"})")), "{1}{G}");
    EXPECT_EQ(cardCost(json(R"({"card_faces": [{"mana_cost": "{U}"}, {"mana_cost": ""}]})")), "{U}");
    EXPECT_EQ(cardCost(json(R"({"name": "Forest"})")), "");
}

TEST(CommanderTooltip, LinesOnlyWhereTheyApply)
{
    const QJsonObject avenger = json(R"({"name": "Avenger of Zendikar", "mana_cost": "{5}{G}{G}"})");
    // The empty cost drops the cost line but keeps the tax line. Its name differs from the one
    // passed in, which shows that the first line uses the argument and not the card.
    const QJsonObject land = json(R"({"name": "Dryad Arbor", "mana_cost": ""})");
    struct Case {
        std::optional<QJsonObject> card;
        double casts;
        QStringList lines;
    };
    // Without a card even 3 casts add no tax line. With one, each cast adds 2, so 2 casts read
    // +{4}, and the wording changes from time to times.
    const std::vector<Case> cases = {
        {std::nullopt, 3, {"Commander: Avenger of Zendikar"}},
        {avenger, 0, {"Commander: Avenger of Zendikar", "Cost: {5}{G}{G}"}},
        {avenger, 1, {"Commander: Avenger of Zendikar", "Cost: {5}{G}{G}", "Commander tax: +{2} (cast 1 time before)"}},
        {avenger, 2, {"Commander: Avenger of Zendikar", "Cost: {5}{G}{G}", "Commander tax: +{4} (cast 2 times before)"}},
        {land, 1, {"Commander: Avenger of Zendikar", "Commander tax: +{2} (cast 1 time before)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commanderTooltipLines("Avenger of Zendikar", c.card, c.casts), c.lines);
}

TEST(BoardManaBadge, TotalPipsAndThreeLines)
{
    struct Case {
        const char* board;
        double total;
        QList<std::pair<QString, double>> colours;
        QString first;
        QString third;
    };
    // The total is read from its own key and never summed: in the second case the colours add up
    // to 6 while the total stays 5, and a board without that key has total 0. Colours at 0 or
    // absent are left out. A name that is null or absent reads as an unrecognized card, and a
    // board without a card list reads like an empty one.
    const std::vector<Case> cases = {
        {R"({"cards": [], "mana": {"W": 0, "U": 0, "B": 0, "R": 0, "G": 0, "C": 0, "total": 0}})", 0, {},
         "0 mana available from untapped permanents.", "On the table: nothing yet."},
        {R"({"cards": [{"name": "Forest", "tapped": false}, {"name": null, "tapped": false},
                       {"name": "Sol Ring", "tapped": true}],
             "mana": {"W": 1, "U": 0, "B": 0, "R": 0, "G": 3, "C": 2, "total": 5}})",
         5, {{"W", 1}, {"G", 3}, {"C", 2}},
         "5 mana available from untapped permanents: 1 white, 3 green, 2 colorless.",
         "On the table: Forest, unrecognized card, Sol Ring (tapped)."},
        {R"({"cards": [{"tapped": false}], "mana": {"U": 2, "B": 1}})", 0, {{"U", 2}, {"B", 1}},
         "0 mana available from untapped permanents: 2 blue, 1 black.", "On the table: unrecognized card."},
        {R"({"cards": [{"name": "Mountain"}]})", 0, {}, "0 mana available from untapped permanents.",
         "On the table: Mountain."},
        {R"({"mana": {"R": 1, "total": 1}})", 1, {{"R", 1}}, "1 mana available from untapped permanents: 1 red.",
         "On the table: nothing yet."},
    };
    for (const Case& c : cases) {
        const BoardMana mana = boardMana(json(c.board));
        EXPECT_EQ(mana.total, c.total) << c.board;
        EXPECT_EQ(mana.colours, c.colours) << c.board;
        ASSERT_EQ(mana.lines.size(), 3);
        EXPECT_EQ(mana.lines[0], c.first);
        EXPECT_EQ(mana.lines[1], "A source that makes several colours counts toward each.");
        EXPECT_EQ(mana.lines[2], c.third);
    }
}
