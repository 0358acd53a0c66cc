#pragma once

#include "game/gameevent.h"

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace hl::game {

// What the fold reads of one event, packed densely so that re-folding a long history streams
// through a small array instead of chasing every event's strings. Texts are atoms: small
// integers that stand for equal strings within one GameEventList, so equal atoms mean equal
// texts and comparing them touches no string.
struct EventSummary {
    enum Flag : quint8 {
        HasDelta = 1,   // `d` is a finite number
        HasTarget = 2,  // `p` is a non-empty string
        On = 4,         // `on` is true
        Tapped = 8,     // `tapped` is true
        NamesCard = 16, // a `rename` without `from` that carries a name
        Unnamed = 32,   // the event's card has no name
    };

    EventKind kind = EventKind::Unknown;
    qint8 slot = -1; // `i`
    PlayerCounter counter = PlayerCounter::None;
    quint8 flags = 0;
    // Atoms of `id`, `by` (always set: "" stands for a missing text), and of `p`, `s`, `key`,
    // `zone`, `target` (-1 when the field is missing or not a string).
    qint32 id = -1;
    qint32 by = -1;
    qint32 player = -1; // `p`
    qint32 source = -1; // `s`
    qint32 key = -1;
    qint32 zone = -1;
    qint32 target = -1;
    double time = 0; // `t`
    double delta = 0; // `d`

    [[nodiscard]] bool has(Flag flag) const { return (flags & flag) != 0; }
};

// The shared event list as the fold takes it: every record parsed once, in document order.
// Events are only ever added; a remote update may place events among the existing ones (the
// relative order of events already present never changes), so insert() takes a position.
// Parsed events never move in memory: log lines of a folded GameState point at them, and the
// state keeps their storage alive, so a snapshot stays valid after the list changes or is gone.
// Single-threaded.
class GameEventList {
public:
    GameEventList();
    GameEventList(const GameEventList&) = delete;
    GameEventList& operator=(const GameEventList&) = delete;
    GameEventList(GameEventList&&) noexcept = default;
    GameEventList& operator=(GameEventList&&) noexcept = default;

    // Parses a record of the shared list (any value; see GameEvent::fromJson) and places it
    // at `position`, 0..size().
    void insert(qsizetype position, const QJsonValue& record);
    void append(const QJsonValue& record) { insert(size(), record); }

    [[nodiscard]] qsizetype size() const { return qsizetype(m_order.size()); }
    [[nodiscard]] bool isEmpty() const { return m_order.empty(); }
    [[nodiscard]] const GameEvent& at(qsizetype position) const
    {
        return *m_order[std::size_t(position)];
    }
    [[nodiscard]] const std::vector<EventSummary>& summaries() const { return m_summaries; }

    // The atom of a text, or -1 when no event of this list carries it.
    [[nodiscard]] qint32 atomOf(const QString& text) const { return m_atoms.value(text, -1); }
    [[nodiscard]] const QString& atomText(qint32 atom) const { return m_texts[atom]; }
    [[nodiscard]] qint32 atomCount() const { return qint32(m_texts.size()); }

    // Ownership of the parsed events, for the states that point at them.
    [[nodiscard]] std::shared_ptr<const void> storage() const { return m_store; }

private:
    qint32 intern(const QString& text);
    qint32 internOptional(const std::optional<QString>& text);

    std::shared_ptr<std::deque<GameEvent>> m_store; // append only: events never move
    std::vector<const GameEvent*> m_order;
    std::vector<EventSummary> m_summaries;
    QHash<QString, qint32> m_atoms;
    QStringList m_texts;
};

} // namespace hl::game
