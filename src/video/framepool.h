#pragma once

#include "video/videoframe.h"

#include <memory>
#include <vector>

namespace hl::video {

// The output surfaces of one producer: a buffer comes back into use once every frame that showed
// it has been dropped, so a steady stream of one size allocates nothing. Used on one thread.
class FramePool {
public:
    explicit FramePool(int capacity = 4) : m_capacity(capacity) { }

    // A buffer of that size that nobody else holds. Changing the size drops the kept buffers.
    [[nodiscard]] std::shared_ptr<I420Buffer> acquire(int width, int height);

    [[nodiscard]] int allocations() const { return m_allocations; }

private:
    int m_capacity;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::shared_ptr<I420Buffer>> m_buffers;
    int m_allocations = 0;
};

} // namespace hl::video
