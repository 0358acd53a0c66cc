#pragma once

#include <QThread>

#include <functional>
#include <memory>

class QObject;

namespace hl::video {

// The one thread that does the per-frame work: converting source frames to I420, the stages and
// the hand-over to the sinks. Runs an event loop for the sources' timers. Ends (after the work
// already posted) when destroyed.
class MediaThread {
public:
    MediaThread();
    ~MediaThread();
    MediaThread(const MediaThread&) = delete;
    MediaThread& operator=(const MediaThread&) = delete;

    // Any thread: runs fn on the media thread, in posting order.
    void post(std::function<void()> fn) const;
    // An object living on the media thread, for timers and queued calls.
    [[nodiscard]] QObject* context() const { return m_context; }
    [[nodiscard]] QThread* thread() { return &m_thread; }

private:
    QThread m_thread;
    QObject* m_context = nullptr; // deleted on the media thread when it finishes
};

} // namespace hl::video
