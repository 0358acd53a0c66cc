#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace hl::cards {

// One line of a deck: a card name, how many, and whether it is a commander.
struct DeckEntry {
    QString name;
    int count = 1;
    bool commander = false;

    // `commander` is written only when true.
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const DeckEntry&, const DeckEntry&) = default;
};

// The entries of a deck in order, and the names of its commanders in entry order.
struct ParsedDeck {
    QList<DeckEntry> entries;
    QStringList commanders;
};

// An imported deck as kept under the `deck` setting: every name canonical (the card database's),
// `names` the recognition vocabulary (every name of every matched card, then the token names).
struct DeckList {
    static inline const QString kSourceText = QStringLiteral("text");
    static inline const QString kSourceArchidekt = QStringLiteral("Archidekt");
    static inline const QString kSourceMoxfield = QStringLiteral("Moxfield");

    QString name;
    QString source;
    QString url; // service imports only
    QList<DeckEntry> cards;
    QStringList commanders;
    QStringList tokens;
    QStringList names;
    QStringList unknown;
    qint64 importedAt = 0;

    // The number of cards: the sum of the counts.
    [[nodiscard]] qint64 size() const;

    [[nodiscard]] QJsonObject toJson() const;
    // Nothing unless the value is an object; entries without a name or a positive count and
    // list items that are not text are left out, so a damaged setting still reads.
    [[nodiscard]] static std::optional<DeckList> fromJson(const QJsonValue& value);
    friend bool operator==(const DeckList&, const DeckList&) = default;
};

} // namespace hl::cards
