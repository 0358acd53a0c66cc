#pragma once

#include <memory>

namespace hl::media {
class MediaTrack;
}

namespace hl::net {

class AudioBackend;
class RtcLocalTrack;

struct RtcFactoryOptions {
    // Gather only 127.0.0.1 and ::1 candidates: tests and benchmarks stay on this machine.
    bool loopbackOnly = false;
    // Where the peers' voices play. Null: the system's default speaker through Qt Multimedia, or
    // silence without one.
    std::shared_ptr<AudioBackend> audio;
};

// libwebrtc for one process or one test: its three threads (network, worker, signaling), the
// peer connection factory with Opus audio and VP8 video, and our audio device module, which plays
// the peers through an AudioBackend and sends the own audio track the connections send (the
// microphone the player chose; silence without one). It opens no microphone of its own. Shared by
// the meshes that use it (std::shared_ptr); the threads stop when the last holder lets go, which
// must be on the GUI thread.
class RtcFactory : public std::enable_shared_from_this<RtcFactory> {
public:
    using Options = RtcFactoryOptions;

    explicit RtcFactory(Options options);
    ~RtcFactory();
    RtcFactory(const RtcFactory&) = delete;
    RtcFactory& operator=(const RtcFactory&) = delete;

    [[nodiscard]] static std::shared_ptr<RtcFactory> create(Options options = {});

    // GUI thread: our own track in the form peer connections send. A video track gets the content
    // hint "detail", so encoders keep sharpness before motion. While an audio track's form exists,
    // that track is what the audio device module sends (the latest one made, if several).
    [[nodiscard]] std::shared_ptr<RtcLocalTrack> localTrack(std::shared_ptr<media::MediaTrack> track);

    struct Impl; // in rtcinternal.h, for the adapter's own files only
    [[nodiscard]] Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace hl::net
