#pragma once

#include "cards/decklist.h"

#include <QString>

namespace hl::cards {

// Reads decklist text as the deck sites and card shops export it: one card per line with an
// optional count before or after the name, section headers ("Commander", "Sideboard:",
// "// Main Deck"), and the decorations exports add (set codes and collector numbers, foil marks,
// [categories], #tags, ^colour tags^), which are removed. Lines naming the same card (in any case)
// merge into one entry written as on its first line.
class DeckText {
public:
    // A larger count is read as this one, so sums of counts stay far from overflowing.
    static constexpr int kMaxCount = 999'999;

    [[nodiscard]] static ParsedDeck parse(const QString& text);

    // The rest of the first non-empty line when it starts with "Name" and white space (any case),
    // else "My deck".
    [[nodiscard]] static QString deckName(const QString& text);
};

} // namespace hl::cards
