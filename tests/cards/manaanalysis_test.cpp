/*
 * Checks how the mana a card can make is read from its JSON, and how that is counted for a table.
 * Card objects built here go through manaOfCard, which gives the colours and the largest amount,
 * or nothing when the card has no usable tap ability. ManaSummary adds up such results by colour
 * and in total, and manaCountedCards picks the board entries whose cards count. The tests share
 * only the two builders below and keep no state between them.
 */
#include "cards/manaanalysis.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace hl::cards;

namespace {

// Makes the list form of produced_mana, one string per letter: "RG" becomes ["R", "G"]. An empty
// text gives an empty list.
QJsonArray letters(const char* text)
{
    QJsonArray list;
    for (const QChar c : QString::fromLatin1(text))
        list.append(QString(c));
    return list;
}

// Without the last argument produced_mana is present but empty, which is what the case without it
// relies on.
QJsonObject card(const char* typeLine, const char* oracle, const char* produced = "")
{
    return {{"name", "Card"}, {"type_line", typeLine}, {"oracle_text", QString::fromUtf8(oracle)},
            {"produced_mana", letters(produced)}};
}

} // namespace

TEST(ManaOfCard, ReadsTapAbilitiesThatAddMana)
{
    // Colours come out in the order WUBRG and then C, whatever the order in the card: produced
    // "CRG" gives "RGC". They are gathered over all tap abilities, while the amount is the largest
    // single one: {C} beside {B}{B} gives "BC" and 2, not 3. A choice such as {R} or {G} counts as
    // 1, but the letters "or" inside "for" or "ordeal" make no choice, so {U}{U} stays 2.
    const struct {
        const char* name;
        QJsonObject card;
        // No value means that the card is not counted as a mana source, whatever its produced_mana
        // lists.
        std::optional<CardMana> mana;
    } cases[] = {
        {"two colourless", card("Artifact", "{T}: Add {C}{C}.", "C"), CardMana{"C", 2}},
        {"one of two colours", card("Land", "{T}: Add {R} or {G}.", "RG"), CardMana{"RG", 1}},
        {"any colour in the identity", card("Land", "{T}: Add one mana of any color in your commander's color identity.", "BGRUW"), CardMana{"WUBRG", 1}},
        {"creature dork", card("Creature — Elf Druid", "{T}: Add {G}.", "G"), CardMana{"G", 1}},
        {"instant with the same text", card("Instant", "{T}: Add {G}.", "G"), std::nullopt},
        {"ritual", card("Instant", "Add {B}{B}{B}.", "B"), std::nullopt},
        {"planeswalker", card("Legendary Planeswalker — Nissa", "{T}: Add {G}.", "G"), std::nullopt},
        {"ability granted in quotes", card("Enchantment", "Creatures you control have \"{T}: Add one mana of any color.\"", "WUBRG"), std::nullopt},
        {"quoted text beside an own ability", card("Artifact", "Equipped creature has \"{T}: Add {G}.\"\n{T}: Add {U}.", "GU"), CardMana{"U", 1}},
        {"unpaired quote keeps the rest", card("Artifact", "Say \"{T}: Add {G}.", "G"), CardMana{"G", 1}},
        {"two abilities", card("Land", "{T}: Add {C}.\n{T}: Add {R} or {G}. This deals 1 damage to you.", "CRG"), CardMana{"RGC", 1}},
        {"largest amount wins", card("Land", "{T}: Add {C}.\n{T}, Pay 2 life: Add {B}{B}.", "BC"), CardMana{"BC", 2}},
        {"cost before the tap", card("Artifact", "{1}, {T}: Add {G}{W}.", "GW"), CardMana{"WG", 2}},
        {"sacrifice after the tap", card("Token Artifact — Treasure", "{T}, Sacrifice this token: Add one mana of any color.", "WUBRG"), CardMana{"WUBRG", 1}},
        {"for each", card("Land", "{2}, {T}: Add {B} for each Swamp you control.", "B"), CardMana{"B", 1}},
        {"reminder text of a basic land", card("Basic Land — Forest", "({T}: Add {G}.)", "G"), CardMana{"G", 1}},
        {"no Add after the colon", card("Creature — Elf", "{T}: For each color among permanents you control, add one mana of that color.", "WUBRG"), std::nullopt},
        {"any colour without produced_mana", card("Land", "{T}: Add one mana of any color."), std::nullopt},
        {"artifact creature", card("Artifact Creature — Myr", "{T}: Add {C}.", "C"), CardMana{"C", 1}},
        {"no tap ability", card("Creature — Bear", "Trample"), std::nullopt},
        {"Land only as part of a word", card("Landscape", "{T}: Add {G}.", "G"), std::nullopt},
        {"or inside a word", card("Land", "{T}: Add {U}{U} for your ordeal.", "U"), CardMana{"U", 2}},
        {"not a card", QJsonObject{}, std::nullopt},
    };
    // The empty second argument names no face.
    for (const auto& c : cases)
        EXPECT_EQ(manaOfCard(c.card, {}), c.mana) << c.name;
}

TEST(ManaOfCard, ReadsTheNamedFaceElseTheFirst)
{
    // The type line of the whole card mentions Land and its produced_mana lists B, so the sorcery
    // face yields nothing only if the face's own type line and text are used before the card's.
    const QJsonObject mdfc{
        {"name", "Agadeem's Awakening // Agadeem, the Undercrypt"},
        {"type_line", "Sorcery // Land"},
        {"produced_mana", letters("B")},
        {"card_faces", QJsonArray{
            QJsonObject{{"name", "Agadeem's Awakening"}, {"type_line", "Sorcery"},
                        {"oracle_text", "Return up to X target creature cards with different mana values from your graveyard to the battlefield."}},
            QJsonObject{{"name", "Agadeem, the Undercrypt"}, {"type_line", "Land"},
                        {"oracle_text", "As Agadeem, the Undercrypt enters, you may pay 3 life. If you don't, it enters tapped.\n{T}: Add {B}."}}}}};
    EXPECT_EQ(manaOfCard(mdfc, "Agadeem, the Undercrypt"), (CardMana{"B", 1}));
    EXPECT_EQ(manaOfCard(mdfc, "Agadeem's Awakening"), std::nullopt);
    EXPECT_EQ(manaOfCard(mdfc, {}), std::nullopt);
    // An unknown name, like an empty one, falls back to the first face, here the sorcery, and does
    // not search for a face that makes mana.
    EXPECT_EQ(manaOfCard(mdfc, "Someone Else"), std::nullopt);

    // A face without its own text or type line falls back to the card's.
    const QJsonObject bare{{"type_line", "Artifact"}, {"oracle_text", "{T}: Add {C}."},
                           {"card_faces", QJsonArray{QJsonObject{{"name", "Front"}}}}};
    // There is no produced_mana here: a symbol written in the text is enough to give the colour,
    // unlike "any color", which yields nothing without that list.
    EXPECT_EQ(manaOfCard(bare, "Front"), (CardMana{"C", 1}));
}

TEST(ManaSummary, AddsEachColourAndTheTotalOnce)
{
    ManaSummary sum;
    sum.add({"WUBRG", 1});
    sum.add({"C", 2});
    sum.add({"RG", 1});
    // The values stand for W, U, B, R, G, C and the total. A card of several colours raises each
    // of them but the total only by its amount: 1 + 2 + 1 = 4, although the colours add up to 9.
    EXPECT_EQ(sum, (ManaSummary{1, 1, 1, 2, 2, 2, 4}));
    EXPECT_EQ(sum.toJson(), (QJsonObject{{"W", 1}, {"U", 1}, {"B", 1}, {"R", 2}, {"G", 2}, {"C", 2}, {"total", 4}}));
}

TEST(ManaCountedCards, CountsOnlyUntappedUncoveredConfidentTableCards)
{
    const QJsonObject ref{{"id", "x"}, {"name", "Sol Ring"}};
    // Starts from an entry that counts and overwrites single keys, so each rejected entry below
    // fails for one reason only.
    const auto entry = [&ref](QJsonObject overrides) {
        QJsonObject e{{"tapped", false}, {"covered", false}, {"zone", "table"}, {"confident", true}, {"card", ref}};
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            e[it.key()] = it.value();
        return e;
    };
    // Only the first and the last entry count. A null in tapped reads as not tapped, whereas a
    // null card or an element that is no object is passed over.
    const QJsonArray board{entry({}),
                           entry({{"tapped", true}}),
                           entry({{"covered", true}}),
                           entry({{"zone", "exile"}}),
                           entry({{"confident", false}}),
                           entry({{"card", QJsonValue::Null}}),
                           QJsonValue(42),
                           entry({{"tapped", QJsonValue()}})};
    // The same card twice on the table is listed twice; equal cards are not merged.
    EXPECT_EQ(manaCountedCards(board), (QList<QJsonObject>{ref, ref}));
}
