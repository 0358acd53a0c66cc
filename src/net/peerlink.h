#pragma once

#include "net/mediastream.h"
#include "net/negotiationmessage.h"
#include "net/signalingclient.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace hl::net {

class RtcFactory;
class RtcLocalTrack;

// The own outgoing tracks in libwebrtc's form, as every connection sends them.
struct OwnTracks {
    std::shared_ptr<RtcLocalTrack> video;
    std::shared_ptr<RtcLocalTrack> audio;
};

// One WebRTC peer connection with one remote player: perfect negotiation (this side polite
// unless it is the initiator, the side that joined later), video then audio transceivers, the
// negotiated "game" data channel (id 0, ordered, reliable) carrying messages of any size, and the
// peer's incoming tracks.
//
// A connection is never renegotiated into another one. When its channel is lost it is replaced
// (by the owner, on channelLost) by a new link that offers. Every message names the connection
// that sent it and the one it is meant for (NegotiationMessage), so the peer's link sees that offer
// come from another connection and hands it over (peerRenewed) to a new link that answers, and
// messages to or from replaced connections are dropped.
//
// Everything here runs on the GUI thread; libwebrtc's callbacks are carried over before they
// touch any state. The delegate's functions are called on the GUI thread, never after close().
class PeerLink {
public:
    struct Delegate {
        std::function<void(const NegotiationMessage&)> signal; // to relay to the peer
        std::function<void()> changed; // stream, connection state or channel state
        std::function<void()> channelOpened;
        std::function<void(const QByteArray&)> message; // a whole message from the peer
        // The open channel closed while this side kept it: replace this link by one that offers.
        std::function<void()> channelLost;
        // The peer offers a new connection: replace this link by one that answers, and give it
        // these messages (that offer and what came after it), in order.
        std::function<void(const std::vector<NegotiationMessage>&)> peerRenewed;
    };

    static constexpr int kMaxVideoBitrateBps = 2'500'000;

    // Creates the connection; nothing is negotiated until start() or the peer's offer.
    PeerLink(std::shared_ptr<RtcFactory> factory, PeerInfo peer, bool initiator, const QJsonArray& iceServers,
             const OwnTracks& ownTracks, Delegate delegate);
    ~PeerLink();
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    // Makes this side offer first: adds the transceivers and the channel, which starts the first
    // offer. The initiator does this for the first connection; either side for a replacement.
    void start();
    // A negotiation message from the peer; messages are handled one at a time in arrival order.
    void handle(const NegotiationMessage& message);
    // Messages from these connections of the peer (by id) are dropped from now on.
    void ignoreConnections(const QStringList& connections);
    // Switches the sender of that kind to the track (none stops sending); no renegotiation.
    void setTrack(media::TrackKind kind);
    // Queues a message of any size on the channel; false, and nothing sent, while it is not open.
    [[nodiscard]] bool send(const QByteArray& message);
    // Renegotiates with fresh ICE credentials; the connection does this by itself on "failed".
    void restartIce();
    // Closes the channel and keeps the connection, as a transport that gives up does. For
    // fault injection.
    void closeChannel();
    // Ends the connection for good. The delegate hears nothing more.
    void close();

    [[nodiscard]] const PeerInfo& peer() const;
    [[nodiscard]] bool initiator() const;
    [[nodiscard]] QString connectionState() const;
    [[nodiscard]] bool channelOpen() const;
    [[nodiscard]] std::shared_ptr<const MediaStream> stream() const;
    // Candidates waiting for the peer's first description.
    [[nodiscard]] int pendingCandidateCount() const;
    // This connection's id, as its messages carry it.
    [[nodiscard]] QString connectionId() const;
    // The ids of the peer's connection this link is bound to and of those it ignores.
    [[nodiscard]] QStringList knownConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace hl::net
