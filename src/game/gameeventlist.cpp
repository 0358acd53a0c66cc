/*
 * Builds the list one record at a time. Each insert parses the record into the store, condenses it
 * into an EventSummary with its texts replaced by atoms, and enters both at the same position. The
 * store is in order of arrival, while m_order and m_summaries are in document order.
 */
#include "game/gameeventlist.h"

namespace hl::game {

GameEventList::GameEventList()
    : m_store(std::make_shared<std::deque<GameEvent>>())
{
}

// An atom is the text's index in m_texts, so the size must be read before appending: the first new
// text gets 0, the next 1.
qint32 GameEventList::intern(const QString& text)
{
    const auto it = m_atoms.constFind(text);
    if (it != m_atoms.constEnd())
        return it.value();
    const qint32 atom = qint32(m_texts.size());
    m_atoms.insert(text, atom);
    m_texts.append(text);
    return atom;
}

qint32 GameEventList::internOptional(const std::optional<QString>& text)
{
    return text ? intern(*text) : -1;
}

void GameEventList::insert(qsizetype position, const QJsonValue& record)
{
    position = std::clamp<qsizetype>(position, 0, size());
    // Adding at the end of a deque moves no element, so this reference and the pointers in m_order
    // stay valid.
    const GameEvent& e = m_store->emplace_back(GameEvent::fromJson(record));

    EventSummary s;
    s.kind = e.kind;
    s.slot = qint8(e.slot);
    s.counter = e.counter;
    s.time = e.time;
    s.delta = e.delta.value_or(0);
    s.id = intern(e.id);
    s.by = intern(e.by);
    s.player = internOptional(e.player);
    if (e.kind == EventKind::Cmdr)
        s.source = intern(e.source);
    if (e.kind == EventKind::Ctr)
        s.key = intern(e.key);
    if (e.kind == EventKind::Zone)
        s.zone = intern(e.zone);
    if (e.kind == EventKind::Retract)
        s.target = intern(e.target);
    const bool named = e.name && !e.name->isEmpty();
    const bool hasFrom = e.from && !e.from->isEmpty();
    s.flags = quint8(
        (e.delta ? EventSummary::HasDelta : 0) | (e.player && !e.player->isEmpty() ? EventSummary::HasTarget : 0)
        | (e.on ? EventSummary::On : 0) | (e.tapped ? EventSummary::Tapped : 0)
        | (e.kind == EventKind::Rename && !hasFrom && named ? EventSummary::NamesCard : 0)
        | (named ? 0 : EventSummary::Unnamed));

    // Both vectors take the same position, so an index means the same event in each.
    m_order.insert(m_order.begin() + position, &e);
    m_summaries.insert(m_summaries.begin() + position, s);
}

} // namespace hl::game
