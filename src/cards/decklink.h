#pragma once

#include <QString>

#include <optional>

namespace hl::cards {

// A deck address on one of the two deck services, found anywhere in a text (any case):
// archidekt.com followed by /decks/ or /api/decks/ and digits, or moxfield.com followed by /decks/
// and letters, digits, "_" and "-".
struct DeckLink {
    enum class Kind { Archidekt, Moxfield };

    Kind kind;
    QString id;
    // The whole text, trimmed: the address as the player entered it.
    QString url;

    [[nodiscard]] static std::optional<DeckLink> recognize(const QString& text);
    // True when the trimmed text is one http or https address and nothing else.
    [[nodiscard]] static bool isSingleAddress(const QString& text);

    // "Archidekt" or "Moxfield".
    [[nodiscard]] QString serviceName() const;
};

} // namespace hl::cards
