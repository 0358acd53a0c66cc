#pragma once

#include "media/framepool.h"
#include "media/videotrack.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace hl::net {

// A video track that draws its own frames on its own thread: the left half dark, the right half
// bright, and a mid-grey square crossing the picture, so a receiver can tell the picture arrived
// whole and moving. For tests, benchmarks and the headless peer.
class SyntheticVideoTrack final : public media::VideoTrack {
public:
    static constexpr int kDarkLuma = 40;
    static constexpr int kBrightLuma = 200;

    SyntheticVideoTrack(int width, int height, int framesPerSecond);
    ~SyntheticVideoTrack() override;

    // Frames flow from start() until the track is stopped (stop(), which returns after the last one).
    void start();

    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }

    // Paints the frame with the given index, as the thread draws it.
    void draw(media::I420Buffer& buffer, qint64 index) const;

private:
    class Painter;
    void run();

    const int m_width;
    const int m_height;
    const int m_fps;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
    std::thread m_thread;
    media::FramePool m_pool; // the drawing thread
};

} // namespace hl::net
