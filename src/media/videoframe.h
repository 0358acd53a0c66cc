#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

namespace hl::media {

// The pixels of one I420 picture: a full-size Y plane, then quarter-size U and V planes, rows
// packed without padding (strides width and (width + 1) / 2), and kTailPadding spare bytes after
// the last plane for vector loads that reach a little past a plane's end. Written once by its
// producer, then only read, from any thread.
class I420Buffer {
public:
    static constexpr int kTailPadding = 32;

    I420Buffer(int width, int height);

    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }
    [[nodiscard]] int chromaWidth() const { return (m_width + 1) / 2; }
    [[nodiscard]] int chromaHeight() const { return (m_height + 1) / 2; }
    [[nodiscard]] int strideY() const { return m_width; }
    [[nodiscard]] int strideUV() const { return chromaWidth(); }

    [[nodiscard]] uint8_t* y() { return m_data.data(); }
    [[nodiscard]] uint8_t* u() { return y() + planeSizeY(); }
    [[nodiscard]] uint8_t* v() { return u() + planeSizeUV(); }
    [[nodiscard]] const uint8_t* y() const { return m_data.data(); }
    [[nodiscard]] const uint8_t* u() const { return y() + planeSizeY(); }
    [[nodiscard]] const uint8_t* v() const { return u() + planeSizeUV(); }

    [[nodiscard]] qsizetype planeSizeY() const { return qsizetype(m_width) * m_height; }
    [[nodiscard]] qsizetype planeSizeUV() const { return qsizetype(chromaWidth()) * chromaHeight(); }

    // Paints the whole picture one colour, given in Y, U and V.
    void fill(uint8_t y, uint8_t u, uint8_t v);

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_data;
};

// One frame of a video track: shared, unchanging pixels and the capture time. Copies are cheap
// and may cross threads; whoever holds a frame keeps its buffer from being written again.
struct VideoFrame {
    std::shared_ptr<const I420Buffer> buffer;
    qint64 timestampUs = 0; // monotonic capture time of the source frame

    [[nodiscard]] bool isNull() const { return !buffer; }
    [[nodiscard]] int width() const { return buffer ? buffer->width() : 0; }
    [[nodiscard]] int height() const { return buffer ? buffer->height() : 0; }
};

// Microseconds of the monotonic clock frames are stamped with.
[[nodiscard]] qint64 monotonicMicroseconds();

} // namespace hl::media
