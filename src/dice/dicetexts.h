#pragma once

#include <QString>

namespace hl::dice {

// The overlay's texts, in one place.
struct DiceTexts {
    static QString someone() { return QStringLiteral("Someone"); }
    static QString flipped() { return QStringLiteral(" flipped "); }
    static QString heads() { return QStringLiteral("heads"); }
    static QString tails() { return QStringLiteral("tails"); }
    static QString rolled() { return QStringLiteral(" rolled "); }
    static QString onADie() { return QStringLiteral(" on a d"); }
    static QString colourSetPrefix() { return QStringLiteral("seat "); }
    // The diagnostic log's prefix for a throw that could not be shown.
    static QString animationFailed() { return QStringLiteral("dice animation failed:"); }
};

} // namespace hl::dice
