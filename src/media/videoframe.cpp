/*
 * Sizes and paints the single allocation that holds a picture's three planes, and reads the steady
 * clock for frame times.
 */
#include "media/videoframe.h"

#include <chrono>
#include <cstring>

namespace hl::media {

// Chroma sizes round up, so 5x3 takes 15 + 2 * (3 * 2) = 27 bytes plus the padding. Widening to
// qsizetype comes before multiplying, so large sizes do not overflow int.
I420Buffer::I420Buffer(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_data(size_t(qsizetype(width) * height + 2 * qsizetype((width + 1) / 2) * ((height + 1) / 2)) + kTailPadding)
{
}

void I420Buffer::fill(uint8_t yValue, uint8_t uValue, uint8_t vValue)
{
    std::memset(y(), yValue, size_t(planeSizeY()));
    std::memset(u(), uValue, size_t(planeSizeUV()));
    std::memset(v(), vValue, size_t(planeSizeUV()));
}

qint64 monotonicMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace hl::media
