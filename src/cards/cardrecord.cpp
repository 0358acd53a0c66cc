/*
 * Reads names, faces and picture addresses out of card JSON, and builds the small record used for
 * sharing. The functions keep no state; texts go through cardText() and faces through
 * faceObjects(), so missing or mistyped fields turn into empty results in one place each.
 */
#include "cards/cardrecord.h"

#include <QJsonArray>

namespace hl::cards {

// Other types are not converted: a number 7 gives empty text, not "7".
QString cardText(const QJsonObject& object, const QString& field)
{
    const QJsonValue value = object.value(field);
    return value.isString() ? value.toString() : QString();
}

namespace {

// Entries that are not objects are skipped, and a missing array gives an empty list.
QList<QJsonObject> faceObjects(const QJsonObject& card)
{
    QList<QJsonObject> faces;
    for (const QJsonValue& face : card.value(QStringLiteral("card_faces")).toArray())
        if (face.isObject())
            faces.append(face.toObject());
    return faces;
}

QString imageOf(const QJsonObject& object, const QString& size)
{
    return cardText(object.value(QStringLiteral("image_uris")).toObject(), size);
}

} // namespace

// One face with pictures is enough to return all faces, including those without. The result is
// never empty.
QList<QJsonObject> cardFaces(const QJsonObject& card)
{
    const QList<QJsonObject> faces = faceObjects(card);
    for (const QJsonObject& face : faces)
        if (face.value(QStringLiteral("image_uris")).isObject())
            return faces;
    return {card};
}

// No other size is tried, and no face after the first.
QString cardImage(const QJsonObject& card, const QString& size)
{
    const QString own = imageOf(card, size);
    if (!own.isEmpty())
        return own;
    const QList<QJsonObject> faces = faceObjects(card);
    return faces.isEmpty() ? QString() : imageOf(faces.first(), size);
}

QString displayName(const QJsonObject& cardRef)
{
    const QString name = cardText(cardRef, QStringLiteral("name"));
    const QString face = cardText(cardRef, QStringLiteral("face"));
    return !face.isEmpty() && face != name ? face : name;
}

// A card "A // B" with faces "A" and "B" gives three names in that order; a card "A" whose only
// face is "A" gives one.
QStringList cardNames(const QJsonObject& card)
{
    QStringList names;
    const auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    add(cardText(card, QStringLiteral("name")));
    for (const QJsonObject& face : faceObjects(card))
        add(cardText(face, QStringLiteral("name")));
    return names;
}

// A missing name or id is sent as empty text, whereas a missing picture is sent as null.
QJsonObject cardToShare(const QJsonObject& card)
{
    const QString image = cardImage(card, kImageSmall);
    return {{QStringLiteral("k"), QStringLiteral("card")},
            {QStringLiteral("name"), cardText(card, QStringLiteral("name"))},
            {QStringLiteral("img"), image.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(image)},
            {QStringLiteral("scryfall"), cardText(card, QStringLiteral("id"))}};
}

} // namespace hl::cards
