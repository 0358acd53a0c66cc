#pragma once

#include "core/emitter.h"
#include "game/mesh.h"

namespace hl::net {
class PeerMesh;
}

namespace hl::app {

// The shared game's view of the libwebrtc mesh: forwards the mesh's join, channel and data events
// and its sends. Holds no state of its own; the mesh outlives it.
class MeshLink final : public game::Mesh {
public:
    explicit MeshLink(net::PeerMesh& mesh);
    ~MeshLink() override;

    void send(const QString& peerId, const QByteArray& bytes) override;
    void broadcast(const QByteArray& bytes) override;
    void ban(const QString& peerId) override;
    [[nodiscard]] qsizetype maxMessageBytes() const override;

private:
    net::PeerMesh& m_mesh;
    Subscriptions m_subscriptions;
};

} // namespace hl::app
