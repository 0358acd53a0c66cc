/*
 * Produces a moving test picture at a steady rate on a thread of its own. start() launches run(),
 * which draws numbered frames into pooled buffers and delivers them until m_running goes false.
 * The Painter, installed as the track's producer, ends that loop by clearing the flag, waking the
 * wait and joining the thread. The mutex guards the flag and the thread handle; drawing and
 * delivery run outside it.
 */
#include "net/syntheticvideotrack.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace hl::net {

// Stopping the track stops the drawing thread.
class SyntheticVideoTrack::Painter final : public media::TrackProducer {
public:
    explicit Painter(SyntheticVideoTrack& track) : m_track(track) { }
    void stop() override
    {
        // The handle is moved out and joined after the lock is released: run() needs the same
        // mutex to see the flag, so joining under it would deadlock. A second stop finds nothing
        // to join.
        std::thread thread;
        {
            std::lock_guard lock(m_track.m_mutex);
            m_track.m_running = false;
            thread = std::move(m_track.m_thread);
        }
        m_track.m_wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

private:
    SyntheticVideoTrack& m_track;
};

SyntheticVideoTrack::SyntheticVideoTrack(int width, int height, int framesPerSecond)
    : m_width(width), m_height(height), m_fps(std::max(1, framesPerSecond))
{
    setContentHint(QStringLiteral("detail"));
    setSettings({width, height, QString()});
    setProducer(std::make_unique<Painter>(*this));
}

SyntheticVideoTrack::~SyntheticVideoTrack()
{
    stop(); // joins the thread while this object's members still exist
}

void SyntheticVideoTrack::start()
{
    std::lock_guard lock(m_mutex);
    if (m_running || !isLive())
        return;
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void SyntheticVideoTrack::draw(media::I420Buffer& buffer, qint64 index) const
{
    buffer.fill(16, 128, 128);
    uint8_t* y = buffer.y();
    const int half = m_width / 2;
    for (int row = 0; row < m_height; ++row) {
        std::memset(y + qsizetype(row) * m_width, kDarkLuma, size_t(half));
        std::memset(y + qsizetype(row) * m_width + half, kBrightLuma, size_t(m_width - half));
    }
    const int side = std::max(2, m_height / 6);
    const int travel = std::max(1, m_width - side);
    // At 640x360 the square is 60 wide and travel is 580, so frame 145 (145 * 4 = 580) is back at
    // the left edge.
    const int left = int((index * 4) % travel);
    const int top = (m_height - side) / 2;
    for (int row = top; row < top + side; ++row)
        std::memset(y + qsizetype(row) * m_width + left, 128, size_t(side));
}

void SyntheticVideoTrack::run()
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1'000'000 / m_fps);
    // Deadlines count from here, not from the previous frame, so drawing time does not add up to
    // drift.
    const auto begin = Clock::now();
    for (qint64 index = 0;; ++index) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, begin + period * index, [this] { return !m_running; }))
                return;
        }
        const std::shared_ptr<media::I420Buffer> buffer = m_pool.acquire(m_width, m_height);
        draw(*buffer, index);
        deliver(media::VideoFrame{buffer, media::monotonicMicroseconds()});
    }
}

} // namespace hl::net
