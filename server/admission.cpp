/*
 * Both counters move together: admit() raises the total and the client's count only after both
 * caps pass, and release() lowers them under the same key.
 */
#include "server/admission.h"

namespace hl::server {

QByteArray Admission::clientKey(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4); // also unwraps IPv4-mapped IPv6
    if (isV4)
        return QByteArray::number(v4);
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    // The first 8 bytes are the /64; the "6:" keeps them apart from the decimal IPv4 keys.
    return QByteArray("6:") + QByteArray(reinterpret_cast<const char*>(v6.c), 8);
}

Admission::Verdict Admission::admit(const QHostAddress& address)
{
    if (m_total >= m_caps.total)
        return Verdict::TooMany;
    int& count = m_perClient[clientKey(address)];
    if (count >= m_caps.perClient)
        return Verdict::TooManyFromClient;
    ++count;
    ++m_total;
    return Verdict::Admitted;
}

void Admission::release(const QHostAddress& address)
{
    const auto it = m_perClient.find(clientKey(address));
    if (it == m_perClient.end())
        return;
    --m_total;
    // Erasing at zero keeps the map to clients with open connections.
    if (--it->second <= 0)
        m_perClient.erase(it);
}

int Admission::fromClient(const QHostAddress& address) const
{
    const auto it = m_perClient.find(clientKey(address));
    return it == m_perClient.end() ? 0 : it->second;
}

} // namespace hl::server
