#pragma once

#include "core/emitter.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace hl::net {

// A message received on a peer's "game" data channel.
struct MeshData {
    QString from;
    QByteArray data;
};

// What the shared game needs of the peer mesh: the real one runs on libwebrtc, tests use an
// in-memory one. Events (payload in brackets):
//   "joined"        (QStringList) the peers already in the room when the signaling join succeeded
//   "channel-open"  (QString) the peer whose "game" channel just opened
//   "data"          (MeshData) bytes received from a peer, whole
// All events and calls are on the GUI thread.
class Mesh : public Emitter {
public:
    // Delivers only while that peer's channel is open; otherwise drops the bytes silently.
    virtual void send(const QString& peerId, const QByteArray& bytes) = 0;
    // Sends to every peer whose channel is open.
    virtual void broadcast(const QByteArray& bytes) = 0;
    // Closes the connection to the peer and refuses it from then on.
    virtual void ban(const QString& peerId) = 0;
};

} // namespace hl::net

Q_DECLARE_METATYPE(hl::net::MeshData)
