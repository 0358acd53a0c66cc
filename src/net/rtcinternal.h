#pragma once

// The libwebrtc side of the adapter, shared by rtcfactory.cpp and peerlink.cpp only. Nothing
// outside src/net includes this file, so libwebrtc's headers stay out of every other target.

#include "net/audiobackend.h"
#include "net/mediatrack.h"
#include "net/rtcfactory.h"
#include "net/videotrack.h"

#include <api/media_stream_interface.h>
#include <api/peer_connection_interface.h>
#include <api/task_queue/task_queue_factory.h>
#include <api/video/video_frame.h>
#include <media/base/adapted_video_track_source.h>
#include <modules/audio_device/include/audio_device.h>
#include <rtc_base/thread.h>

#include <memory>

namespace hl::net {

struct RtcFactory::Impl {
    std::unique_ptr<rtc::Thread> network;
    std::unique_ptr<rtc::Thread> worker;
    std::unique_ptr<rtc::Thread> signaling;
    std::unique_ptr<webrtc::TaskQueueFactory> taskQueues;
    std::shared_ptr<AudioBackend> audio;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> adm;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
    bool loopbackOnly = false;
};

// Feeds libwebrtc from one of our VideoTracks: registered as the track's sink, it hands every
// frame (without copying the planes) to the encoders on the producer's thread.
class OwnVideoSource : public rtc::AdaptedVideoTrackSource, public VideoFrameSink {
public:
    void onFrame(const VideoFrame& frame) override;

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return false; }
    absl::optional<bool> needs_denoising() const override { return false; }
};

// An own track in libwebrtc's form. While it exists, its source is a sink of our track.
class RtcLocalTrack {
public:
    RtcLocalTrack(std::shared_ptr<RtcFactory> factory, std::shared_ptr<MediaTrack> ours);
    ~RtcLocalTrack();

    [[nodiscard]] MediaTrack::Kind kind() const { return m_ours->kind(); }
    [[nodiscard]] const std::shared_ptr<MediaTrack>& ours() const { return m_ours; }
    [[nodiscard]] rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track() const { return m_track; }

private:
    std::shared_ptr<RtcFactory> m_factory;
    std::shared_ptr<MediaTrack> m_ours;
    rtc::scoped_refptr<OwnVideoSource> m_videoSource;
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> m_track;
};

// A peer's video: decoded frames, on libwebrtc's decoder thread, converted to VideoFrames for our
// sinks. detach() (or destruction) ends the frames.
class RemoteVideoTrack final : public VideoTrack, public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    RemoteVideoTrack(std::shared_ptr<RtcFactory> factory, rtc::scoped_refptr<webrtc::VideoTrackInterface> track);
    ~RemoteVideoTrack() override;
    void detach();

    // Decoder thread.
    void OnFrame(const webrtc::VideoFrame& frame) override;

private:
    std::shared_ptr<RtcFactory> m_factory; // keeps libwebrtc's threads up while the track is held
    rtc::scoped_refptr<webrtc::VideoTrackInterface> m_track;
};

// A peer's voice. It plays through the audio device module; the object marks its presence.
class RemoteAudioTrack final : public AudioTrack {
public:
    RemoteAudioTrack(std::shared_ptr<RtcFactory> factory, rtc::scoped_refptr<webrtc::AudioTrackInterface> track)
        : m_factory(std::move(factory)), m_track(std::move(track))
    {
    }

private:
    std::shared_ptr<RtcFactory> m_factory;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> m_track;
};

} // namespace hl::net
