#pragma once

#include "game/logsentences.h"

#include <QColor>
#include <QString>

#include <optional>

// Log sentences as the styled text a QML Text draws (the subset StyledText and RichText share),
// and the card links inside them.
namespace hl::gamelog {

// The colours a sentence is drawn with; seat colours come from the theme's seat table.
struct LogPalette {
    QColor hint;
    QColor accent;
    QColor danger;
    QColor ok;

    // The theme's colours.
    [[nodiscard]] static LogPalette fromTheme();
};

// A card a link opens: its id when known, and its name.
struct CardLink {
    std::optional<QString> cardId;
    QString name;

    friend bool operator==(const CardLink&, const CardLink&) = default;
};

// Every text of a player or card is escaped. Names are bold, in the seat colour while seated;
// badges in the ok or danger colour; hint runs in the hint colour; card links underlined in the
// accent colour.
[[nodiscard]] QString richText(const QList<game::LogRun>& runs, const LogPalette& palette);

// A link's address: "card:" then the percent-encoded id (empty when unknown), "/" and the
// percent-encoded name, so the address holds no character that markup would need to escape.
[[nodiscard]] QString cardLinkAddress(const CardLink& card);
// The card of an address made by cardLinkAddress(); nothing for any other text.
[[nodiscard]] std::optional<CardLink> parseCardLink(const QString& address);

} // namespace hl::gamelog
