/*
 * Provides two clocks behind one interface: one runs callbacks from single-shot QTimers on the
 * event loop, the other keeps them in a map and runs them when its time is moved forward. Both
 * count ids up from 1 and drop a timer's entry before its callback runs, so a callback can set new
 * timers, and cancelling its own id does nothing.
 */
#include "core/clock.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace hl {

SystemClock::SystemClock() = default;

SystemClock::~SystemClock() = default; // the lifetime's context owns the timers; deleting it stops them

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

Clock::TimerId SystemClock::callAfter(qint64 ms, std::function<void()> fn)
{
    const TimerId id = m_next++;
    auto* timer = new QTimer(m_lifetime.context());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, m_lifetime.context(), [this, id, timer, fn = std::move(fn)] {
        m_timers.erase(id);
        // Deletion waits for the event loop, so the timer and this lambda with its captured fn
        // outlive the call below.
        timer->deleteLater();
        fn();
    });
    m_timers[id] = timer;
    // QTimer takes an int here, so a negative delay becomes 0 and one above about 24.8 days is cut
    // to that.
    timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    return id;
}

void SystemClock::cancel(TimerId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
}

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

Clock::TimerId ManualClock::callAfter(qint64 ms, std::function<void()> fn)
{
    const TimerId id = m_next++;
    m_timers[id] = {m_now + std::max<qint64>(0, ms), std::move(fn)};
    return id;
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(0, ms);
    for (;;) {
        // Earliest due timer; ties run in the order they were set.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_timers.end())
            break;
        // Time stops at each due moment, so a callback sees its own due time and new timers count
        // from there. In advance(100) from 0, a timer due at 30 that sets another 50 ms ahead gets
        // that one run at 80, within the same call.
        m_now = next->second.due;
        auto fn = std::move(next->second.fn);
        m_timers.erase(next);
        fn();
    }
    m_now = target;
}

} // namespace hl
