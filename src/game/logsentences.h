#pragma once

#include "game/gamestate.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// The game log as sentences: what the log view draws, computed from the game state alone.
namespace hl::game {

// Colour role of a run of log text; the view maps roles to the theme.
enum class LogColor : quint8 { Normal, Seat, Accent, Danger, Ok };

// A piece of a sentence with one style.
struct LogRun {
    QString text;
    bool bold = false;
    LogColor color = LogColor::Normal;
    int seatColor = -1; // seat mod 6 when color is Seat
    bool hint = false;  // the dim, smaller hint style
    bool badge = false; // a change badge (+3, −2)
    // A card link shows `text` (the card's name), underlined in the accent colour; clicking it
    // opens the card with this id (none when the card has no known id).
    bool link = false;
    std::optional<QString> cardId;

    friend bool operator==(const LogRun&, const LogRun&) = default;
};

// One shown line of the log.
struct LogLine {
    LogEntry entry;     // what deleting the line hands back
    QList<LogRun> runs; // the sentence
    bool deletable = false;
    bool tracking = false;
};

struct LogSentences {
    QList<LogLine> lines;  // shown lines in log order
    int trackingCount = 0; // tracking lines in the whole log, shown or not
    bool hidingTracking = false;
    // The toggle is shown only when trackingCount > 0.
    QString toggleText;
    QString toggleTooltip;
    // At most one hint is set: the empty log's, or the one shown when every line is hidden.
    QString emptyHint;
    QString allHiddenHint;
};

// Whether the line came from card tracking (`play`, `tap`, `rename`, `zone`).
[[nodiscard]] bool isTrackingLine(const LogEntry& entry);

// The sentence of one line. `me` is the own peer id, which only private card lines speak of as
// "you". Empty for a line without a sentence.
[[nodiscard]] QList<LogRun> logSentence(const GameState& state, const LogEntry& entry,
                                        const QString& me);

// The tracking toggle's text ("Card tracking", while hiding followed by " hidden (N)") and tooltip.
[[nodiscard]] QString trackingToggleText(bool hiding, int trackingCount);
[[nodiscard]] QString trackingToggleTooltip(bool hiding);

// Every line of the state's log as the log view shows it, with or without the tracking lines.
[[nodiscard]] LogSentences buildLogSentences(const GameState& state, const QString& me,
                                             bool hideTracking);

// The sentence as plain text.
[[nodiscard]] QString plainText(const QList<LogRun>& runs);

// A line's time: two-digit hour and minute in the locale's time format, local time zone.
[[nodiscard]] QString logTimeText(double t, const QLocale& locale = QLocale::system());

} // namespace hl::game
