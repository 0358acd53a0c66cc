#pragma once

#include "core/clock.h"
#include "core/emitter.h"
#include "core/lifetime.h"
#include "media/mediatrack.h"
#include "net/mediastream.h"
#include "net/peerlink.h"
#include "net/signalingclient.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace hl::net {

class RtcFactory;

// A message received on a peer's "game" data channel.
struct MeshData {
    QString from;
    QByteArray data;
};

// What the mesh shows of a peer.
struct PeerSummary {
    QString id;
    QString name;
    std::shared_ptr<const MediaStream> stream; // a new object whenever a track arrives
    QString connection; // "new", "connecting", "connected", "disconnected", "failed" or "closed"
    bool channelOpen = false;
};

struct PeerMeshOptions {
    // Drives the signaling reconnect timer; the system clock when null.
    Clock* clock = nullptr;
    // libwebrtc; null gives the mesh a factory of its own with the system's audio devices.
    std::shared_ptr<RtcFactory> rtc;
    // The ICE servers connections start with instead of defaultIceServers(); the server's
    // list from "joined" is added to them.
    std::optional<QJsonArray> baseIceServers;
    // The seat secret kept with the player's identity; empty lets the server choose one.
    QString seatSecret;
};

// The own player's WebRTC full mesh: one PeerLink per other player of the room, set up through
// the SignalingClient it owns. The player who joins later starts (and is impolite in) each
// connection; the players already there answer. Messages of any size go whole over each peer's
// "game" channel. A connection whose channel is lost is replaced, in its place in the list, by a
// new one; its "channel-open" then tells the consumers to resend what they need to.
//
// Events are delivered on the GUI thread. None after stop() returns, other than its own final
// statusChanged and peersChanged.
class PeerMesh final : public Emitter {
public:
    using Options = PeerMeshOptions;

    Event<QString> statusChanged; // the signaling status
    Event<SignalingError> errorReceived; // from the server
    Event<QStringList> joined; // the peers already in the room when the signaling join succeeded
    Event<QString> channelOpen; // the peer whose "game" channel just opened
    Event<MeshData> dataReceived; // bytes received from a peer, whole
    // Whenever a peer comes or goes, a track arrives, a connection state changes or a channel
    // opens or closes.
    Event<QList<PeerSummary>> peersChanged;

    PeerMesh(const QString& signalUrl, const QString& room, const QString& peerId, const QString& name,
             Options options = {});
    ~PeerMesh() override;

    // Connects the signaling client; an error text, and nothing started, when the address is unusable.
    [[nodiscard]] std::optional<QString> start();
    // Leaves the room and closes every connection. A stopped mesh stays stopped.
    void stop();

    [[nodiscard]] QString status() const;
    [[nodiscard]] QString peerId() const { return m_peerId; }
    [[nodiscard]] QList<PeerSummary> list() const;
    [[nodiscard]] bool isBanned(const QString& peerId) const { return m_banned.contains(peerId); }

    // The own outgoing track of that kind, or none to stop sending it: the final camera picture and
    // the microphone the player chose. Every connection switches at once, without renegotiating.
    void setTrack(media::TrackKind kind, std::shared_ptr<media::MediaTrack> track);

    // Delivers only while that peer's channel is open; otherwise drops the bytes silently.
    // Messages larger than ChannelFramingV1::kMaxMessageBytes are dropped with a warning.
    void send(const QString& peerId, const QByteArray& bytes);
    // Sends to every peer whose channel is open.
    void broadcast(const QByteArray& bytes);
    // Closes the connection to the peer and refuses it from then on.
    void ban(const QString& peerId);
    // Renegotiates the connection to the peer with fresh ICE credentials.
    void restartIce(const QString& peerId);
    // Closes the peer's game channel and keeps its connection, as a transport that gives up does.
    // For fault injection.
    void dropChannel(const QString& peerId);

private:
    // GUI thread: what the signaling client reports.
    void onJoined(const SignalingJoined& joined);
    void onPeerJoined(const PeerInfo& peer);
    void onSignal(const SignalMessage& message);

    PeerLink* find(const QString& peerId) const;
    PeerLink* createPeer(const PeerInfo& peer, bool initiator);
    std::unique_ptr<PeerLink> makeLink(const PeerInfo& peer, bool initiator);
    // Puts a new link in the place of the peer's: one that offers, or one that answers the offer
    // the old link handed over.
    void replacePeer(const QString& peerId, const std::vector<NegotiationMessage>& handOver);
    void closePeer(const QString& peerId);
    void retire(std::unique_ptr<PeerLink> link);
    void closeAll();
    void emitPeers();

    const QString m_peerId;
    std::shared_ptr<RtcFactory> m_rtc;
    QJsonArray m_baseIce;
    QJsonArray m_ice;
    std::unique_ptr<SignalingClient> m_signaling;
    Subscriptions m_subscriptions;
    std::vector<std::unique_ptr<PeerLink>> m_links; // in order of creation
    // Closed links wait here until the event loop comes back: one may be closed from inside its
    // own callback (a "data" listener banning the sender).
    std::vector<std::unique_ptr<PeerLink>> m_retired;
    OwnTracks m_own;
    QSet<QString> m_banned;
    bool m_stopped = false;
    Lifetime m_lifetime;
};

} // namespace hl::net

