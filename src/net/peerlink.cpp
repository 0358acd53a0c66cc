#include "net/peerlink.h"

#include "core/lifetime.h"
#include "core/randomstrings.h"
#include "net/channelframingv1.h"
#include "net/netlog.h"
#include "net/rtcinternal.h"

#include <QJsonObject>
#include <QSet>

#include <api/jsep.h>
#include <api/rtp_parameters.h>
#include <api/rtp_transceiver_interface.h>

#include <deque>
#include <optional>
#include <vector>

namespace hl::net {

namespace {

// The channel's own queue is kept this short; the rest waits in ours, so no Send() can overrun
// libwebrtc's buffer (which would close the channel).
constexpr uint64_t kChannelHighWaterBytes = 1024 * 1024;

QString connectionText(webrtc::PeerConnectionInterface::PeerConnectionState state)
{
    using S = webrtc::PeerConnectionInterface::PeerConnectionState;
    switch (state) {
    case S::kNew: return QStringLiteral("new");
    case S::kConnecting: return QStringLiteral("connecting");
    case S::kConnected: return QStringLiteral("connected");
    case S::kDisconnected: return QStringLiteral("disconnected");
    case S::kFailed: return QStringLiteral("failed");
    case S::kClosed: return QStringLiteral("closed");
    }
    return QStringLiteral("new");
}

webrtc::PeerConnectionInterface::IceServers iceServersFrom(const QJsonArray& list)
{
    webrtc::PeerConnectionInterface::IceServers servers;
    for (const QJsonValue& entry : list) {
        const QJsonObject o = entry.toObject();
        webrtc::PeerConnectionInterface::IceServer server;
        const QJsonValue urls = o.value(QLatin1String("urls"));
        if (urls.isString())
            server.urls.push_back(urls.toString().toStdString());
        for (const QJsonValue& u : urls.toArray())
            if (u.isString())
                server.urls.push_back(u.toString().toStdString());
        if (server.urls.empty())
            continue;
        server.username = o.value(QLatin1String("username")).toString().toStdString();
        server.password = o.value(QLatin1String("credential")).toString().toStdString();
        servers.push_back(std::move(server));
    }
    return servers;
}

// Completion of a set-description call. libwebrtc may call it after the link is gone (an
// operation chained before close() completes later, with an error), so it reaches the link only
// through a Lifetime poster. It holds no reference to the connection: dropping the last one from
// inside libwebrtc's own callback would free the connection under its feet.
class RemoteDescriptionObserver : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    // done is called on the GUI thread.
    explicit RemoteDescriptionObserver(std::function<void(bool ok)> done) : m_done(std::move(done)) { }

    // Signaling thread.
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override
    {
        if (!error.ok())
            qCDebug(lcNet) << "description refused:" << error.message();
        m_done(error.ok());
    }

private:
    std::function<void(bool)> m_done;
};

// The description a connection made and set, read in the completion itself: the connection's
// operations run one after the other on the signaling thread, so the next one (a colliding remote
// offer rolling this one back, say) has not run yet. Read later, on the GUI thread, the connection
// may already hold another description, such as the offer it made in an earlier negotiation.
std::optional<NegotiationMessage> describe(const webrtc::SessionDescriptionInterface* description)
{
    std::string sdp;
    if (!description || !description->ToString(&sdp))
        return std::nullopt;
    return NegotiationMessage::description(QString::fromLatin1(webrtc::SdpTypeToString(description->GetType())),
                                           QString::fromStdString(sdp));
}

class LocalDescriptionObserver : public webrtc::SetLocalDescriptionObserverInterface {
public:
    // done is called on the GUI thread, with what was set or none on a failure. The connection is
    // only used inside a successful completion, which libwebrtc runs while the connection lives.
    LocalDescriptionObserver(webrtc::PeerConnectionInterface* pc,
                             std::function<void(std::optional<NegotiationMessage>)> done)
        : m_pc(pc), m_done(std::move(done))
    {
    }

    // Signaling thread.
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override
    {
        if (!error.ok()) {
            qCDebug(lcNet) << "description refused:" << error.message();
            m_done(std::nullopt);
            return;
        }
        m_done(describe(m_pc->local_description()));
    }

private:
    webrtc::PeerConnectionInterface* m_pc;
    std::function<void(std::optional<NegotiationMessage>)> m_done;
};

} // namespace

struct PeerLink::Impl final : public webrtc::PeerConnectionObserver, public webrtc::DataChannelObserver {
    Impl(std::shared_ptr<RtcFactory> factory, PeerInfo peer, bool initiator, const OwnTracks& own, Delegate delegate)
        : factory(std::move(factory)),
          peer(std::move(peer)),
          initiator(initiator),
          polite(!initiator),
          own(own),
          delegate(std::move(delegate)),
          stream(std::make_shared<MediaStream>())
    {
    }

    // ---- libwebrtc's signaling thread: copy what is needed and hop ----

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override { }
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override { } // ours is negotiated
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override
    {
        if (state == webrtc::PeerConnectionInterface::kIceGatheringComplete)
            lifetime.post([this] { signal(NegotiationMessage::endOfIceCandidates()); });
    }
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        std::string text;
        if (!candidate->ToString(&text))
            return;
        auto message = NegotiationMessage::iceCandidate(QString::fromStdString(text),
                                                        QString::fromStdString(candidate->sdp_mid()),
                                                        candidate->sdp_mline_index());
        lifetime.post([this, message] { signal(message); });
    }
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override
    {
        lifetime.post([this, state] { connectionChanged(state); });
    }
    void OnNegotiationNeededEvent(uint32_t eventId) override
    {
        lifetime.post([this, eventId] {
            // Checked on arrival: an operation chained meanwhile may have made the event stale.
            if (pc && pc->ShouldFireNegotiationNeededEvent(eventId))
                negotiate();
        });
    }
    void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override
    {
        rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track = transceiver->receiver()->track();
        if (track)
            lifetime.post([this, track] { trackArrived(track); });
    }

    // Data channel observer, also on the signaling thread.
    void OnStateChange() override
    {
        lifetime.post([this] { channelStateChanged(); });
    }
    void OnMessage(const webrtc::DataBuffer& buffer) override
    {
        QByteArray bytes(reinterpret_cast<const char*>(buffer.data.cdata()), qsizetype(buffer.data.size()));
        lifetime.post([this, bytes = std::move(bytes)] { received(bytes); });
    }
    void OnBufferedAmountChange(uint64_t) override
    {
        lifetime.post([this] { pump(); });
    }

    // ---- GUI thread ----

    void connectionChanged(webrtc::PeerConnectionInterface::PeerConnectionState state)
    {
        connection = connectionText(state);
        if (state == webrtc::PeerConnectionInterface::PeerConnectionState::kConnected)
            tuneVideoSender();
        if (state == webrtc::PeerConnectionInterface::PeerConnectionState::kFailed) {
            qCInfo(lcNet).noquote() << "connection to" << peer.peerId << "failed: restarting ICE";
            pc->RestartIce();
        }
        delegate.changed();
    }

    // The completions of description calls, on this thread, unless the link is closed by then.
    auto whenRemoteSet(std::function<void(bool ok)> done)
    {
        return rtc::make_ref_counted<RemoteDescriptionObserver>(lifetime.poster(std::move(done)));
    }
    auto whenLocalSet(std::function<void(std::optional<NegotiationMessage>)> done)
    {
        return rtc::make_ref_counted<LocalDescriptionObserver>(pc.get(), lifetime.poster(std::move(done)));
    }

    // For the debug log: the peer, this connection and the peer's.
    QString who() const { return QStringLiteral("%1 %2>%3").arg(peer.peerId, id, remoteConnection); }

    // Everything this side sends names this connection and, once known, the peer's.
    void signal(NegotiationMessage message)
    {
        message.connection = id;
        message.peerConnection = remoteConnection;
        delegate.signal(message);
    }

    void negotiate()
    {
        // The side that did not start waits for the peer's offer before it offers anything.
        if (!started && !pc->remote_description())
            return;
        makingOffer = true;
        pc->SetLocalDescription(whenLocalSet([this](const std::optional<NegotiationMessage>& description) {
            makingOffer = false;
            if (!description) {
                qCWarning(lcNet) << "negotiation failed";
                return;
            }
            // An answer is sent where the offer it answers is handled.
            if (description->isOffer())
                signal(*description);
        }));
    }

    void addTransceivers()
    {
        webrtc::RtpTransceiverInit video;
        video.direction = webrtc::RtpTransceiverDirection::kSendRecv;
        webrtc::RtpEncodingParameters encoding;
        encoding.max_bitrate_bps = kMaxVideoBitrateBps;
        video.send_encodings.push_back(encoding);
        auto videoResult = own.video ? pc->AddTransceiver(own.video->track(), video)
                                     : pc->AddTransceiver(cricket::MEDIA_TYPE_VIDEO, video);
        webrtc::RtpTransceiverInit audio;
        audio.direction = webrtc::RtpTransceiverDirection::kSendRecv;
        auto audioResult = own.audio ? pc->AddTransceiver(own.audio->track(), audio)
                                     : pc->AddTransceiver(cricket::MEDIA_TYPE_AUDIO, audio);
        if (!videoResult.ok() || !audioResult.ok())
            qCWarning(lcNet) << "negotiation failed: transceivers refused";
    }

    // The answering side takes the offered transceivers instead of adding its own, which would
    // add media sections.
    void acceptTransceivers()
    {
        for (const auto& transceiver : pc->GetTransceivers()) {
            (void)transceiver->SetDirectionWithError(webrtc::RtpTransceiverDirection::kSendRecv);
            const bool video = transceiver->media_type() == cricket::MEDIA_TYPE_VIDEO;
            const std::shared_ptr<RtcLocalTrack>& track = video ? own.video : own.audio;
            transceiver->sender()->SetTrack(track ? track->track().get() : nullptr);
        }
    }

    void openChannel()
    {
        if (channel)
            return;
        webrtc::DataChannelInit init;
        init.negotiated = true;
        init.id = 0;
        init.ordered = true;
        auto result = pc->CreateDataChannelOrError("game", &init);
        if (!result.ok()) {
            qCWarning(lcNet) << "game channel refused:" << result.error().message();
            return;
        }
        channel = result.MoveValue();
        channel->RegisterObserver(this);
        channelStateChanged();
    }

    void channelStateChanged()
    {
        if (!channel)
            return;
        const webrtc::DataChannelInterface::DataState state = channel->state();
        const bool open = state == webrtc::DataChannelInterface::kOpen;
        if (open != channelOpen) {
            channelOpen = open;
            if (!open) {
                outbox.clear();
                reassembler = ChannelFramingV1::Reassembler();
            }
            delegate.changed();
            if (closed)
                return;
            if (open) {
                delegate.channelOpened();
                pump();
            }
        }
        const bool ending = state == webrtc::DataChannelInterface::kClosing || state == webrtc::DataChannelInterface::kClosed;
        if (ending && !channelLost && !closed) {
            // SCTP gave up, or the channel was closed (opened or not; one closed before its
            // transport started stays "closing" for good), while the connection itself lives on,
            // for example after its media recovered through an ICE restart. Nothing reopens the
            // channel, so the connection must be replaced for the game to go on.
            channelLost = true;
            if (delegate.channelLost)
                delegate.channelLost();
        }
    }

    void received(const QByteArray& part)
    {
        if (auto whole = reassembler.push(part))
            delegate.message(*whole);
    }

    void pump()
    {
        while (channel && channelOpen && !outbox.empty() && channel->buffered_amount() < kChannelHighWaterBytes) {
            const QByteArray& part = outbox.front();
            if (!channel->Send(webrtc::DataBuffer(rtc::CopyOnWriteBuffer(part.constData(), size_t(part.size())), true))) {
                qCWarning(lcNet) << "game channel send failed";
                outbox.clear();
                return;
            }
            outbox.pop_front();
        }
    }

    void trackArrived(const rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>& track)
    {
        auto next = std::make_shared<MediaStream>(*stream);
        if (track->kind() == webrtc::MediaStreamTrackInterface::kVideoKind) {
            if (next->video)
                next->video->stop();
            next->video = remoteVideoTrack(
                factory, rtc::scoped_refptr<webrtc::VideoTrackInterface>(static_cast<webrtc::VideoTrackInterface*>(track.get())));
        } else {
            next->audio = std::make_shared<RemoteAudioTrack>(
                factory, rtc::scoped_refptr<webrtc::AudioTrackInterface>(static_cast<webrtc::AudioTrackInterface*>(track.get())));
        }
        stream = next;
        delegate.changed();
    }

    void tuneVideoSender()
    {
        for (const auto& transceiver : pc->GetTransceivers()) {
            if (transceiver->media_type() != cricket::MEDIA_TYPE_VIDEO)
                continue;
            const rtc::scoped_refptr<webrtc::RtpSenderInterface> sender = transceiver->sender();
            webrtc::RtpParameters parameters = sender->GetParameters();
            if (parameters.encodings.empty())
                parameters.encodings.emplace_back();
            parameters.encodings[0].max_bitrate_bps = kMaxVideoBitrateBps;
            // Under congestion the frame rate gives way before the resolution.
            parameters.degradation_preference = webrtc::DegradationPreference::MAINTAIN_RESOLUTION;
            const webrtc::RTCError error = sender->SetParameters(parameters);
            if (!error.ok())
                qCWarning(lcNet) << "setParameters" << error.message();
            return;
        }
    }

    // Incoming negotiation messages, one at a time: each may wait on libwebrtc.
    void handleNext()
    {
        if (busy || incoming.empty() || closed)
            return;
        const NegotiationMessage& next = incoming.front();
        qCDebug(lcNet).noquote() << who() << "handling"
                                 << (next.kind == NegotiationMessage::Kind::Description ? next.type : QStringLiteral("candidate"))
                                 << "of" << incoming.size() << "queued";
        const NegotiationMessage message = incoming.front();
        incoming.pop_front();
        busy = true;
        if (message.kind == NegotiationMessage::Kind::Description)
            handleDescription(message);
        else
            handleCandidate(message);
    }

    void finishedOne()
    {
        busy = false;
        handleNext();
    }

    void handleDescription(const NegotiationMessage& message)
    {
        const bool offer = message.isOffer();
        // Another connection of the peer. A link bound to one connection cannot take it. A link
        // that offered first takes nothing but the answer to its own first offer: an offer that
        // reaches it comes from a connection made for an earlier run of this program (its peer id
        // is the same) or crosses a replacement the peer made at the same time. The impolite side
        // ignores it; the polite side gives way to a link that answers.
        const bool otherConnection = fromOtherConnection(message);
        const bool unanswered = started && !pc->remote_description();
        const bool crossed = offer && unanswered && polite;
        if (offer && (otherConnection || crossed) && delegate.peerRenewed) {
            std::vector<NegotiationMessage> handOver{message};
            handOver.insert(handOver.end(), incoming.begin(), incoming.end());
            incoming.clear();
            delegate.peerRenewed(handOver);
            return;
        }
        if (otherConnection) {
            qCDebug(lcNet).noquote() << who() << "dropped a" << message.type << "of" << message.connection;
            finishedOne();
            return;
        }
        const bool collision = offer && (unanswered || makingOffer || pc->signaling_state() != webrtc::PeerConnectionInterface::kStable);
        ignoreOffer = !polite && collision;
        qCDebug(lcNet).noquote() << who() << "description" << message.type << "from" << message.connection << "collision" << collision << "making" << makingOffer;
        if (ignoreOffer) {
            finishedOne(); // the impolite side keeps its own offer
            return;
        }
        const bool firstOffer = offer && !pc->remote_description();
        webrtc::SdpParseError parseError;
        std::unique_ptr<webrtc::SessionDescriptionInterface> description = webrtc::CreateSessionDescription(
            offer ? webrtc::SdpType::kOffer : webrtc::SdpType::kAnswer, message.sdp.toStdString(), &parseError);
        if (!description) {
            qCWarning(lcNet) << "signal handling failed: unreadable session description";
            finishedOne();
            return;
        }
        // With implicit rollback on, the polite side's own offer is rolled back by this call.
        pc->SetRemoteDescription(std::move(description), whenRemoteSet([this, offer, firstOffer, from = message.connection](bool ok) {
                                     remoteDescriptionSet(ok, offer, firstOffer, from);
                                 }));
    }

    void remoteDescriptionSet(bool ok, bool offer, bool firstOffer, const QString& from)
    {
        qCDebug(lcNet).noquote() << who() << "remote description set" << ok << "offer" << offer;
        if (!ok) {
            qCWarning(lcNet) << "signal handling failed";
            finishedOne();
            return;
        }
        if (!from.isEmpty())
            remoteConnection = from;
        if (firstOffer && !started) {
            acceptTransceivers();
            openChannel();
        }
        for (const NegotiationMessage& candidate : std::exchange(pendingCandidates, {}))
            if (!fromOtherConnection(candidate))
                addCandidate(candidate);
        if (!offer) {
            finishedOne();
            return;
        }
        pc->SetLocalDescription(whenLocalSet([this](const std::optional<NegotiationMessage>& description) {
            if (description)
                signal(*description);
            else
                qCWarning(lcNet) << "signal handling failed";
            finishedOne();
        }));
    }

    void handleCandidate(const NegotiationMessage& message)
    {
        if (!message.endOfCandidates && !fromOtherConnection(message)) {
            if (pc->remote_description())
                addCandidate(message);
            else
                pendingCandidates.push_back(message);
        }
        finishedOne();
    }

    // From a connection of the peer other than the one this link is bound to (messages that name no
    // connection belong to any).
    [[nodiscard]] bool fromOtherConnection(const NegotiationMessage& message) const
    {
        return !message.connection.isEmpty() && !remoteConnection.isEmpty() && message.connection != remoteConnection;
    }

    void addCandidate(const NegotiationMessage& message)
    {
        webrtc::SdpParseError error;
        std::unique_ptr<webrtc::IceCandidateInterface> candidate(webrtc::CreateIceCandidate(
            message.sdpMid.toStdString(), message.sdpMLineIndex, message.candidate.toStdString(), &error));
        if (!candidate || !pc->AddIceCandidate(candidate.get()))
            qCWarning(lcNet) << "signal handling failed: candidate refused";
    }

    void close()
    {
        if (closed)
            return;
        closed = true;
        lifetime.close();
        outbox.clear();
        if (channel) {
            channel->UnregisterObserver();
            channel->Close();
            channel = nullptr;
        }
        channelOpen = false;
        if (stream->video)
            stream->video->stop();
        if (pc) {
            // After Close() returns libwebrtc no longer calls this observer.
            pc->Close();
            pc = nullptr;
        }
        connection = QStringLiteral("closed");
    }

    std::shared_ptr<RtcFactory> factory;
    PeerInfo peer;
    const bool initiator;
    const bool polite;
    const OwnTracks& own;
    Delegate delegate;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
    rtc::scoped_refptr<webrtc::DataChannelInterface> channel;

    QString connection = QStringLiteral("new");
    bool channelOpen = false;
    bool channelLost = false;
    bool started = false; // this side made the first offer
    bool makingOffer = false;
    bool ignoreOffer = false;
    bool busy = false;
    bool closed = false;
    std::deque<NegotiationMessage> incoming;
    std::vector<NegotiationMessage> pendingCandidates;
    std::deque<QByteArray> outbox;
    ChannelFramingV1::Reassembler reassembler;
    std::shared_ptr<const MediaStream> stream;
    const QString id = newIdentifier(); // this connection's, in every message it sends
    QString remoteConnection; // the peer's connection this one is bound to, once its description is set
    QSet<QString> ignored; // the peer's connections that were replaced before this one
    Lifetime lifetime; // last: closes first
};

PeerLink::PeerLink(std::shared_ptr<RtcFactory> factory, PeerInfo peer, bool initiator, const QJsonArray& iceServers,
                   const OwnTracks& ownTracks, Delegate delegate)
    : d(std::make_unique<Impl>(std::move(factory), std::move(peer), initiator, ownTracks, std::move(delegate)))
{
    webrtc::PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    config.servers = iceServersFrom(iceServers);
    // Perfect negotiation: the polite side's colliding offer is rolled back by the remote offer.
    config.enable_implicit_rollback = true;
    // No TCP host candidates (TURN over TCP or TLS still works). In this libwebrtc a TCP candidate
    // pair whose socket closes (the peer closed or replaced its connection) schedules its own
    // Destroy() five seconds later without checking it is still alive; when the pair is found dead
    // meanwhile and shut down, and a busy network thread has queued that Destroy() ahead of the
    // deferred delete, it aborts with "Calling Destroy() twice?" (six players with video did it).
    // UDP carries every pair these tables make.
    config.tcp_candidate_policy = webrtc::PeerConnectionInterface::kTcpCandidatePolicyDisabled;
    webrtc::PeerConnectionDependencies dependencies(d.get());
    auto result = d->factory->impl().factory->CreatePeerConnectionOrError(config, std::move(dependencies));
    if (!result.ok()) {
        qCWarning(lcNet) << "peer connection refused:" << result.error().message();
        d->closed = true;
        d->lifetime.close();
        d->connection = QStringLiteral("failed");
        return;
    }
    d->pc = result.MoveValue();
    d->connection = connectionText(d->pc->peer_connection_state());
}

PeerLink::~PeerLink()
{
    close();
}

void PeerLink::start()
{
    if (d->closed || d->started || d->pc->remote_description())
        return;
    d->started = true;
    d->addTransceivers();
    d->openChannel();
}

void PeerLink::handle(const NegotiationMessage& message)
{
    if (d->closed)
        return;
    // Meant for a connection of ours that was replaced, or from one of the peer's that was.
    if ((!message.peerConnection.isEmpty() && message.peerConnection != d->id) || d->ignored.contains(message.connection)) {
        qCDebug(lcNet).noquote() << d->who() << "dropped a message from" << message.connection << "to" << message.peerConnection;
        return;
    }
    d->incoming.push_back(message);
    d->handleNext();
}

void PeerLink::ignoreConnections(const QStringList& connections)
{
    for (const QString& connection : connections)
        if (!connection.isEmpty() && connection != d->remoteConnection)
            d->ignored.insert(connection);
}

void PeerLink::setTrack(media::TrackKind kind)
{
    if (d->closed)
        return;
    const bool video = kind == media::TrackKind::Video;
    const std::shared_ptr<RtcLocalTrack>& track = video ? d->own.video : d->own.audio;
    for (const auto& transceiver : d->pc->GetTransceivers()) {
        if ((transceiver->media_type() == cricket::MEDIA_TYPE_VIDEO) != video)
            continue;
        if (!transceiver->sender()->SetTrack(track ? track->track().get() : nullptr))
            qCWarning(lcNet) << "track switch refused";
    }
}

bool PeerLink::send(const QByteArray& message)
{
    if (d->closed || !d->channelOpen)
        return false;
    for (QByteArray& part : ChannelFramingV1::split(message))
        d->outbox.push_back(std::move(part));
    d->pump();
    return true;
}

void PeerLink::restartIce()
{
    if (!d->closed)
        d->pc->RestartIce();
}

void PeerLink::closeChannel()
{
    if (!d->closed && d->channel)
        d->channel->Close();
}

void PeerLink::close()
{
    d->close();
}

const PeerInfo& PeerLink::peer() const
{
    return d->peer;
}

bool PeerLink::initiator() const
{
    return d->initiator;
}

QString PeerLink::connectionState() const
{
    return d->connection;
}

bool PeerLink::channelOpen() const
{
    return d->channelOpen;
}

std::shared_ptr<const MediaStream> PeerLink::stream() const
{
    return d->stream;
}

int PeerLink::pendingCandidateCount() const
{
    return int(d->pendingCandidates.size());
}

QString PeerLink::connectionId() const
{
    return d->id;
}

QStringList PeerLink::knownConnections() const
{
    QStringList out(d->ignored.begin(), d->ignored.end());
    if (!d->remoteConnection.isEmpty())
        out.append(d->remoteConnection);
    return out;
}

} // namespace hl::net
