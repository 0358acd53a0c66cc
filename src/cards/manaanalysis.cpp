/*
 * Works out from a card's JSON what mana it makes by tapping, by matching patterns in its rules
 * text. The named face is chosen first, with the card itself filling in texts the face lacks; each
 * tap ability then adds its colours, and the largest single amount is kept. A separate filter
 * picks the board entries whose cards count, and the summary adds up amounts per colour.
 */
#include "cards/manaanalysis.h"

#include "cards/cardrecord.h"

#include <QRegularExpression>

namespace hl::cards {

// The full amount goes to each colour the card could make but only once to the total, so the
// colours can sum to more than it: a source of one W or U adds 1 to W, 1 to U and 1 to total.
void ManaSummary::add(const CardMana& mana)
{
    total += mana.amount;
    for (const QChar letter : mana.colours) {
        int* slot = nullptr;
        switch (letter.unicode()) {
        case 'W': slot = &W; break;
        case 'U': slot = &U; break;
        case 'B': slot = &B; break;
        case 'R': slot = &R; break;
        case 'G': slot = &G; break;
        case 'C': slot = &C; break;
        default: break;
        }
        if (slot)
            *slot += mana.amount;
    }
}

QJsonObject ManaSummary::toJson() const
{
    return {{QStringLiteral("W"), W}, {QStringLiteral("U"), U}, {QStringLiteral("B"), B},
            {QStringLiteral("R"), R}, {QStringLiteral("G"), G}, {QStringLiteral("C"), C},
            {QStringLiteral("total"), total}};
}

namespace {

// An unknown name falls back to the first face, and a card without faces stands in for its own
// face.
QJsonObject faceNamed(const QJsonObject& card, const QString& faceName)
{
    const QJsonArray faces = card.value(QStringLiteral("card_faces")).toArray();
    for (const QJsonValue& face : faces)
        if (face.isObject() && cardText(face.toObject(), QStringLiteral("name")) == faceName)
            return face.toObject();
    if (!faces.isEmpty() && faces.first().isObject())
        return faces.first().toObject();
    return card;
}

QString faceOrCardText(const QJsonObject& face, const QJsonObject& card, const QString& field)
{
    const QString own = cardText(face, field);
    return own.isEmpty() ? cardText(card, field) : own;
}

} // namespace

std::optional<CardMana> manaOfCard(const QJsonObject& card, const QString& faceName)
{
    static const QRegularExpression kManaTypes(QStringLiteral("\\b(?:Land|Artifact|Creature|Enchantment)\\b"));
    // Abilities a card grants to others stand in quotation marks and are not its own.
    static const QRegularExpression kQuoted(QStringLiteral("\"[^\"]*\""));
    // Further costs may stand between the tap symbol and the colon. The captured clause ends at
    // the first full stop, which keeps later sentences out of the symbol count.
    static const QRegularExpression kTapForMana(QStringLiteral("\\{T\\}[^:]*:\\s*Add ([^.]*)"));
    static const QRegularExpression kColourSymbol(QStringLiteral("\\{([WUBRGC])\\}"));
    static const QRegularExpression kOr(QStringLiteral("\\bor\\b"));

    const QJsonObject face = faceNamed(card, faceName);
    if (!faceOrCardText(face, card, QStringLiteral("type_line")).contains(kManaTypes))
        return std::nullopt;

    QString rules = faceOrCardText(face, card, QStringLiteral("oracle_text"));
    rules.remove(kQuoted);

    QString produced;
    for (const QJsonValue& letter : card.value(QStringLiteral("produced_mana")).toArray()) {
        const QString text = letter.toString();
        if (text.size() == 1 && kColourLetters.contains(text))
            produced += text;
    }

    QString colours;
    int amount = 0;
    for (auto it = kTapForMana.globalMatch(rules); it.hasNext();) {
        const QString clause = it.next().captured(1);
        QString clauseColours;
        int symbols = 0;
        for (auto s = kColourSymbol.globalMatch(clause); s.hasNext();) {
            clauseColours += s.next().captured(1);
            ++symbols;
        }
        // A clause that names no symbols, such as "one mana of any color", takes its colours from
        // the card's produced_mana.
        if (symbols == 0)
            clauseColours = produced;
        colours += clauseColours;
        // Symbols add up unless they are alternatives: {C}{C} gives 2, {W} or {U} gives 1.
        const int clauseAmount = symbols > 0 && !clause.contains(kOr) ? symbols : 1;
        // The abilities share one tap, so the best one counts, not their sum.
        amount = std::max(amount, clauseAmount);
    }
    QString set;
    for (const QChar letter : kColourLetters)
        if (colours.contains(letter))
            set += letter;
    // Also covers cards without a tap ability, so a returned result has at least one colour and an
    // amount of at least 1.
    if (set.isEmpty())
        return std::nullopt;
    return CardMana{set, amount};
}

// Missing fields read as false or empty: an entry without "tapped" or "covered" still counts, one
// without "zone" or "confident" does not.
QList<QJsonObject> manaCountedCards(const QJsonArray& board)
{
    QList<QJsonObject> cards;
    for (const QJsonValue& value : board) {
        const QJsonObject entry = value.toObject();
        const QJsonValue card = entry.value(QStringLiteral("card"));
        if (entry.value(QStringLiteral("tapped")).toBool() || entry.value(QStringLiteral("covered")).toBool())
            continue;
        if (entry.value(QStringLiteral("zone")).toString() != QLatin1String("table"))
            continue;
        if (!entry.value(QStringLiteral("confident")).toBool() || !card.isObject())
            continue;
        cards.append(card.toObject());
    }
    return cards;
}

} // namespace hl::cards
