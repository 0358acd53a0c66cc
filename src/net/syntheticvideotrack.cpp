#include "net/syntheticvideotrack.h"

#include <chrono>
#include <cstring>

namespace hl::net {

SyntheticVideoTrack::SyntheticVideoTrack(int width, int height, int framesPerSecond)
    : m_width(width), m_height(height), m_fps(std::max(1, framesPerSecond))
{
}

SyntheticVideoTrack::~SyntheticVideoTrack()
{
    stop();
}

void SyntheticVideoTrack::start()
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return;
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void SyntheticVideoTrack::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
}

VideoFrame SyntheticVideoTrack::draw(qint64 index) const
{
    VideoFrame frame = VideoFrame::allocate(m_width, m_height);
    char* y = frame.y.data();
    const int half = m_width / 2;
    for (int row = 0; row < m_height; ++row) {
        std::memset(y + qsizetype(row) * m_width, kDarkLuma, size_t(half));
        std::memset(y + qsizetype(row) * m_width + half, kBrightLuma, size_t(m_width - half));
    }
    const int side = std::max(2, m_height / 6);
    const int travel = std::max(1, m_width - side);
    const int left = int((index * 4) % travel);
    const int top = (m_height - side) / 2;
    for (int row = top; row < top + side; ++row)
        std::memset(y + qsizetype(row) * m_width + left, 128, size_t(side));
    return frame;
}

void SyntheticVideoTrack::run()
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1'000'000 / m_fps);
    const auto begin = Clock::now();
    for (qint64 index = 0;; ++index) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, begin + period * index, [this] { return !m_running; }))
                return;
        }
        VideoFrame frame = draw(index);
        frame.timestampUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
        deliver(frame);
    }
}

} // namespace hl::net
