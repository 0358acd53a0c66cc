#pragma once

#include "game/gameevent.h"
#include "game/gameeventlist.h"
#include "game/gamestate.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>

#include <memory>
#include <optional>

namespace hl::game {

inline constexpr double kDefaultStartingLife = 40;
// Events of one author closer together than this merge into one log line.
inline constexpr double kMergeWindowMs = 4000;
// How many lines back a `rename` looks for the unrecognized card it names.
inline constexpr int kNamingLookback = 40;

// Folds the shared document into the game state: a pure function of its inputs, the same on
// every peer for the same inputs. `events` are in document order; `players` maps player id to
// PlayerRecord; `boards` maps player id to TrackedBoard. The maps and lists are passed through
// to the state unchanged. The state's log lines point into `events`, whose storage the state
// keeps alive. Never throws on any content.
[[nodiscard]] GameState foldGame(const GameEventList& events, const QJsonObject& players,
                                 const QJsonArray& cardCounters, const QJsonObject& boards,
                                 const QJsonArray& virtualCards);

struct FoldCursor;

// Keeps the fold of a growing event list: events appended at the end that change nothing the
// fold reads of the whole list (new games, seats, removal votes, retractions) are folded onto the
// previous state instead of replaying the whole list; anything else folds everything again. The
// result is always the state foldGame() gives for the same inputs. A state handed out and still
// held elsewhere is never changed: the next fold copies it first.
class GameFolder {
public:
    GameFolder();
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    // `unchangedPrefix`: how many leading events are the same as at the previous call (the list
    // must be the same object).
    [[nodiscard]] std::shared_ptr<const GameState> fold(const GameEventList& events, const QJsonObject& players,
                                                        const QJsonArray& cardCounters, const QJsonObject& boards,
                                                        const QJsonArray& virtualCards, qsizetype unchangedPrefix);
    // Forgets the previous fold.
    void reset();
    // Whether the last fold() went on from the previous state.
    [[nodiscard]] bool lastWasIncremental() const { return m_lastIncremental; }

private:
    std::unique_ptr<FoldCursor> m_cursor;
    bool m_lastIncremental = false;
};

// Votes needed to remove one of playerCount players: a strict majority of the others.
[[nodiscard]] int majorityOf(int playerCount);

// The smallest TrackedCard of a TrackedBoard whose quad contains the point (normalized picture
// coordinates); equal areas keep list order. Nothing when the board is not an object or no quad
// contains the point. Quad corners are read as [x, y] lists or {x, y} records.
[[nodiscard]] std::optional<QJsonObject> cardAtPoint(const QJsonValue& board, QPointF point);

// Where a new virtual card of the local player goes, as {x, y, w}: w the median width (the element
// at n / 2 of the sorted widths) of the untapped tracked cards of the own TrackedBoard, 0.11 when
// there are none; then five along the bottom row and the rest one row higher, by `owned`, the
// number of virtual cards the player already has.
[[nodiscard]] QJsonObject newVirtualCardPlacement(const QJsonValue& ownBoard, int owned);

// A card counter's value as shown: "+2/+2", "−2/−2", "3×", or the plain number.
[[nodiscard]] QString counterValueText(QStringView kind, qint64 value);
// Of a CardCounter record: its `kind` and `value` (0 when not a number).
[[nodiscard]] QString counterValueText(const QJsonObject& counter);

// Whether deleting the line is offered: not for `reset` and `kick` lines.
[[nodiscard]] bool isDeletableLine(const LogEntry& entry);

} // namespace hl::game
