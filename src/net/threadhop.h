#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace hl::net {

// Carries work from libwebrtc's threads to the thread that created the hop, and drops it once the
// owner has closed the hop. Shared (std::shared_ptr) by every observer of one owner, so an observer
// that outlives its owner only ever posts into a closed hop.
class ThreadHop : public std::enable_shared_from_this<ThreadHop> {
public:
    // Owner thread.
    [[nodiscard]] static std::shared_ptr<ThreadHop> create();
    ~ThreadHop();

    // Any thread: runs fn later on the owner thread, unless the hop is closed by then.
    void post(std::function<void()> fn);
    // Owner thread: no posted function runs after this returns.
    void close();

private:
    ThreadHop();

    std::mutex m_mutex;
    QObject* m_target; // lives on the owner thread; deleted by close()
    std::atomic<bool> m_closed = false;
};

} // namespace hl::net
