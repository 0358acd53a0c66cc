#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// Mana costs as the card database writes them ({2}{W/U}{G}) and the pips that draw them.
namespace hl::seat {

// Background colours of a pip, by symbol; every symbol not named here is generic.
inline const QString kGenericColour = QStringLiteral("#c4bfb6");
// The text on a pip.
inline const QString kPipInk = QStringLiteral("#14161b");

// The texts between each pair of braces, in order: {2}{W/P}{G} gives 2, W/P, G.
[[nodiscard]] QStringList manaSymbols(const QString& cost);

// The colour of one simple symbol (W, U, B, R, G, C, S; generic for anything else).
[[nodiscard]] QString symbolColour(const QString& symbol);

// How one symbol is drawn: one colour, or two for a hybrid (first on the upper-left half), the
// text, whether the pip is a rounded rectangle rather than a circle, and whether it is Phyrexian.
struct Pip {
    QStringList colours;
    QString text;
    bool wide = false;
    bool phyrexian = false;

    friend bool operator==(const Pip&, const Pip&) = default;
};
[[nodiscard]] Pip pipOf(const QString& symbol);

// A cost with the commander tax added: the symbols and the index of the one that carries the
// tax (-1 when the tax is 0).
struct TaxedCost {
    QStringList symbols;
    int ringIndex = -1;

    friend bool operator==(const TaxedCost&, const TaxedCost&) = default;
};
// The first symbol made only of digits grows by `taxMana`; without one, `taxMana` is put in front.
[[nodiscard]] TaxedCost addTax(const QStringList& symbols, int taxMana);

// The pips of a taxed cost for the views: {colours, text, wide, phyrexian, ring} each.
[[nodiscard]] QVariantList pipMaps(const TaxedCost& cost);

} // namespace hl::seat
