#pragma once

#include "net/videotrack.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace hl::net {

// A video track that draws its own frames on its own thread: the left half dark, the right half
// bright, and a mid-grey square crossing the picture, so a receiver can tell the picture arrived
// whole and moving. For tests, benchmarks and the headless peer.
class SyntheticVideoTrack : public VideoTrack {
public:
    static constexpr int kDarkLuma = 40;
    static constexpr int kBrightLuma = 200;

    SyntheticVideoTrack(int width, int height, int framesPerSecond);
    ~SyntheticVideoTrack() override;

    // Any thread. Frames flow between start() and stop(); stop() returns after the last one.
    void start();
    void stop();

    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }

    // The frame with the given index, as the thread would draw it.
    [[nodiscard]] VideoFrame draw(qint64 index) const;

private:
    void run();

    const int m_width;
    const int m_height;
    const int m_fps;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
    std::thread m_thread;
};

} // namespace hl::net
