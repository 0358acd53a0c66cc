#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QRectF>
#include <QString>

#include <vector>

// The names drawn over a player's picture for the cards their tracking follows: each label's text
// and where it goes so that labels do not cover each other.
namespace hl::recognition {

inline constexpr double kLabelHeight = 18;
inline constexpr double kLabelMaxWidth = 180;
inline constexpr double kLabelMinCardSide = 36;

// A tracked card's label: its name, else its guess and "?", else "?"; then " (under)" when covered,
// or its zone in brackets (the command zone as "commander").
[[nodiscard]] QString trackedLabelText(const QJsonObject& trackedCard);

// 14 px plus 6.2 px a character, at most 180 px.
[[nodiscard]] double labelWidth(const QString& text);

struct PlacedLabel {
    int card = 0; // index into the board's cards
    QString text;
    QRectF rect;  // pixels of the picture frame
    friend bool operator==(const PlacedLabel&, const PlacedLabel&) = default;
};

// Places the labels of a TrackedBoard's cards over a frame of width x height pixels: uncovered cards
// first, then from the top; cards smaller than 36 px on both first sides get none; each label takes
// the first free spot above the card, inside its top, down the card or below it.
[[nodiscard]] std::vector<PlacedLabel> placeLabels(const QJsonArray& cards, double width, double height);

} // namespace hl::recognition
