#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

namespace hl {
class Clock;
}

namespace hl::video {

// Hands new frames to the screen in batches: every picture with a new frame waiting is shown in
// the same turn, at most once per interval, so several moving pictures cost one window redraw per
// interval instead of one per frame each. GUI thread.
class FrameCoalescer {
public:
    static constexpr qint64 kIntervalMs = 33; // about 30 redraws a second at most

    explicit FrameCoalescer(Clock& clock, qint64 intervalMs = kIntervalMs);
    ~FrameCoalescer();
    FrameCoalescer(const FrameCoalescer&) = delete;
    FrameCoalescer& operator=(const FrameCoalescer&) = delete;

    // The presenter with this key has a frame waiting; present() runs at the next batch. Asking
    // again before then changes nothing.
    void request(const void* key, std::function<void()> present);
    // Forgets a presenter that goes away.
    void cancel(const void* key);

    [[nodiscard]] int batches() const { return m_batches; }

private:
    void flush();

    struct Waiting {
        const void* key;
        std::function<void()> present;
    };
    Clock& m_clock;
    const qint64 m_intervalMs;
    std::vector<Waiting> m_waiting;
    quint64 m_timer = 0;
    qint64 m_lastFlushMs = -1;
    int m_batches = 0;
};

} // namespace hl::video
