#pragma once

#include "core/channeltypes.h"
#include "game/mesh.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace hl::game::test {

class MeshHub;

// One player's end of an in-memory table. Messages wait in the hub until the test delivers
// them, so a test decides the order, the losses and when channels open and close. Like the real
// mesh, it drops messages above its bound (by default the real one).
class InMemoryMesh final : public game::Mesh {
public:
    InMemoryMesh(MeshHub& hub, QString me) : m_hub(hub), m_me(std::move(me)) { }

    void send(const QString& peerId, const QByteArray& bytes) override;
    void broadcast(const QByteArray& bytes) override;
    void ban(const QString& peerId) override;
    [[nodiscard]] qsizetype maxMessageBytes() const override { return maxBytes; }

    [[nodiscard]] const QString& me() const { return m_me; }
    [[nodiscard]] const QStringList& banned() const { return m_banned; }
    // Every message this end sent, with its recipient, open channel or not; dropped ones too.
    std::vector<std::pair<QString, QByteArray>> sent;
    qsizetype maxBytes = kMaxChannelMessageBytes;
    int oversized = 0; // messages dropped for their size

private:
    MeshHub& m_hub;
    QString m_me;
    QStringList m_banned;
};

// The channels between the ends of one table, and the messages in flight on them.
class MeshHub {
public:
    struct Message {
        QString from;
        QString to;
        QByteArray data;
    };

    InMemoryMesh& add(const QString& peerId)
    {
        auto& slot = m_meshes[peerId];
        slot = std::make_unique<InMemoryMesh>(*this, peerId);
        return *slot;
    }
    [[nodiscard]] InMemoryMesh& mesh(const QString& peerId) { return *m_meshes.at(peerId); }

    // The signaling join: the other ends present, banned ones left out.
    void join(const QString& peerId)
    {
        QStringList others;
        for (const auto& [id, mesh] : m_meshes)
            if (id != peerId && !refused(peerId, id))
                others.append(id);
        mesh(peerId).joined.emit(others);
    }

    // Opens the channel both ways; each end hears "channel-open" about the other.
    void open(const QString& a, const QString& b)
    {
        if (isOpen(a, b) || refused(a, b))
            return;
        m_open.insert(key(a, b));
        mesh(a).channelOpen.emit(b);
        if (isOpen(a, b))
            mesh(b).channelOpen.emit(a);
    }
    void openAll()
    {
        for (const auto& [a, ma] : m_meshes)
            for (const auto& [b, mb] : m_meshes)
                if (a < b)
                    open(a, b);
    }
    // Closes the channel both ways; what was in flight on it is lost.
    void close(const QString& a, const QString& b)
    {
        m_open.erase(key(a, b));
        std::erase_if(m_inFlight, [&](const Message& m) { return key(m.from, m.to) == key(a, b); });
    }
    [[nodiscard]] bool isOpen(const QString& a, const QString& b) const { return m_open.count(key(a, b)) > 0; }

    void post(const QString& from, const QString& to, const QByteArray& data)
    {
        if (isOpen(from, to))
            m_inFlight.push_back({from, to, data});
    }

    void broadcastFrom(const QString& from, const QByteArray& data)
    {
        for (const auto& [id, mesh] : m_meshes)
            if (id != from)
                post(from, id, data);
    }

    void refuse(const QString& by, const QString& peer)
    {
        m_refused.insert({by, peer});
        close(by, peer);
    }

    // Delivers the oldest message, as an ordered channel would.
    bool deliverNext() { return deliverAt(0); }
    // Delivers any message in flight, whatever the channel: harsher than a real ordered channel.
    bool deliverAny(std::mt19937& rng)
    {
        return !m_inFlight.empty() && deliverAt(rng() % m_inFlight.size());
    }
    void deliverAll()
    {
        while (deliverNext()) { }
    }
    // Delivers, or loses, the oldest message on one channel in one direction.
    bool deliverNextOn(const QString& from, const QString& to)
    {
        const auto it = findOn(from, to);
        return it != m_inFlight.end() && deliverAt(size_t(it - m_inFlight.begin()));
    }
    bool dropNextOn(const QString& from, const QString& to)
    {
        const auto it = findOn(from, to);
        if (it == m_inFlight.end())
            return false;
        m_inFlight.erase(it);
        return true;
    }
    [[nodiscard]] size_t inFlight() const { return m_inFlight.size(); }

private:
    static std::pair<QString, QString> key(const QString& a, const QString& b)
    {
        return a < b ? std::pair(a, b) : std::pair(b, a);
    }
    [[nodiscard]] bool refused(const QString& a, const QString& b) const
    {
        return m_refused.count({a, b}) || m_refused.count({b, a});
    }
    std::deque<Message>::iterator findOn(const QString& from, const QString& to)
    {
        return std::find_if(m_inFlight.begin(), m_inFlight.end(),
                            [&](const Message& m) { return m.from == from && m.to == to; });
    }
    bool deliverAt(size_t index)
    {
        if (index >= m_inFlight.size())
            return false;
        const Message message = m_inFlight[index];
        m_inFlight.erase(m_inFlight.begin() + std::ptrdiff_t(index));
        mesh(message.to).dataReceived.emit(game::MeshMessage{message.from, message.data});
        return true;
    }

    std::map<QString, std::unique_ptr<InMemoryMesh>> m_meshes;
    std::set<std::pair<QString, QString>> m_open;
    std::set<std::pair<QString, QString>> m_refused;
    std::deque<Message> m_inFlight;
};

inline void InMemoryMesh::send(const QString& peerId, const QByteArray& bytes)
{
    sent.emplace_back(peerId, bytes);
    if (bytes.size() > maxBytes)
        ++oversized;
    else
        m_hub.post(m_me, peerId, bytes);
}

inline void InMemoryMesh::broadcast(const QByteArray& bytes)
{
    sent.emplace_back(QString(), bytes);
    if (bytes.size() > maxBytes)
        ++oversized;
    else
        m_hub.broadcastFrom(m_me, bytes);
}

inline void InMemoryMesh::ban(const QString& peerId)
{
    if (!m_banned.contains(peerId))
        m_banned.append(peerId);
    m_hub.refuse(m_me, peerId);
}

} // namespace hl::game::test
