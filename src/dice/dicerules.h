#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace hl::game {
struct GameState;
struct LogEntry;
} // namespace hl::game

namespace hl::dice {

// How long a caption stays, how long a 3D throw is waited for, and how soon the window must show
// a frame for a throw to start at all (a hidden or minimised window shows none).
inline constexpr qint64 kCaptionMs = 2600;
inline constexpr qint64 kThrowCapMs = 6000;
inline constexpr qint64 kFrameGateMs = 300;

// The colour of a roller who is not seated (the seat-0 colour).
inline constexpr QRgb kUnseatedColour = 0xd9a846;

// A log line that starts with a `roll` event, as the overlay presents it.
struct RollLine {
    QString id;
    QString by;
    int sides = 0;
    int result = 0;
    QList<int> values; // `dice`, or the single result

    [[nodiscard]] bool coin() const { return sides == 2; }
    friend bool operator==(const RollLine&, const RollLine&) = default;
};

// The roll of a log line, or nothing when its first event is not a `roll`.
[[nodiscard]] std::optional<RollLine> rollLine(const game::LogEntry& entry);

// Who rolled, as the caption and the dice show it: the seated name and seat colour, or
// "Someone" in the seat-0 colour.
struct Roller {
    QString name;
    QColor colour;
};
[[nodiscard]] Roller rollerOf(const game::GameState& state, const QString& playerId);

// "Ann flipped heads", "Ann rolled 9 (2 + 3 + 4)", "Ann rolled 17 on a d20".
[[nodiscard]] QString captionText(const QString& name, const RollLine& roll);

// The pips on a die body of that colour: dark on a light body, white on a dark one.
[[nodiscard]] QColor pipColour(const QColor& body);

// The colours a throw is drawn in.
struct DiceColours {
    QString name; // "seat " and the body colour
    QColor pip;
    QColor body;
    QColor outline;
    friend bool operator==(const DiceColours&, const DiceColours&) = default;
};
[[nodiscard]] DiceColours diceColours(const QColor& seatColour);

} // namespace hl::dice
