/*
 * Passes calls down to the peer mesh and its events up, repacking received data as the game's own
 * message type so the game code needs no networking types.
 */
#include "app/meshlink.h"

#include "net/channelframingv1.h"
#include "net/peermesh.h"

namespace hl::app {

MeshLink::MeshLink(net::PeerMesh& mesh) : m_mesh(mesh)
{
    m_subscriptions += mesh.joined.on([this](const QStringList& peers) { joined.emit(peers); });
    m_subscriptions += mesh.channelOpen.on([this](const QString& peerId) { channelOpen.emit(peerId); });
    m_subscriptions += mesh.dataReceived.on(
        [this](const net::MeshData& message) { dataReceived.emit(game::MeshMessage{message.from, message.data}); });
}

MeshLink::~MeshLink() = default;

void MeshLink::send(const QString& peerId, const QByteArray& bytes)
{
    m_mesh.send(peerId, bytes);
}

void MeshLink::broadcast(const QByteArray& bytes)
{
    m_mesh.broadcast(bytes);
}

void MeshLink::ban(const QString& peerId)
{
    m_mesh.ban(peerId);
}

qsizetype MeshLink::maxMessageBytes() const
{
    // The limit comes from the channel framing, so the game's messages are sized by the same
    // constant.
    return net::ChannelFramingV1::kMaxMessageBytes;
}

} // namespace hl::app
