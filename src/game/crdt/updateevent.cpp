/*
 * Answers an update handler's questions about a transaction by reading it through references the
 * event does not own.
 */
#include "game/crdt/updateevent.h"

#include "game/crdt/document.h"
#include "game/crdt/transaction.h"

namespace hl::game::crdt {

bool UpdateEvent::isLocal() const
{
    return m_transaction.local;
}

const QString& UpdateEvent::origin() const
{
    return m_transaction.origin;
}

QByteArray UpdateEvent::update() const
{
    // The transaction is encoded on the first call and the bytes are kept for later ones; for a
    // destroyed document the kept result is an empty array.
    if (!m_update)
        m_update = m_document.isDestroyed() ? QByteArray() : m_document.encode(m_transaction);
    return *m_update;
}

qsizetype UpdateEvent::listChangedFrom(const List& list) const
{
    const auto it = m_transaction.listChangedFrom.find(&list);
    return it == m_transaction.listChangedFrom.end() ? -1 : it->second;
}

bool UpdateEvent::mapChanged(const Map& map) const
{
    return m_transaction.maps.count(&map) > 0;
}

bool UpdateEvent::heldBack() const
{
    return !m_transaction.held.empty();
}

} // namespace hl::game::crdt
