#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Small readings of the card objects the card database returns. A card object is kept as the
// service sent it; these functions read the few fields the program uses and tolerate any of them
// missing or of the wrong type.
namespace hl::cards {

inline const QString kImageSmall = QStringLiteral("small");
inline const QString kImageNormal = QStringLiteral("normal");
inline const QString kImageLarge = QStringLiteral("large");

// The text of a field, or empty when it is absent or not text.
[[nodiscard]] QString cardText(const QJsonObject& object, const QString& field);

// The card's faces when at least one of them has its own pictures; else the card alone, which is
// how split and adventure cards flip.
[[nodiscard]] QList<QJsonObject> cardFaces(const QJsonObject& card);

// The picture address of that size: the card's own, else its first face's, else empty.
[[nodiscard]] QString cardImage(const QJsonObject& card, const QString& size = kImageNormal);

// The name to show for a recognized card (a record with `name` and optional `face`): the face
// name when there is one and it differs from the name, else the name.
[[nodiscard]] QString displayName(const QJsonObject& cardRef);

// The card's full name, then the name of each face, without repeats or empty names.
[[nodiscard]] QStringList cardNames(const QJsonObject& card);

// The record a card becomes when shown to the table or to one player: `k` "card", `name`, `img`
// (the small picture, or null) and `scryfall` (the card's id).
[[nodiscard]] QJsonObject cardToShare(const QJsonObject& card);

} // namespace hl::cards
