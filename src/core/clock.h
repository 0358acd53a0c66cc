#pragma once

#include "core/lifetime.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

class QObject;
class QTimer;

namespace hl {

// Time and one-shot timers for services, so tests can move time by hand. Every call and every
// callback runs on the owning thread.
class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
    // Runs fn once, ms milliseconds from now. The id cancels it; ids are never 0.
    virtual TimerId callAfter(qint64 ms, std::function<void()> fn) = 0;
    // Cancelling an id that already ran or was cancelled does nothing.
    virtual void cancel(TimerId id) = 0;
};

// Wall clock and QTimers on the calling thread's event loop.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    [[nodiscard]] qint64 nowMs() const override;
    TimerId callAfter(qint64 ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // One shared instance for the GUI thread.
    static SystemClock& instance();

private:
    std::map<TimerId, QTimer*> m_timers;
    TimerId m_next = 1;
    Lifetime m_lifetime;
};

// A clock that moves only when told; due timers run inside advance(), in due-time order.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000) : m_now(startMs) { }
    [[nodiscard]] qint64 nowMs() const override { return m_now; }
    TimerId callAfter(qint64 ms, std::function<void()> fn) override;
    void cancel(TimerId id) override { m_timers.erase(id); }

    void advance(qint64 ms);
    void set(qint64 nowMs) { advance(nowMs - m_now); }
    [[nodiscard]] int pendingTimers() const { return int(m_timers.size()); }

private:
    struct Pending {
        qint64 due;
        std::function<void()> fn;
    };
    qint64 m_now;
    std::map<TimerId, Pending> m_timers;
    TimerId m_next = 1;
};

} // namespace hl
