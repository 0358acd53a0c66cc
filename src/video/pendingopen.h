#pragma once

#include "video/mediabackend.h"

#include <memory>
#include <utility>

namespace hl::video {

// An open that has not had its outcome yet: whom to tell, and the new track (with a camera's
// controls), which nobody else holds until then. Reports once; later outcomes are ignored.
class PendingOpen {
public:
    PendingOpen() = default;
    PendingOpen(MediaBackend::VideoDone done, std::shared_ptr<media::VideoTrack> track,
                std::shared_ptr<CameraControls> controls = {})
        : m_done(std::move(done)), m_track(std::move(track)), m_controls(std::move(controls))
    {
    }

    [[nodiscard]] bool waiting() const { return bool(m_done); }

    // Hands the track over.
    void succeed()
    {
        if (auto done = std::exchange(m_done, nullptr))
            done({std::exchange(m_track, nullptr), std::nullopt, std::exchange(m_controls, nullptr)});
    }

    // Stops the track and reports the failure.
    void fail(const MediaError& error)
    {
        auto done = std::exchange(m_done, nullptr);
        if (!done)
            return;
        std::exchange(m_track, nullptr)->stop();
        done({nullptr, error});
    }

private:
    MediaBackend::VideoDone m_done;
    std::shared_ptr<media::VideoTrack> m_track;
    std::shared_ptr<CameraControls> m_controls;
};

} // namespace hl::video
