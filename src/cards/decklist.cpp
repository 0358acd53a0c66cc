/*
 * Writes a deck to JSON and reads it back, tolerating damaged values. toJson and fromJson share
 * their key strings by hand, so a key changed on one side must be changed on the other.
 */
#include "cards/decklist.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace hl::cards {

namespace {

QJsonArray textList(const QStringList& list)
{
    QJsonArray array;
    for (const QString& item : list)
        array.append(item);
    return array;
}

QStringList readTextList(const QJsonValue& value)
{
    // A value that is not an array gives an empty list, because toArray() then returns an empty
    // array.
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        if (item.isString())
            list.append(item.toString());
    return list;
}

} // namespace

QJsonObject DeckEntry::toJson() const
{
    QJsonObject o{{QStringLiteral("name"), name}, {QStringLiteral("count"), count}};
    if (commander)
        o.insert(QStringLiteral("commander"), true);
    return o;
}

qint64 DeckList::size() const
{
    // Summed in 64 bits, since a single count may already be as large as an int holds.
    qint64 total = 0;
    for (const DeckEntry& entry : cards)
        total += entry.count;
    return total;
}

QJsonObject DeckList::toJson() const
{
    QJsonArray entries;
    for (const DeckEntry& entry : cards)
        entries.append(entry.toJson());
    QJsonObject o{{QStringLiteral("name"), name},
                  {QStringLiteral("source"), source},
                  {QStringLiteral("cards"), entries},
                  {QStringLiteral("commanders"), textList(commanders)},
                  {QStringLiteral("tokens"), textList(tokens)},
                  {QStringLiteral("names"), textList(names)},
                  {QStringLiteral("unknown"), textList(unknown)},
                  {QStringLiteral("importedAt"), double(importedAt)}};
    // Left out when empty; fromJson reads a missing url back as an empty string.
    if (!url.isEmpty())
        o.insert(QStringLiteral("url"), url);
    return o;
}

std::optional<DeckList> DeckList::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    DeckList deck;
    deck.name = o.value(QStringLiteral("name")).toString();
    deck.source = o.value(QStringLiteral("source")).toString();
    deck.url = o.value(QStringLiteral("url")).toString();
    for (const QJsonValue& item : o.value(QStringLiteral("cards")).toArray()) {
        const QJsonObject e = item.toObject();
        const QString name = e.value(QStringLiteral("name")).toString();
        const double count = e.value(QStringLiteral("count")).toDouble();
        // Written as !(count >= 1) so that NaN is refused too. The upper bound keeps the
        // conversion to int defined; a fraction is cut there, so 2.9 becomes 2 and 0.9 is dropped
        // here.
        if (name.isEmpty() || !(count >= 1) || count > double(std::numeric_limits<int>::max()))
            continue;
        deck.cards.append({name, int(count), e.value(QStringLiteral("commander")).toBool()});
    }
    deck.commanders = readTextList(o.value(QStringLiteral("commanders")));
    deck.tokens = readTextList(o.value(QStringLiteral("tokens")));
    deck.names = readTextList(o.value(QStringLiteral("names")));
    deck.unknown = readTextList(o.value(QStringLiteral("unknown")));
    const double at = o.value(QStringLiteral("importedAt")).toDouble();
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, about 9e15. Staying
    // below 1e15 keeps the value exact and the conversion to qint64 defined; anything else becomes
    // 0.
    deck.importedAt = std::isfinite(at) && std::abs(at) < 1e15 ? qint64(at) : 0;
    return deck;
}

} // namespace hl::cards
