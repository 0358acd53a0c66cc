#pragma once

#include "game/gameevent.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace hl::game {

// Tally of one removal vote at the moment it was cast.
struct KickTally {
    int count = 0;
    int needed = 0;
    bool done = false;

    [[nodiscard]] QJsonObject toJson() const; // {count, needed, done}
    friend bool operator==(const KickTally&, const KickTally&) = default;
};

// A removal vote that has not completed: voters still counting, in voting order.
struct OpenKick {
    QStringList voters;
    int needed = 0;

    [[nodiscard]] QJsonObject toJson() const; // {voters, needed}
    friend bool operator==(const OpenKick&, const OpenKick&) = default;
};

// A card named by a log line; empty fields are null in JSON.
struct LogCard {
    std::optional<QString> name;
    std::optional<QString> scryfall;

    [[nodiscard]] QJsonObject toJson() const; // {name, scryfall}
    friend bool operator==(const LogCard&, const LogCard&) = default;
};

// One line of the game log: one event, or a run of events merged into it. A line of a folded
// log points at its first event, which the GameState holding the line keeps alive; a private
// line owns its event. Lines are kept small (a long game folds thousands of them on every
// change): what only some lines carry sits in `details`.
struct LogEntry {
    // The parts few lines have, shared between copies of a line.
    struct Details {
        QStringList mergedIds;               // ids of the events merged in after the first
        std::optional<QList<LogCard>> cards; // merged cards, or a card named later
        GameEventPtr ownedEvent;             // a private line's event
    };

    const GameEvent* event = nullptr; // the first event; never null in a built line
    double t = 0;                     // time of the last event merged in
    std::optional<double> total;      // summed `d` of merged counter events
    std::optional<KickTally> vote;    // on `kick` lines
    bool isPrivate = false;           // a card shown to chosen players only
    std::shared_ptr<Details> details;

    // A private card line: {id, t, by} of the event, no ids.
    [[nodiscard]] static LogEntry makePrivate(GameEventPtr event);

    // Id of the first event, and the author.
    [[nodiscard]] const QString& id() const { return event->id; }
    [[nodiscard]] const QString& by() const { return event->by; }
    // Every event the line stands for, first included (deleting the line retracts them all);
    // empty on a private line.
    [[nodiscard]] QStringList ids() const;
    // The line's card list: set when cards merged or an unrecognized card was named later.
    [[nodiscard]] const std::optional<QList<LogCard>>& cards() const;
    // The details for changing them while the line is built, made on first use.
    [[nodiscard]] Details& editDetails();

    // {id, t, by, event, ids} plus `total`, `cards`, `vote`, `private` where they apply.
    [[nodiscard]] QJsonObject toJson() const;
};

// Commander damage a player took from one source: [commander, partner].
struct CommanderDamage {
    QString source;
    std::array<double, 2> damage{};
};

struct PlayerState {
    QString id;
    int seat = 0;
    QString name;
    QStringList commanders;
    double life = 40;
    double poison = 0;
    std::vector<CommanderDamage> cmdr; // in order of the first damage from each source
    std::array<double, 2> tax{};
    std::array<double, 3> counters{}; // indexed by PlayerCounter
    bool lost = false;

    // The damage pair from a source, or null when that source never dealt any.
    [[nodiscard]] const std::array<double, 2>* cmdrFrom(const QString& source) const;
    // {id, seat, name, commanders, life, poison, cmdr: {source: [c, p]}, tax: [c, p],
    //  counters: {energy, experience, rad}, lost}
    [[nodiscard]] QJsonObject toJson() const;
};

struct TurnState {
    std::optional<QString> player;
    double number = 0;

    friend bool operator==(const TurnState&, const TurnState&) = default;
};

// The result of folding the shared document.
struct GameState {
    QList<PlayerState> players; // seated players in seat order
    double startingLife = 40;
    TurnState turn;
    std::optional<QString> monarch;
    std::optional<QString> initiative;
    std::optional<QString> day;
    QList<LogEntry> log;
    QJsonArray cardCounters;
    QJsonArray virtualCards;
    QJsonObject boards;
    QStringList kicked;            // in the order the votes completed
    QMap<QString, QString> names;  // every registered player
    QMap<QString, OpenKick> kicks; // open votes by target
    // Keeps alive the events that the log's lines point at.
    std::shared_ptr<const void> events;

    // The seated player with that id, or null.
    [[nodiscard]] const PlayerState* seated(QStringView id) const;
    // The JSON shape of GameState: {players, startingLife, turn: {player, number}, monarch,
    // initiative, day, log, cardCounters, virtualCards, boards, kicked, names, kicks}.
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace hl::game
