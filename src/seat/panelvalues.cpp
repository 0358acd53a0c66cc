/*
 * Derives the player panel's numbers and texts from a player's state, a card's JSON and a tracked
 * board's JSON. The functions hold no state of their own and take their wording from texts. JSON
 * is read leniently: a missing or wrongly typed field turns into 0, an empty text or a placeholder
 * instead of an error.
 */
#include "panelvalues.h"

#include "mana.h"
#include "seattexts.h"

#include <QJsonArray>

#include <algorithm>

namespace hl::seat {

double largestCommanderDamage(const game::PlayerState& player)
{
    // The two slots of a source are compared, not added: 7 and 5 from the same player give 7.
    double largest = 0;
    for (const game::CommanderDamage& from : player.cmdr)
        largest = std::max({largest, from.damage[0], from.damage[1]});
    return largest;
}

double castsOf(const game::PlayerState& player, int slot)
{
    return slot == 0 || slot == 1 ? player.tax[size_t(slot)] : 0;
}

double taxInMana(const game::PlayerState& player)
{
    return 2 * (player.tax[0] + player.tax[1]);
}

QString cardCost(const QJsonObject& card)
{
    const QJsonValue own = card.value(QStringLiteral("mana_cost"));
    // A cost that is present but empty still counts as the card's own, so the faces are consulted
    // only when the field is not a string.
    if (own.isString())
        return own.toString();
    // With no faces, first() gives an undefined value, and the chain ends in an empty text.
    const QJsonValue face = card.value(QStringLiteral("card_faces")).toArray().first().toObject().value(QStringLiteral("mana_cost"));
    return face.isString() ? face.toString() : QString();
}

QStringList commanderTooltipLines(const QString& name, const std::optional<QJsonObject>& card, double casts)
{
    QStringList lines{texts::commanderLine(name)};
    if (!card)
        return lines;
    const QString cost = cardCost(*card);
    if (!manaSymbols(cost).isEmpty())
        lines.append(texts::costLine(cost));
    // The tax line does not depend on the cost line: a looked-up card without mana symbols, cast 3
    // times, still gets a line with 6 mana and 3 casts.
    if (casts > 0)
        lines.append(texts::taxLine(2 * casts, casts));
    return lines;
}

BoardMana boardMana(const QJsonObject& board)
{
    static const QStringList letters = {QStringLiteral("W"), QStringLiteral("U"), QStringLiteral("B"),
                                        QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("C")};
    const QJsonObject mana = board.value(QStringLiteral("mana")).toObject();
    BoardMana result;
    // The total is taken from the board as given, not summed from the colours below.
    result.total = mana.value(QStringLiteral("total")).toDouble();
    QStringList counted;
    for (const QString& letter : letters) {
        const double count = mana.value(letter).toDouble();
        // Colours with a zero or missing count are left out of both the list and the tooltip,
        // which therefore agree.
        if (count > 0) {
            result.colours.append({letter, count});
            counted.append(QString::number(count) + u' ' + texts::colourWord(letter));
        }
    }
    QString first = texts::manaAvailable(result.total);
    if (!counted.isEmpty())
        first += QStringLiteral(": ") + counted.join(QStringLiteral(", "));
    result.lines.append(first + u'.');
    result.lines.append(texts::severalColours());
    QStringList cards;
    for (const QJsonValue& value : board.value(QStringLiteral("cards")).toArray()) {
        const QJsonObject card = value.toObject();
        const QJsonValue name = card.value(QStringLiteral("name"));
        // A card without a name is still listed, under a placeholder, so the line has as many
        // entries as the board has cards.
        QString text = name.isString() && !name.toString().isEmpty() ? name.toString() : texts::unrecognizedCard();
        if (card.value(QStringLiteral("tapped")).toBool())
            text += texts::tappedSuffix();
        cards.append(text);
    }
    result.lines.append(texts::onTheTable() + (cards.isEmpty() ? texts::nothingYet() : cards.join(QStringLiteral(", "))) + u'.');
    return result;
}

} // namespace hl::seat
