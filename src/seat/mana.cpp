/*
 * Turns the text of a mana cost into pips a view can draw. manaSymbols cuts the text into symbols,
 * addTax works the commander tax into that list, and pipMaps asks pipOf for the look of each
 * symbol and flags the one carrying the tax. The ring index refers to the list after the tax went
 * in, so symbols and index must stay together in one TaxedCost. The functions share no changing
 * state, only a constant colour table.
 */
#include "mana.h"

#include <QVariantMap>

namespace hl::seat {

namespace {

// Accepts ASCII digits only, so toLongLong in addTax can read the text. Empty text, as from {}, is
// not a number.
bool digitsOnly(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool genericSymbol(const QString& symbol)
{
    return digitsOnly(symbol) || symbol == u"X" || symbol == u"Y" || symbol == u"Z";
}

} // namespace

// Text outside the braces is skipped, and an opening brace without a closing one ends the scan:
// "{2}{W" gives just 2.
QStringList manaSymbols(const QString& cost)
{
    QStringList symbols;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = cost.indexOf(u'{', from);
        if (open < 0)
            break;
        const qsizetype close = cost.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        symbols.append(cost.mid(open + 1, close - open - 1));
        from = close + 1;
    }
    return symbols;
}

QString symbolColour(const QString& symbol)
{
    static const QHash<QString, QString> colours = {
        {QStringLiteral("W"), QStringLiteral("#f3ecc8")}, {QStringLiteral("U"), QStringLiteral("#86c0ec")},
        {QStringLiteral("B"), QStringLiteral("#b9a9b7")}, {QStringLiteral("R"), QStringLiteral("#f2977b")},
        {QStringLiteral("G"), QStringLiteral("#86cf95")}, {QStringLiteral("C"), QStringLiteral("#cbc4be")},
        {QStringLiteral("S"), QStringLiteral("#dbe9f3")},
    };
    return colours.value(symbol, kGenericColour);
}

Pip pipOf(const QString& symbol)
{
    // Numbers and X, Y, Z keep their text on the generic colour; "10" has two characters and so
    // gets the wide shape, "2" does not.
    if (genericSymbol(symbol))
        return {{kGenericColour}, symbol, symbol.size() > 1, false};
    const QStringList parts = symbol.split(u'/');
    if (parts.contains(QStringLiteral("P"))) {
        // The first part with a colour of its own wins, so W/P takes W's colour and G/U/P takes
        // G's. Without such a part the pip stays generic.
        QString colour = kGenericColour;
        for (const QString& part : parts) {
            if (part != u"P" && symbolColour(part) != kGenericColour) {
                colour = symbolColour(part);
                break;
            }
        }
        return {{colour}, QStringLiteral("Φ"), false, true};
    }
    // Each half is coloured separately: 2/W gives the generic colour and then W's.
    if (parts.size() == 2)
        return {{symbolColour(parts[0]), symbolColour(parts[1])}, symbol, true, false};
    return {{symbolColour(symbol)}, symbol, symbol.size() > 1, false};
}

TaxedCost addTax(const QStringList& symbols, int taxMana)
{
    if (taxMana <= 0)
        return {symbols, -1};
    TaxedCost taxed{symbols, -1};
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        // Only digits can absorb the tax, not X: with a tax of 2, "3, G" becomes "5, G" with the
        // ring at 0, while "X, G" becomes "2, X, G".
        if (digitsOnly(symbols[i])) {
            taxed.symbols[i] = QString::number(symbols[i].toLongLong() + taxMana);
            taxed.ringIndex = int(i);
            return taxed;
        }
    }
    taxed.symbols.prepend(QString::number(taxMana));
    taxed.ringIndex = 0;
    return taxed;
}

QVariantList pipMaps(const TaxedCost& cost)
{
    QVariantList pips;
    for (qsizetype i = 0; i < cost.symbols.size(); ++i) {
        const Pip pip = pipOf(cost.symbols[i]);
        pips.append(QVariantMap{{QStringLiteral("colours"), pip.colours},
                                {QStringLiteral("text"), pip.text},
                                {QStringLiteral("wide"), pip.wide},
                                {QStringLiteral("phyrexian"), pip.phyrexian},
                                {QStringLiteral("ring"), i == cost.ringIndex}});
    }
    return pips;
}

} // namespace hl::seat
