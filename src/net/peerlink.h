#pragma once

#include "net/mediastream.h"
#include "net/negotiationmessage.h"
#include "net/signalingclient.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <memory>

namespace hl::net {

class RtcFactory;
class RtcLocalTrack;

// The own outgoing tracks in libwebrtc's form, as every connection sends them.
struct OwnTracks {
    std::shared_ptr<RtcLocalTrack> video;
    std::shared_ptr<RtcLocalTrack> audio;
};

// One WebRTC peer connection with one remote player: perfect negotiation (this side polite
// unless it started the connection), video then audio transceivers, the negotiated "game" data
// channel (id 0, ordered, reliable) carrying messages of any size, and the peer's incoming tracks.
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
    };

    static constexpr int kMaxVideoBitrateBps = 2'500'000;

    // Creates the connection; nothing is negotiated until start() or the peer's offer.
    PeerLink(std::shared_ptr<RtcFactory> factory, PeerInfo peer, bool initiator, const QJsonArray& iceServers,
             const OwnTracks& ownTracks, Delegate delegate);
    ~PeerLink();
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    // Initiator only: adds the transceivers and the channel, which starts the first offer.
    void start();
    // A negotiation message from the peer; messages are handled one at a time in arrival order.
    void handle(const NegotiationMessage& message);
    // Switches the sender of that kind to the track (none stops sending); no renegotiation.
    void setTrack(media::TrackKind kind);
    // Queues a message of any size on the channel; false, and nothing sent, while it is not open.
    [[nodiscard]] bool send(const QByteArray& message);
    // Renegotiates with fresh ICE credentials; the connection does this by itself on "failed".
    void restartIce();
    // Ends the connection for good. The delegate hears nothing more.
    void close();

    [[nodiscard]] const PeerInfo& peer() const;
    [[nodiscard]] bool initiator() const;
    [[nodiscard]] QString connectionState() const;
    [[nodiscard]] bool channelOpen() const;
    [[nodiscard]] std::shared_ptr<const MediaStream> stream() const;
    // Candidates waiting for the peer's first description.
    [[nodiscard]] int pendingCandidateCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace hl::net
