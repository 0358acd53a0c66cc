#pragma once

// Frames with known pixels, and a sink that keeps what it receives.

#include "media/videoframe.h"
#include "media/videotrack.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Readable failure messages for Qt's text types.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace hl::video::test {

// A frame whose every plane holds a pattern given by fn(plane, x, y) (plane 0 Y, 1 U, 2 V).
inline media::VideoFrame patternFrame(int width, int height, qint64 timestampUs,
                               const std::function<uint8_t(int, int, int)>& fn)
{
    auto buffer = std::make_shared<media::I420Buffer>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer->y()[y * buffer->strideY() + x] = fn(0, x, y);
    for (int y = 0; y < buffer->chromaHeight(); ++y)
        for (int x = 0; x < buffer->chromaWidth(); ++x) {
            buffer->u()[y * buffer->strideUV() + x] = fn(1, x, y);
            buffer->v()[y * buffer->strideUV() + x] = fn(2, x, y);
        }
    return media::VideoFrame{buffer, timestampUs};
}

// A pattern different in each plane, for frames of any size.
inline uint8_t smooth(int plane, int x, int y)
{
    return uint8_t((x * (3 + plane) + y * (5 - plane) + 40 * plane) % 256);
}

// Gentle ramps without wrap-around for frames up to 160 x 90, so bilinear sampling can be
// checked against a reference.
inline uint8_t ramp(int plane, int x, int y)
{
    switch (plane) {
    case 0:
        return uint8_t(x + y);
    case 1:
        return uint8_t(2 * x + y);
    default:
        return uint8_t(x + 3 * y);
    }
}

// Pixels of a plane, by plane number.
inline uint8_t pixel(const media::I420Buffer& b, int plane, int x, int y)
{
    if (plane == 0)
        return b.y()[y * b.strideY() + x];
    return (plane == 1 ? b.u() : b.v())[y * b.strideUV() + x];
}

// Bilinear sample of a plane at pixel coordinates (centres on whole numbers), edges clamped.
inline double bilinear(const media::I420Buffer& b, int plane, double x, double y)
{
    const int w = plane == 0 ? b.width() : b.chromaWidth();
    const int h = plane == 0 ? b.height() : b.chromaHeight();
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    const int x1 = std::min(x0 + 1, w - 1);
    const int y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    const double top = pixel(b, plane, x0, y0) * (1 - fx) + pixel(b, plane, x1, y0) * fx;
    const double bottom = pixel(b, plane, x0, y1) * (1 - fx) + pixel(b, plane, x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Keeps every frame it receives.
class CollectingSink : public media::FrameSink {
public:
    void onFrame(const media::VideoFrame& frame) override
    {
        std::lock_guard lock(m_mutex);
        m_frames.push_back(frame);
    }
    [[nodiscard]] std::vector<media::VideoFrame> frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    [[nodiscard]] int count() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_frames.size());
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_frames.clear();
    }
    [[nodiscard]] media::VideoFrame last() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames.empty() ? media::VideoFrame{} : m_frames.back();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<media::VideoFrame> m_frames;
};

} // namespace hl::video::test
