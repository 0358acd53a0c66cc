/*
 * Turns signaling events into a set of peer connections and carries game bytes between them and
 * the mesh's listeners. A join, a peer's arrival or an incoming offer ends in createPeer, which
 * builds a link through makeLink. The callbacks set there send negotiation back out through
 * signaling and pass data up as events. A link leaves m_links through replacePeer, closePeer or
 * closeAll, and all three hand it to retire, which closes it now and destroys it later. m_banned
 * and m_stopped are checked before a new link is made.
 */
#include "net/peermesh.h"

#include "net/channelframingv1.h"
#include "net/iceservers.h"
#include "net/netlog.h"
#include "net/rtcfactory.h"

#include <QObject>

#include <algorithm>

namespace hl::net {

// Subscribes to the signaling client before start() can connect it, so no early event is missed.
PeerMesh::PeerMesh(const QString& signalUrl, const QString& room, const QString& peerId, const QString& name,
                   Options options)
    : m_peerId(peerId),
      m_rtc(options.rtc ? options.rtc : RtcFactory::create()),
      m_baseIce(options.baseIceServers ? *options.baseIceServers : defaultIceServers()),
      m_ice(m_baseIce),
      m_signaling(std::make_unique<SignalingClient>(signalUrl, room, peerId, name,
                                                    options.clock ? *options.clock : SystemClock::instance(),
                                                    options.seatSecret))
{
    m_subscriptions += m_signaling->statusChanged.on([this](const QString& s) { statusChanged.emit(s); });
    m_subscriptions += m_signaling->errorReceived.on([this](const SignalingError& e) { errorReceived.emit(e); });
    m_subscriptions += m_signaling->joined.on([this](const SignalingJoined& j) { onJoined(j); });
    m_subscriptions += m_signaling->peerJoined.on([this](const PeerInfo& p) { onPeerJoined(p); });
    m_subscriptions += m_signaling->peerLeft.on([this](const QString& id) { closePeer(id); });
    m_subscriptions += m_signaling->signalReceived.on([this](const SignalMessage& m) { onSignal(m); });
}

PeerMesh::~PeerMesh()
{
    // Subscriptions go first, so closing the signaling client cannot call back into a mesh that is
    // being destroyed.
    m_subscriptions.clear();
    m_signaling->close();
    closeAll();
    // Destroys the links closeAll has just retired here, without waiting for the clear that retire
    // posted.
    m_retired.clear();
}

std::optional<QString> PeerMesh::start()
{
    if (m_stopped)
        return QStringLiteral("The mesh was stopped.");
    return m_signaling->connect();
}

void PeerMesh::stop()
{
    if (m_stopped)
        return;
    // Set before anything closes, so a callback during the shutdown cannot create or replace a
    // link.
    m_stopped = true;
    m_signaling->close();
    // closeAll reports nothing itself, so listeners get one empty list however many links there
    // were, and none if there were no links.
    const bool hadPeers = !m_links.empty();
    closeAll();
    if (hadPeers)
        emitPeers();
    // Cleared last, so the status change caused by closing the signaling client still reaches
    // listeners.
    m_subscriptions.clear();
}

QString PeerMesh::status() const
{
    return m_signaling->status();
}

QList<PeerSummary> PeerMesh::list() const
{
    QList<PeerSummary> out;
    for (const auto& link : m_links)
        out.append({link->peer().peerId, link->peer().name, link->stream(), link->connectionState(), link->channelOpen()});
    return out;
}

void PeerMesh::setTrack(media::TrackKind kind, std::shared_ptr<media::MediaTrack> track)
{
    if (track && track->kind() != kind) {
        qCWarning(lcNet).noquote() << "setTrack: not a" << media::kindName(kind) << "track";
        return;
    }
    std::shared_ptr<RtcLocalTrack>& slot = kind == media::TrackKind::Video ? m_own.video : m_own.audio;
    // The previous track goes only after every sender has let go of it.
    const std::shared_ptr<RtcLocalTrack> previous = std::exchange(slot, m_rtc->localTrack(std::move(track)));
    // The links are told only the kind, not the track, so m_own must already hold the new one.
    for (const auto& link : m_links)
        link->setTrack(kind);
}

void PeerMesh::send(const QString& peerId, const QByteArray& bytes)
{
    // A message of exactly the limit still goes out; one byte more is dropped before the peer is
    // looked up.
    if (bytes.size() > ChannelFramingV1::kMaxMessageBytes) {
        qCWarning(lcNet) << "message of" << bytes.size() << "bytes not sent: over the limit";
        return;
    }
    if (PeerLink* link = find(peerId))
        (void)link->send(bytes); // a closed channel drops it; the consumers recover on "channel-open"
}

void PeerMesh::broadcast(const QByteArray& bytes)
{
    if (bytes.size() > ChannelFramingV1::kMaxMessageBytes) {
        qCWarning(lcNet) << "message of" << bytes.size() << "bytes not sent: over the limit";
        return;
    }
    for (const auto& link : m_links)
        (void)link->send(bytes);
}

void PeerMesh::ban(const QString& peerId)
{
    if (m_banned.contains(peerId))
        return;
    // Recorded before closing, because closePeer notifies listeners and the peer must already be
    // refused by then. An id without a link is recorded too, and nothing removes it again.
    m_banned.insert(peerId);
    closePeer(peerId);
}

void PeerMesh::restartIce(const QString& peerId)
{
    if (PeerLink* link = find(peerId))
        link->restartIce();
}

void PeerMesh::dropChannel(const QString& peerId)
{
    if (PeerLink* link = find(peerId))
        link->closeChannel();
}

void PeerMesh::onJoined(const SignalingJoined& joined)
{
    // Starts again from the base list, so rejoining does not pile up servers: with two base
    // servers and one from the server, the list holds three after every join.
    m_ice = m_baseIce;
    for (const QJsonValue& server : joined.iceServers)
        m_ice.append(server);

    // Whenever the server sees this player (re)join, it told everyone else that this player left
    // and came back, and they dropped their side of each connection. So every connection is made
    // afresh from this side, and anyone no longer listed is gone.
    std::vector<QString> stale;
    // The ids are copied first because closePeer erases from m_links, which would break a loop
    // over it.
    for (const auto& link : m_links)
        stale.push_back(link->peer().peerId);
    for (const QString& id : stale)
        closePeer(id);

    QStringList present;
    for (const PeerInfo& peer : joined.peers) {
        if (m_banned.contains(peer.peerId) || peer.peerId == m_peerId)
            continue;
        createPeer(peer, true);
        present.append(peer.peerId);
    }
    // Qualified because the parameter hides the event of the same name.
    this->joined.emit(present);
}

void PeerMesh::onPeerJoined(const PeerInfo& peer)
{
    if (peer.peerId == m_peerId)
        return;
    // A link left from the peer's earlier presence must go first, or createPeer would return it
    // unchanged.
    closePeer(peer.peerId);
    createPeer(peer, false);
}

void PeerMesh::onSignal(const SignalMessage& message)
{
    if (m_banned.contains(message.from))
        return;
    const auto negotiation = NegotiationMessage::parse(message.data);
    if (!negotiation) {
        qCWarning(lcNet) << "signal handling failed: malformed negotiation message";
        return;
    }
    PeerLink* link = find(message.from);
    // An offer from a player without a link creates an answering one under a placeholder name.
    // Other messages from such a player are dropped, as there is no connection they could apply
    // to.
    if (!link && negotiation->isOffer() && message.from != m_peerId)
        link = createPeer({message.from, QStringLiteral("Player")}, false);
    // Still null when createPeer refused, as it does once the mesh is stopped.
    if (link)
        link->handle(*negotiation);
}

PeerLink* PeerMesh::find(const QString& peerId) const
{
    for (const auto& link : m_links)
        if (link->peer().peerId == peerId)
            return link.get();
    return nullptr;
}

// Keeps to one link per peer: an existing link is returned as it is, whatever initiator says. Null
// means the peer is banned or the mesh stopped.
PeerLink* PeerMesh::createPeer(const PeerInfo& peer, bool initiator)
{
    if (PeerLink* existing = find(peer.peerId))
        return existing;
    if (m_banned.contains(peer.peerId) || m_stopped)
        return nullptr;
    // Listed before it starts, so callbacks raised while it starts find it in m_links.
    m_links.push_back(makeLink(peer, initiator));
    PeerLink* link = m_links.back().get();
    if (initiator)
        link->start();
    emitPeers();
    return link;
}

std::unique_ptr<PeerLink> PeerMesh::makeLink(const PeerInfo& peer, bool initiator)
{
    const QString id = peer.peerId;
    // Filled by position, so the order must match Delegate's fields; channelOpened and channelLost
    // have the same type, and swapping them would still compile. The callbacks hold the peer's id
    // rather than a link, so they act on whichever link is current.
    PeerLink::Delegate delegate{
        [this, id](const NegotiationMessage& m) { m_signaling->signal(id, m.toJson()); },
        [this] { emitPeers(); },
        [this, id] { channelOpen.emit(id); },
        [this, id](const QByteArray& bytes) { dataReceived.emit(MeshData{id, bytes}); },
        [this, id] { replacePeer(id, {}); },
        [this, id](const std::vector<NegotiationMessage>& handOver) { replacePeer(id, handOver); },
    };
    auto link = std::make_unique<PeerLink>(m_rtc, peer, initiator, m_ice, m_own, std::move(delegate));
    qCDebug(lcNet).noquote() << m_peerId << "connects to" << id << "as" << link->connectionId()
                             << (initiator ? "(initiator)" : "");
    return link;
}

void PeerMesh::replacePeer(const QString& peerId, const std::vector<NegotiationMessage>& handOver)
{
    const auto it = std::find_if(m_links.begin(), m_links.end(),
                                 [&](const auto& link) { return link->peer().peerId == peerId; });
    if (it == m_links.end() || m_stopped)
        return;
    qCInfo(lcNet).noquote() << m_peerId << "replaces its connection to" << peerId
                            << (handOver.empty() ? "(game channel lost)" : "(the peer offers a new connection)");
    // The initiator role carries over, so which side is polite does not change even when the other
    // side makes the new offer.
    std::unique_ptr<PeerLink> next = makeLink((*it)->peer(), (*it)->initiator());
    // What the old connection's peer still sends is dropped by the new one.
    next->ignoreConnections((*it)->knownConnections());
    std::unique_ptr<PeerLink> old = std::exchange(*it, std::move(next));
    retire(std::move(old));
    // A plain pointer is used from here on, since callbacks from start() or handle() may change
    // m_links and invalidate the iterator. A link closed that way stays allocated in m_retired for
    // now.
    PeerLink* link = it->get();
    if (handOver.empty())
        link->start();
    for (const NegotiationMessage& message : handOver)
        link->handle(message);
    emitPeers();
}

void PeerMesh::closePeer(const QString& peerId)
{
    const auto it = std::find_if(m_links.begin(), m_links.end(),
                                 [&](const auto& link) { return link->peer().peerId == peerId; });
    if (it == m_links.end())
        return;
    // Taken out of the list before it is closed, so the list sent afterwards no longer shows the
    // peer.
    std::unique_ptr<PeerLink> link = std::move(*it);
    m_links.erase(it);
    retire(std::move(link));
    emitPeers();
}

void PeerMesh::closeAll()
{
    // m_links is emptied before the first link closes, so a callback meanwhile sees no half-closed
    // list.
    for (auto& link : std::exchange(m_links, {}))
        retire(std::move(link));
}

void PeerMesh::retire(std::unique_ptr<PeerLink> link)
{
    // Closed at once; destroyed once the event loop comes back, as this may run inside one of the
    // link's own callbacks.
    link->close();
    m_retired.push_back(std::move(link));
    // Only the first link of a batch posts the clear: three links closed in one pass make sizes 1,
    // 2 and 3, but one post destroys them all.
    if (m_retired.size() == 1)
        m_lifetime.post([this] { m_retired.clear(); });
}

void PeerMesh::emitPeers()
{
    peersChanged.emit(list());
}

} // namespace hl::net
