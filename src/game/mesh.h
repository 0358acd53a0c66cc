#pragma once

#include "core/emitter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hl::game {

// A message received on a peer's "game" data channel.
struct MeshMessage {
    QString from;
    QByteArray data;
};

// What the shared game needs of the peer mesh: the program adapts its libwebrtc mesh to it, tests
// use an in-memory one. All events and calls are on the GUI thread.
class Mesh : public Emitter {
public:
    Event<QStringList> joined; // the peers already in the room when the signaling join succeeded
    Event<QString> channelOpen; // the peer whose "game" channel just opened
    Event<MeshMessage> dataReceived; // bytes received from a peer, whole

    // Delivers only while that peer's channel is open; otherwise drops the bytes silently.
    virtual void send(const QString& peerId, const QByteArray& bytes) = 0;
    // Sends to every peer whose channel is open.
    virtual void broadcast(const QByteArray& bytes) = 0;
    // Closes the connection to the peer and refuses it from then on.
    virtual void ban(const QString& peerId) = 0;
    // The largest message send() and broadcast() deliver; larger ones are dropped.
    [[nodiscard]] virtual qsizetype maxMessageBytes() const = 0;
};

} // namespace hl::game
