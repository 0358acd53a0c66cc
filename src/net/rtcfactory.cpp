#include "net/rtcfactory.h"

#include "net/netlog.h"
#include "net/qtaudiobackend.h"
#include "net/rtcinternal.h"

#include <api/audio_codecs/opus_audio_decoder_factory.h>
#include <api/audio_codecs/opus_audio_encoder_factory.h>
#include <api/create_peerconnection_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <api/video/i420_buffer.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <common_video/include/video_frame_buffer.h>
#include <modules/audio_device/include/test_audio_device.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/async_socket.h>
#include <rtc_base/logging.h>
#include <rtc_base/physical_socket_server.h>
#include <rtc_base/ssl_adapter.h>
#include <rtc_base/time_utils.h>
#include <third_party/libyuv/include/libyuv/convert.h>
#include <third_party/libyuv/include/libyuv/scale.h>

#include <openssl/err.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace hl::net {

namespace {

// The audio device module's view of the own audio track and of our backend. TestAudioDeviceModule
// paces both on its own task queue, one 10 ms block at a time.
class TrackCapturer final : public webrtc::TestAudioDeviceModule::Capturer {
public:
    explicit TrackCapturer(std::shared_ptr<CaptureSource> source) : m_source(std::move(source)) { }
    int SamplingFrequency() const override { return AudioBackend::kSampleRate; }
    int NumChannels() const override { return 1; }
    bool Capture(rtc::BufferT<int16_t>* buffer) override
    {
        buffer->SetData(AudioBackend::kBlockSamples, [this](rtc::ArrayView<int16_t> data) {
            m_source->read(data.data(), int(data.size()));
            return data.size();
        });
        return true;
    }

private:
    std::shared_ptr<CaptureSource> m_source;
};

class BackendRenderer final : public webrtc::TestAudioDeviceModule::Renderer {
public:
    explicit BackendRenderer(std::shared_ptr<AudioBackend> audio) : m_audio(std::move(audio)) { }
    int SamplingFrequency() const override { return AudioBackend::kSampleRate; }
    int NumChannels() const override { return 1; }
    bool Render(rtc::ArrayView<const int16_t> data) override
    {
        if (data.size() == size_t(AudioBackend::kBlockSamples))
            m_audio->play(data.data());
        return true;
    }

private:
    std::shared_ptr<AudioBackend> m_audio;
};

// libwebrtc's DTLS was written for BoringSSL and never empties OpenSSL's per-thread error queue;
// this build uses OpenSSL 3, whose SSL_get_error() reports any entry left there as a failure of
// whatever session asks next. Closing a connection whose handshake is not finished leaves one
// ("SSL_shutdown failed"), and the next packet of every other connection on the network thread
// then fails its DTLS: the connection goes "failed", its media and its channel die. So the queue
// is emptied before each socket event is handled, which is where sessions read.
class ErrorQueueResettingSocket final : public rtc::AsyncSocketAdapter {
public:
    using AsyncSocketAdapter::AsyncSocketAdapter;

private:
    void OnConnectEvent(rtc::Socket* socket) override
    {
        ERR_clear_error();
        AsyncSocketAdapter::OnConnectEvent(socket);
    }
    void OnReadEvent(rtc::Socket* socket) override
    {
        ERR_clear_error();
        AsyncSocketAdapter::OnReadEvent(socket);
    }
    void OnWriteEvent(rtc::Socket* socket) override
    {
        ERR_clear_error();
        AsyncSocketAdapter::OnWriteEvent(socket);
    }
    void OnCloseEvent(rtc::Socket* socket, int err) override
    {
        ERR_clear_error();
        AsyncSocketAdapter::OnCloseEvent(socket, err);
    }
};

// The network thread's sockets: the system's, each behind an ErrorQueueResettingSocket.
class NetworkSocketServer final : public rtc::PhysicalSocketServer {
public:
    rtc::Socket* CreateSocket(int family, int type) override { return wrap(PhysicalSocketServer::CreateSocket(family, type)); }
    rtc::Socket* WrapSocket(SOCKET s) override { return wrap(PhysicalSocketServer::WrapSocket(s)); }

private:
    static rtc::Socket* wrap(rtc::Socket* socket) { return socket ? new ErrorQueueResettingSocket(socket) : nullptr; }
};

std::unique_ptr<rtc::Thread> startThread(std::unique_ptr<rtc::Thread> thread, const char* name)
{
    thread->SetName(name, nullptr);
    thread->Start();
    return thread;
}

} // namespace

RtcFactory::RtcFactory(Options options) : m_impl(std::make_unique<Impl>())
{
    static std::once_flag processOnce;
    std::call_once(processOnce, [] {
        rtc::InitializeSSL();
        // libwebrtc narrates every session at length; only its errors are worth a line.
        rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
    });

    Impl& d = *m_impl;
    d.loopbackOnly = options.loopbackOnly;
    d.network = startThread(std::make_unique<rtc::Thread>(std::make_unique<NetworkSocketServer>()), "hl-rtc-network");
    d.worker = startThread(rtc::Thread::Create(), "hl-rtc-worker");
    d.signaling = startThread(rtc::Thread::Create(), "hl-rtc-signaling");
    d.taskQueues = webrtc::CreateDefaultTaskQueueFactory();
    d.audio = options.audio ? options.audio : QtAudioBackend::createForDefaultDevice();

    // The module must be made on the worker thread, which is where libwebrtc uses it.
    d.adm = d.worker->BlockingCall([&d]() -> rtc::scoped_refptr<webrtc::AudioDeviceModule> {
        return webrtc::TestAudioDeviceModule::Create(d.taskQueues.get(), std::make_unique<TrackCapturer>(d.capture),
                                                     std::make_unique<BackendRenderer>(d.audio), 1.0f);
    });

    rtc::scoped_refptr<webrtc::AudioProcessing> apm = webrtc::AudioProcessingBuilder().Create();
    webrtc::AudioProcessing::Config apmConfig;
    apmConfig.echo_canceller.enabled = true;
    apmConfig.noise_suppression.enabled = true;
    apmConfig.noise_suppression.level = webrtc::AudioProcessing::Config::NoiseSuppression::kHigh;
    apmConfig.high_pass_filter.enabled = true;
    apmConfig.gain_controller1.enabled = true;
    apm->ApplyConfig(apmConfig);

    // This build's "builtin" audio factories lack Opus; the Opus-only ones negotiate it.
    d.factory = webrtc::CreatePeerConnectionFactory(
        d.network.get(), d.worker.get(), d.signaling.get(), d.adm, webrtc::CreateOpusAudioEncoderFactory(),
        webrtc::CreateOpusAudioDecoderFactory(), webrtc::CreateBuiltinVideoEncoderFactory(),
        webrtc::CreateBuiltinVideoDecoderFactory(), nullptr, apm);
    Q_ASSERT(d.factory);

    if (d.loopbackOnly) {
        webrtc::PeerConnectionFactoryInterface::Options factoryOptions;
        // Loopback is ignored by default; ignoring everything else instead keeps ICE on this machine.
        factoryOptions.network_ignore_mask = rtc::ADAPTER_TYPE_ETHERNET | rtc::ADAPTER_TYPE_WIFI | rtc::ADAPTER_TYPE_CELLULAR
            | rtc::ADAPTER_TYPE_VPN | rtc::ADAPTER_TYPE_ANY;
        d.factory->SetOptions(factoryOptions);
    }
}

RtcFactory::~RtcFactory()
{
    Impl& d = *m_impl;
    d.factory = nullptr;
    // The module lives on the worker thread and must die there.
    d.worker->BlockingCall([&d] { d.adm = nullptr; });
    d.signaling->Stop();
    d.worker->Stop();
    d.network->Stop();
}

std::shared_ptr<RtcFactory> RtcFactory::create(Options options)
{
    return std::make_shared<RtcFactory>(std::move(options));
}

std::shared_ptr<RtcLocalTrack> RtcFactory::localTrack(std::shared_ptr<media::MediaTrack> track)
{
    if (!track)
        return nullptr;
    return std::make_shared<RtcLocalTrack>(shared_from_this(), std::move(track));
}

// ---- the own audio ----

void CaptureSource::read(int16_t* samples, int count)
{
    // Counted in before the track is looked up: publish() sees this read and waits for it.
    m_readers.fetch_add(1, std::memory_order_seq_cst);
    media::AudioTrack* track = m_current.load(std::memory_order_seq_cst);
    if (track)
        track->read(samples, count);
    else
        std::fill(samples, samples + count, int16_t(0));
    m_readers.fetch_sub(1, std::memory_order_release);
}

void CaptureSource::add(const std::shared_ptr<media::AudioTrack>& track)
{
    m_tracks.push_back(track);
    publish();
}

void CaptureSource::remove(const media::AudioTrack* track)
{
    // Held until the module's thread can no longer be reading it.
    std::vector<std::shared_ptr<media::AudioTrack>> removed;
    for (auto it = m_tracks.begin(); it != m_tracks.end();)
        if (it->get() == track) {
            removed.push_back(*it);
            it = m_tracks.erase(it);
        } else {
            ++it;
        }
    publish();
}

void CaptureSource::publish()
{
    m_current.store(m_tracks.empty() ? nullptr : m_tracks.back().get(), std::memory_order_seq_cst);
    while (m_readers.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

// ---- own tracks ----

rtc::scoped_refptr<webrtc::VideoFrameBuffer> wrapFrame(const media::VideoFrame& frame)
{
    const media::I420Buffer& b = *frame.buffer;
    // The buffer's no-op release holds our frame's pixels until the encoders are done with them.
    return webrtc::WrapI420Buffer(b.width(), b.height(), b.y(), b.strideY(), b.u(), b.strideUV(), b.v(),
                                  b.strideUV(), [keep = frame.buffer] {});
}

void OwnVideoSource::onFrame(const media::VideoFrame& frame)
{
    if (frame.isNull())
        return;
    const int64_t nowUs = rtc::TimeMicros();
    int width = 0, height = 0, cropWidth = 0, cropHeight = 0, cropX = 0, cropY = 0;
    if (!AdaptFrame(frame.width(), frame.height(), nowUs, &width, &height, &cropWidth, &cropHeight, &cropX, &cropY))
        return;
    media::VideoFrame sent = frame;
    if (width != frame.width() || height != frame.height() || cropWidth != frame.width() || cropHeight != frame.height()) {
        const media::I420Buffer& in = *frame.buffer;
        const std::shared_ptr<media::I420Buffer> out = m_scaled.acquire(width, height);
        const int chromaX = cropX / 2, chromaY = cropY / 2;
        libyuv::I420Scale(in.y() + cropY * in.strideY() + cropX, in.strideY(), //
                          in.u() + chromaY * in.strideUV() + chromaX, in.strideUV(), //
                          in.v() + chromaY * in.strideUV() + chromaX, in.strideUV(), cropWidth, cropHeight, //
                          out->y(), out->strideY(), out->u(), out->strideUV(), out->v(), out->strideUV(), width,
                          height, libyuv::kFilterBox);
        sent = media::VideoFrame{out, frame.timestampUs};
    }
    OnFrame(webrtc::VideoFrame::Builder().set_video_frame_buffer(wrapFrame(sent)).set_timestamp_us(nowUs).build());
}

RtcLocalTrack::RtcLocalTrack(std::shared_ptr<RtcFactory> factory, std::shared_ptr<media::MediaTrack> ours)
    : m_factory(std::move(factory)), m_ours(std::move(ours))
{
    auto& pcf = *m_factory->impl().factory;
    if (m_ours->kind() == media::TrackKind::Video) {
        m_videoSource = rtc::make_ref_counted<OwnVideoSource>();
        rtc::scoped_refptr<webrtc::VideoTrackInterface> video = pcf.CreateVideoTrack("video", m_videoSource.get());
        video->set_content_hint(webrtc::VideoTrackInterface::ContentHint::kDetailed);
        m_track = video;
        static_cast<media::VideoTrack*>(m_ours.get())->addSink(m_videoSource.get());
    } else {
        cricket::AudioOptions options;
        options.echo_cancellation = true;
        options.noise_suppression = true;
        options.auto_gain_control = true;
        options.highpass_filter = true;
        rtc::scoped_refptr<webrtc::AudioSourceInterface> source = pcf.CreateAudioSource(options);
        m_track = pcf.CreateAudioTrack("audio", source.get());
        m_factory->impl().capture->add(std::static_pointer_cast<media::AudioTrack>(m_ours));
    }
}

RtcLocalTrack::~RtcLocalTrack()
{
    if (m_videoSource)
        static_cast<media::VideoTrack*>(m_ours.get())->removeSink(m_videoSource.get());
    else
        m_factory->impl().capture->remove(static_cast<media::AudioTrack*>(m_ours.get()));
}

// ---- a peer's tracks ----

namespace {

// The producer of a peer's video track: a sink on libwebrtc's decoded frames.
class RemoteVideoFeed final : public media::TrackProducer, public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    RemoteVideoFeed(std::shared_ptr<RtcFactory> factory, rtc::scoped_refptr<webrtc::VideoTrackInterface> track,
                    media::VideoTrack* ours)
        : m_factory(std::move(factory)), m_track(std::move(track)), m_ours(ours)
    {
    }
    ~RemoteVideoFeed() override { stop(); }

    void start() { m_track->AddOrUpdateSink(this, rtc::VideoSinkWants()); }

    void stop() override
    {
        if (!m_track)
            return;
        // Returns once no decoder thread is inside OnFrame any more.
        m_track->RemoveSink(this);
        m_track = nullptr;
    }

    // Decoder thread.
    void OnFrame(const webrtc::VideoFrame& frame) override
    {
        if (m_ours->sinkCount() == 0)
            return;
        rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
        if (!i420)
            return;
        if (frame.rotation() != webrtc::kVideoRotation_0)
            i420 = webrtc::I420Buffer::Rotate(*i420, frame.rotation());
        const std::shared_ptr<media::I420Buffer> out = m_pool.acquire(i420->width(), i420->height());
        libyuv::I420Copy(i420->DataY(), i420->StrideY(), i420->DataU(), i420->StrideU(), i420->DataV(),
                         i420->StrideV(), out->y(), out->strideY(), out->u(), out->strideUV(), out->v(),
                         out->strideUV(), out->width(), out->height());
        m_ours->deliver(media::VideoFrame{out, frame.timestamp_us()});
    }

private:
    std::shared_ptr<RtcFactory> m_factory; // keeps libwebrtc's threads up while the track is held
    rtc::scoped_refptr<webrtc::VideoTrackInterface> m_track;
    media::VideoTrack* m_ours; // owns this feed
    media::FramePool m_pool;   // decoder thread
};

} // namespace

std::shared_ptr<media::VideoTrack> remoteVideoTrack(std::shared_ptr<RtcFactory> factory,
                                                   rtc::scoped_refptr<webrtc::VideoTrackInterface> track)
{
    auto ours = std::make_shared<media::VideoTrack>();
    auto feed = std::make_unique<RemoteVideoFeed>(std::move(factory), std::move(track), ours.get());
    RemoteVideoFeed* started = feed.get();
    ours->setProducer(std::move(feed));
    started->start();
    return ours;
}

} // namespace hl::net
