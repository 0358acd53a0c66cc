#include "net/peerlink.h"

#include "net/channelframingv1.h"
#include "net/netlog.h"
#include "net/rtcinternal.h"
#include "net/threadhop.h"

#include <QJsonObject>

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

// Completion of a set-description call, carried to the GUI thread. It holds no reference to
// the connection: libwebrtc calls it while the connection still exists, and dropping the last
// reference from inside libwebrtc's own callback would free it under its feet.
class DescriptionObserver : public webrtc::SetLocalDescriptionObserverInterface,
                                  public webrtc::SetRemoteDescriptionObserverInterface {
public:
    DescriptionObserver(std::shared_ptr<ThreadHop> hop, std::function<void(bool ok)> done)
        : m_hop(std::move(hop)), m_done(std::move(done))
    {
    }

    // Signaling thread.
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { complete(error); }
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { complete(error); }

private:
    void complete(const webrtc::RTCError& error)
    {
        if (!error.ok())
            qCDebug(lcNet) << "description refused:" << error.message();
        m_hop->post([done = std::move(m_done), ok = error.ok()] { done(ok); });
    }

    std::shared_ptr<ThreadHop> m_hop;
    std::function<void(bool)> m_done;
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
          hop(ThreadHop::create()),
          stream(std::make_shared<MediaStream>())
    {
    }

    // ---- libwebrtc's signaling thread: copy what is needed and hop ----

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override { }
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override { } // ours is negotiated
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override
    {
        if (state == webrtc::PeerConnectionInterface::kIceGatheringComplete)
            hop->post([this] { delegate.signal(NegotiationMessage::endOfIceCandidates()); });
    }
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        std::string text;
        if (!candidate->ToString(&text))
            return;
        auto message = NegotiationMessage::iceCandidate(QString::fromStdString(text),
                                                        QString::fromStdString(candidate->sdp_mid()),
                                                        candidate->sdp_mline_index());
        hop->post([this, message] { delegate.signal(message); });
    }
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override
    {
        hop->post([this, state] { connectionChanged(state); });
    }
    void OnNegotiationNeededEvent(uint32_t eventId) override
    {
        hop->post([this, eventId] {
            // Checked on arrival: an operation chained meanwhile may have made the event stale.
            if (pc && pc->ShouldFireNegotiationNeededEvent(eventId))
                negotiate();
        });
    }
    void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override
    {
        rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track = transceiver->receiver()->track();
        if (track)
            hop->post([this, track] { trackArrived(track); });
    }

    // Data channel observer, also on the signaling thread.
    void OnStateChange() override
    {
        hop->post([this] { channelStateChanged(); });
    }
    void OnMessage(const webrtc::DataBuffer& buffer) override
    {
        QByteArray bytes(reinterpret_cast<const char*>(buffer.data.cdata()), qsizetype(buffer.data.size()));
        hop->post([this, bytes = std::move(bytes)] { received(bytes); });
    }
    void OnBufferedAmountChange(uint64_t) override
    {
        hop->post([this] { pump(); });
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

    void negotiate()
    {
        if (!initiator && !pc->remote_description())
            return;
        makingOffer = true;
        pc->SetLocalDescription(rtc::make_ref_counted<DescriptionObserver>(hop, [this](bool ok) {
            makingOffer = false;
            const auto description = ok ? localDescription() : std::nullopt;
            if (!description) {
                qCWarning(lcNet) << "negotiation failed";
                return;
            }
            // A colliding remote offer may have replaced ours by an answer meanwhile; that answer
            // is sent where the offer is handled.
            if (description->isOffer())
                delegate.signal(*description);
        }));
    }

    // The current local description, read and printed where it lives: on the signaling thread.
    std::optional<NegotiationMessage> localDescription()
    {
        std::optional<NegotiationMessage> result;
        factory->impl().signaling->BlockingCall([&] {
            const webrtc::SessionDescriptionInterface* description = pc->local_description();
            std::string sdp;
            if (description && description->ToString(&sdp))
                result = NegotiationMessage::description(QString::fromLatin1(webrtc::SdpTypeToString(description->GetType())),
                                                         QString::fromStdString(sdp));
        });
        return result;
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
        const bool open = channel->state() == webrtc::DataChannelInterface::kOpen;
        if (open == channelOpen)
            return;
        channelOpen = open;
        if (!open) {
            outbox.clear();
            reassembler = ChannelFramingV1::Reassembler();
        }
        delegate.changed();
        if (open && !closed) {
            delegate.channelOpened();
            pump();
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
        qCDebug(lcNet).noquote() << peer.peerId << "handling"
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
        const bool collision = offer && (makingOffer || pc->signaling_state() != webrtc::PeerConnectionInterface::kStable);
        ignoreOffer = !polite && collision;
        qCDebug(lcNet).noquote() << peer.peerId << "description" << message.type << "collision" << collision << "making" << makingOffer;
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
        pc->SetRemoteDescription(std::move(description),
                                 rtc::make_ref_counted<DescriptionObserver>(hop, [this, offer, firstOffer](bool ok) {
                                     remoteDescriptionSet(ok, offer, firstOffer);
                                 }));
    }

    void remoteDescriptionSet(bool ok, bool offer, bool firstOffer)
    {
        qCDebug(lcNet).noquote() << peer.peerId << "remote description set" << ok << "offer" << offer;
        if (!ok) {
            qCWarning(lcNet) << "signal handling failed";
            finishedOne();
            return;
        }
        if (firstOffer && !initiator) {
            acceptTransceivers();
            openChannel();
        }
        for (const NegotiationMessage& candidate : std::exchange(pendingCandidates, {}))
            addCandidate(candidate);
        if (!offer) {
            finishedOne();
            return;
        }
        pc->SetLocalDescription(rtc::make_ref_counted<DescriptionObserver>(hop, [this](bool answered) {
            const auto description = answered ? localDescription() : std::nullopt;
            if (description)
                delegate.signal(*description);
            else
                qCWarning(lcNet) << "signal handling failed";
            finishedOne();
        }));
    }

    void handleCandidate(const NegotiationMessage& message)
    {
        if (!message.endOfCandidates) {
            if (pc->remote_description())
                addCandidate(message);
            else
                pendingCandidates.push_back(message);
        }
        finishedOne();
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
        hop->close();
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
    std::shared_ptr<ThreadHop> hop;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
    rtc::scoped_refptr<webrtc::DataChannelInterface> channel;

    QString connection = QStringLiteral("new");
    bool channelOpen = false;
    bool makingOffer = false;
    bool ignoreOffer = false;
    bool busy = false;
    bool closed = false;
    std::deque<NegotiationMessage> incoming;
    std::vector<NegotiationMessage> pendingCandidates;
    std::deque<QByteArray> outbox;
    ChannelFramingV1::Reassembler reassembler;
    std::shared_ptr<const MediaStream> stream;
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
    webrtc::PeerConnectionDependencies dependencies(d.get());
    auto result = d->factory->impl().factory->CreatePeerConnectionOrError(config, std::move(dependencies));
    if (!result.ok()) {
        qCWarning(lcNet) << "peer connection refused:" << result.error().message();
        d->closed = true;
        d->hop->close();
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
    if (d->closed || !d->initiator)
        return;
    d->addTransceivers();
    d->openChannel();
}

void PeerLink::handle(const NegotiationMessage& message)
{
    if (d->closed)
        return;
    d->incoming.push_back(message);
    d->handleNext();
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

} // namespace hl::net
