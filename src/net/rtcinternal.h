#pragma once

// The libwebrtc side of the adapter, shared by rtcfactory.cpp and peerlink.cpp only. Nothing
// outside src/net includes this file, so libwebrtc's headers stay out of every other target.

#include "media/audiotrack.h"
#include "media/framepool.h"
#include "media/videotrack.h"
#include "net/audiobackend.h"
#include "net/rtcfactory.h"

#include <api/media_stream_interface.h>
#include <api/peer_connection_interface.h>
#include <api/task_queue/task_queue_factory.h>
#include <api/video/video_frame.h>
#include <api/video/video_frame_buffer.h>
#include <media/base/adapted_video_track_source.h>
#include <modules/audio_device/include/audio_device.h>
#include <rtc_base/thread.h>

#include <atomic>
#include <memory>
#include <vector>

namespace hl::net {

// What the audio device module sends: the samples of the own audio track the connections send
// now, read on the module's thread. The module's thread never waits here; the GUI thread, when
// it changes the track, waits the few microseconds a read in progress takes before it lets go of
// the old one.
class CaptureSource {
public:
    // The module's thread: the next samples of the chosen track, silence without one.
    void read(int16_t* samples, int count);

    // GUI thread. The latest track added is the one read; removing it goes back to the one before.
    void add(const std::shared_ptr<media::AudioTrack>& track);
    void remove(const media::AudioTrack* track);

private:
    void publish();

    std::vector<std::shared_ptr<media::AudioTrack>> m_tracks; // GUI thread
    std::atomic<media::AudioTrack*> m_current = nullptr;
    std::atomic<int> m_readers = 0;
};

struct RtcFactory::Impl {
    std::unique_ptr<rtc::Thread> network;
    std::unique_ptr<rtc::Thread> worker;
    std::unique_ptr<rtc::Thread> signaling;
    std::unique_ptr<webrtc::TaskQueueFactory> taskQueues;
    std::shared_ptr<AudioBackend> audio;
    std::shared_ptr<CaptureSource> capture = std::make_shared<CaptureSource>();
    rtc::scoped_refptr<webrtc::AudioDeviceModule> adm;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
    bool loopbackOnly = false;
};

// One of our frames as libwebrtc's buffer: the same pixels, kept alive by the buffer.
[[nodiscard]] rtc::scoped_refptr<webrtc::VideoFrameBuffer> wrapFrame(const media::VideoFrame& frame);

// Feeds libwebrtc from one of our video tracks: registered as the track's sink, it hands every
// frame to the encoders on the producer's thread without copying its pixels. Only a frame the
// adapter wants smaller is scaled, into a buffer of the source's own pool.
class OwnVideoSource : public rtc::AdaptedVideoTrackSource, public media::FrameSink {
public:
    void onFrame(const media::VideoFrame& frame) override;

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return false; }
    absl::optional<bool> needs_denoising() const override { return false; }

private:
    media::FramePool m_scaled; // the producer's thread
};

// An own track in libwebrtc's form. While it exists, its video source is a sink of our video
// track, or our audio track is what the audio device module sends.
class RtcLocalTrack {
public:
    RtcLocalTrack(std::shared_ptr<RtcFactory> factory, std::shared_ptr<media::MediaTrack> ours);
    ~RtcLocalTrack();

    [[nodiscard]] media::TrackKind kind() const { return m_ours->kind(); }
    [[nodiscard]] const std::shared_ptr<media::MediaTrack>& ours() const { return m_ours; }
    [[nodiscard]] rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track() const { return m_track; }

private:
    std::shared_ptr<RtcFactory> m_factory;
    std::shared_ptr<media::MediaTrack> m_ours;
    rtc::scoped_refptr<OwnVideoSource> m_videoSource;
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> m_track;
};

// A peer's video as one of our tracks: decoded frames, on libwebrtc's decoder thread, copied once
// into buffers of the track's pool for our sinks, and only while it has sinks. Stopping the track
// ends the frames.
[[nodiscard]] std::shared_ptr<media::VideoTrack> remoteVideoTrack(std::shared_ptr<RtcFactory> factory,
                                                                  rtc::scoped_refptr<webrtc::VideoTrackInterface> track);

// A peer's voice. It plays through the audio device module; the object marks its presence.
class RemoteAudioTrack final : public media::AudioTrack {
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
