/*
 * Gathers presenters by key while a single clock timer is pending and runs them together in one
 * flush; the destructor cancels that timer because its callback captures this object.
 */
#include "video/framecoalescer.h"

#include "core/clock.h"

#include <algorithm>

namespace hl::video {

FrameCoalescer::FrameCoalescer(Clock& clock, qint64 intervalMs) : m_clock(clock), m_intervalMs(intervalMs) { }

FrameCoalescer::~FrameCoalescer()
{
    m_clock.cancel(m_timer);
}

void FrameCoalescer::request(const void* key, std::function<void()> present)
{
    const bool known = std::any_of(m_waiting.begin(), m_waiting.end(), [key](const Waiting& w) { return w.key == key; });
    if (!known)
        m_waiting.push_back({key, std::move(present)});
    if (m_timer)
        return;
    // The first frame after a quiet spell goes out at once; later ones wait for the interval.
    const qint64 now = m_clock.nowMs();
    // With an interval of 33 ms, a request 10 ms after the last flush waits 23 ms, and one 50 ms
    // after it waits 0.
    const qint64 wait = m_lastFlushMs < 0 ? 0 : std::max<qint64>(0, m_lastFlushMs + m_intervalMs - now);
    m_timer = m_clock.callAfter(wait, [this] { flush(); });
}

void FrameCoalescer::cancel(const void* key)
{
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [key](const Waiting& w) { return w.key == key; }),
                    m_waiting.end());
}

void FrameCoalescer::flush()
{
    m_timer = 0;
    m_lastFlushMs = m_clock.nowMs();
    ++m_batches;
    // The list is emptied before the calls, so a present() that requests again joins the next
    // batch instead of changing the list being walked.
    const auto waiting = std::exchange(m_waiting, {});
    for (const Waiting& w : waiting)
        w.present();
}

} // namespace hl::video
