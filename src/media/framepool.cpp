#include "media/framepool.h"

#include <atomic>

namespace hl::media {

std::shared_ptr<I420Buffer> FramePool::acquire(int width, int height)
{
    ++m_acquisitions;
    if (width != m_width || height != m_height) {
        m_buffers.clear();
        m_width = width;
        m_height = height;
    }
    // The pool's own reference is the only one left: no frame shows this buffer any more. The
    // fence orders the readers' last reads (before they let go) before the writes to come.
    for (const auto& buffer : m_buffers)
        if (buffer.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return buffer;
        }
    auto buffer = std::make_shared<I420Buffer>(width, height);
    ++m_allocations;
    if (int(m_buffers.size()) < m_capacity)
        m_buffers.push_back(buffer);
    return buffer;
}

} // namespace hl::media
