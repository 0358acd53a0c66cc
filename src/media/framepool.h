#pragma once

#include "media/videoframe.h"

#include <memory>
#include <vector>

namespace hl::media {

// The output surfaces of one producer: a buffer comes back into use once every frame that showed
// it has been dropped, so a steady stream of one size allocates nothing. Every picture a producer
// writes goes into a buffer from its pool, which makes the pool's counts the number of pictures
// written (copies, conversions, transforms) and allocated. Used on one thread.
class FramePool {
public:
    explicit FramePool(int capacity = 4) : m_capacity(capacity) { }

    // A buffer of that size that nobody else holds. Changing the size drops the kept buffers.
    [[nodiscard]] std::shared_ptr<I420Buffer> acquire(int width, int height);

    [[nodiscard]] int allocations() const { return m_allocations; }
    [[nodiscard]] qint64 acquisitions() const { return m_acquisitions; }

private:
    int m_capacity;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::shared_ptr<I420Buffer>> m_buffers;
    int m_allocations = 0;
    qint64 m_acquisitions = 0;
};

} // namespace hl::media
