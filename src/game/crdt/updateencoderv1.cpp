/*
 * Writes an update front to back into one buffer, so the calls must follow the format: run count,
 * each run with its values, map count, each map with its entries, then finish. The table of
 * replicas is fixed on construction, and later ids become indexes into it. Counts are written as
 * given, so the caller must follow them with just as many parts.
 */
#include "game/crdt/updateencoderv1.h"

#include <algorithm>

namespace hl::game::crdt {

UpdateEncoderV1::UpdateEncoderV1(std::vector<quint32> clients) : m_clients(std::move(clients))
{
    // std::unique drops only neighbouring repeats, so the sort must come first: 9, 4, 9 becomes 4,
    // 9, and 9 gets index 1. clientIndex searches by the same order.
    std::sort(m_clients.begin(), m_clients.end());
    m_clients.erase(std::unique(m_clients.begin(), m_clients.end()), m_clients.end());
    m_out.writeByte(kVersion);
    m_out.writeVarUint(m_clients.size());
    for (quint32 client : m_clients)
        m_out.writeFixed32(client);
}

quint64 UpdateEncoderV1::clientIndex(quint32 client) const
{
    const auto it = std::lower_bound(m_clients.begin(), m_clients.end(), client);
    Q_ASSERT(it != m_clients.end() && *it == client);
    return quint64(it - m_clients.begin());
}

void UpdateEncoderV1::writeRun(ItemId first, quint32 length, const ItemId* origin, const QByteArray& list)
{
    m_out.writeVarUint(clientIndex(first.client));
    m_out.writeVarUint(first.clock);
    m_out.writeVarUint(length);
    if (!origin) {
        m_out.writeVarUint(kOriginNone);
        m_out.writeString(list);
    } else if (origin->client == first.client && origin->clock + 1 == first.clock) {
        m_out.writeVarUint(kOriginPrevious);
    } else {
        m_out.writeVarUint(kOriginClient + clientIndex(origin->client));
        m_out.writeVarUint(origin->clock);
    }
}

void UpdateEncoderV1::writeMap(const QByteArray& name, Stamp cleared, qsizetype entryCount)
{
    m_out.writeString(name);
    m_out.writeVarUint(cleared.lamport);
    // A null stamp ends after its 0, and the decoder reads no client there.
    if (!cleared.isNull())
        m_out.writeVarUint(clientIndex(cleared.client));
    m_out.writeVarUint(quint64(entryCount));
}

void UpdateEncoderV1::writeEntry(const QByteArray& key, Stamp stamp, bool deleted, QByteArrayView value)
{
    m_out.writeString(key);
    m_out.writeVarUint(clientIndex(stamp.client));
    m_out.writeVarUint(stamp.lamport * 2 + (deleted ? 1 : 0));
    if (!deleted)
        writeValue(value);
}

} // namespace hl::game::crdt
