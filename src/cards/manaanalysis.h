#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Which mana a card can make, read from its type line and rules text, and the untapped mana of a
// tracked board summed from it. Pure functions over card objects; fetching the cards is the card
// database client's job.
namespace hl::cards {

// The colour letters, in the order every colour set here is kept.
inline const QString kColourLetters = QStringLiteral("WUBRGC");

// The mana one card makes: the colours it can choose from (letters in kColourLetters order) and
// how much it makes at once.
struct CardMana {
    QString colours;
    int amount = 0;

    friend bool operator==(const CardMana&, const CardMana&) = default;
};

// Untapped mana per colour and in all. A card that can make one of several colours adds to each
// of them but once to the total.
struct ManaSummary {
    int W = 0;
    int U = 0;
    int B = 0;
    int R = 0;
    int G = 0;
    int C = 0;
    int total = 0;

    void add(const CardMana& mana);
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const ManaSummary&, const ManaSummary&) = default;
};

// The mana the card makes through its own tap abilities when used as the face of that name (the
// first face, else the card, when no face has the name); nothing for a card that is not a land,
// artifact, creature or enchantment, or has no such ability.
[[nodiscard]] std::optional<CardMana> manaOfCard(const QJsonObject& card, const QString& faceName);

// The recognized cards (CardRef records) of a scan's board entries whose mana counts: not tapped,
// not covered, in zone "table", named with confidence. In board order.
[[nodiscard]] QList<QJsonObject> manaCountedCards(const QJsonArray& board);

} // namespace hl::cards
