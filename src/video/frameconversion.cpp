/*
 * Converts pictures between Qt's types and I420 through libyuv. An incoming QVideoFrame in a
 * directly supported format is mapped and converted into a pooled buffer; other formats become a
 * QImage first and take the second toI420() overload. In the other direction a track's frame is
 * copied into an RGB image or a planar QVideoFrame, and grabFrame() builds on the RGB path. Input
 * that is null or cannot be read gives a null result, not an error.
 */
#include "video/frameconversion.h"

#include "media/videotrack.h"

#include <QVideoFrame>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

namespace hl::video {

namespace {

// libyuv names packed RGB formats by the order of a little-endian word: its "ARGB" is B, G, R, A
// in memory, "ABGR" is R, G, B, A, "BGRA" is A, R, G, B and "RGBA" is A, B, G, R.
using PackedToI420 = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);

// Serves two purposes: convertMapped() calls the function returned, and toI420() takes a non-null
// result as proof that the format needs no detour through QImage. A case added here therefore
// switches that format to the direct path. I420 has no alpha, so premultiplied, plain and padded
// variants of one byte order share a converter.
PackedToI420 packedConverter(QVideoFrameFormat::PixelFormat format)
{
    switch (format) {
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
        return libyuv::ARGBToI420;
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        return libyuv::ABGRToI420;
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
        return libyuv::BGRAToI420;
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
        return libyuv::RGBAToI420;
    // These formats interleave luma and chroma in a single plane, so their converters have the
    // same signature as the RGB ones.
    case QVideoFrameFormat::Format_YUYV:
        return libyuv::YUY2ToI420;
    case QVideoFrameFormat::Format_UYVY:
        return libyuv::UYVYToI420;
    default:
        return nullptr;
    }
}

// The frame must already be mapped, and the buffer must have the frame's size. Returns libyuv's
// result, where 0 is success, or -1 for a format without a converter.
int convertMapped(const QVideoFrame& f, media::I420Buffer& out)
{
    const int w = f.width();
    const int h = f.height();
    uint8_t* y = out.y();
    uint8_t* u = out.u();
    uint8_t* v = out.v();
    const int sy = out.strideY();
    const int suv = out.strideUV();
    switch (f.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
        return libyuv::I420Copy(f.bits(0), f.bytesPerLine(0), f.bits(1), f.bytesPerLine(1), f.bits(2),
                                f.bytesPerLine(2), y, sy, u, suv, v, suv, w, h);
    case QVideoFrameFormat::Format_YV12:
        // YV12 stores the V plane before the U plane, so planes 2 and 1 are passed in swapped
        // order; otherwise the two colour channels would be exchanged.
        return libyuv::I420Copy(f.bits(0), f.bytesPerLine(0), f.bits(2), f.bytesPerLine(2), f.bits(1),
                                f.bytesPerLine(1), y, sy, u, suv, v, suv, w, h);
    case QVideoFrameFormat::Format_NV12:
        // NV12 has one chroma plane with U and V alternating, and NV21 the same with V first,
        // hence two source planes instead of three.
        return libyuv::NV12ToI420(f.bits(0), f.bytesPerLine(0), f.bits(1), f.bytesPerLine(1), y, sy, u, suv, v,
                                  suv, w, h);
    case QVideoFrameFormat::Format_NV21:
        return libyuv::NV21ToI420(f.bits(0), f.bytesPerLine(0), f.bits(1), f.bytesPerLine(1), y, sy, u, suv, v,
                                  suv, w, h);
    default:
        if (PackedToI420 convert = packedConverter(f.pixelFormat()))
            return convert(f.bits(0), f.bytesPerLine(0), y, sy, u, suv, v, suv, w, h);
        return -1;
    }
}

} // namespace

media::VideoFrame toI420(const QVideoFrame& source, media::FramePool& pool, qint64 timestampUs)
{
    if (!source.isValid() || source.width() <= 0 || source.height() <= 0)
        return {};
    // map() is not const, so it needs a copy of the handle; the copy shares the picture data with
    // the source.
    QVideoFrame frame(source);
    // Keep this in step with the cases of convertMapped(): a planar format missing here takes the
    // slower QImage path, and one listed here without a case there ends as a null frame.
    const bool direct = frame.pixelFormat() == QVideoFrameFormat::Format_YUV420P
        || frame.pixelFormat() == QVideoFrameFormat::Format_YV12 || frame.pixelFormat() == QVideoFrameFormat::Format_NV12
        || frame.pixelFormat() == QVideoFrameFormat::Format_NV21 || packedConverter(frame.pixelFormat());
    if (!direct) // JPEG and the rarer formats: let Qt unpack them first
        return toI420(frame.toImage(), pool, timestampUs);
    if (!frame.map(QVideoFrame::ReadOnly))
        return {};
    auto out = pool.acquire(frame.width(), frame.height());
    const int result = convertMapped(frame, *out);
    // Unmapped before the result is checked, so a failed conversion does not leave the frame
    // mapped.
    frame.unmap();
    if (result != 0)
        return {};
    return media::VideoFrame{out, timestampUs};
}

media::VideoFrame toI420(const QImage& source, media::FramePool& pool, qint64 timestampUs)
{
    if (source.isNull())
        return {};
    // Both 32-bit formats have the same memory layout and are read in place; any other format
    // costs an extra converted copy.
    const QImage image = (source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32)
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    auto out = pool.acquire(image.width(), image.height());
    // QImage's 32-bit formats are B, G, R, A in memory on little-endian machines.
    const int result = libyuv::ARGBToI420(image.constBits(), int(image.bytesPerLine()), out->y(), out->strideY(),
                                          out->u(), out->strideUV(), out->v(), out->strideUV(), image.width(),
                                          image.height());
    if (result != 0)
        return {};
    return media::VideoFrame{out, timestampUs};
}

QImage toRgbImage(const media::VideoFrame& frame)
{
    if (frame.isNull())
        return {};
    const media::I420Buffer& b = *frame.buffer;
    QImage image(b.width(), b.height(), QImage::Format_RGB888);
    // QImage comes out null when its memory cannot be allocated, and there is then nothing to
    // write into.
    if (image.isNull())
        return {};
    // libyuv's "RAW" is R, G, B in memory, which is QImage's RGB888.
    libyuv::I420ToRAW(b.y(), b.strideY(), b.u(), b.strideUV(), b.v(), b.strideUV(), image.bits(),
                      int(image.bytesPerLine()), b.width(), b.height());
    return image;
}

QVideoFrame toQVideoFrame(const media::VideoFrame& frame)
{
    if (frame.isNull())
        return {};
    const media::I420Buffer& b = *frame.buffer;
    QVideoFrame out(QVideoFrameFormat(QSize(b.width(), b.height()), QVideoFrameFormat::Format_YUV420P));
    if (!out.map(QVideoFrame::WriteOnly))
        return {};
    // Each plane is copied with the strides of both sides, since Qt's rows may be padded
    // differently from the buffer's.
    libyuv::I420Copy(b.y(), b.strideY(), b.u(), b.strideUV(), b.v(), b.strideUV(), out.bits(0), out.bytesPerLine(0),
                     out.bits(1), out.bytesPerLine(1), out.bits(2), out.bytesPerLine(2), b.width(), b.height());
    // Ends write access, so that whoever receives the frame can map it for reading.
    out.unmap();
    return out;
}

std::optional<QImage> grabFrame(const media::VideoTrack& track)
{
    // Fetched once, so the check and the conversion use the same frame even if the track receives
    // a newer one meanwhile.
    const media::VideoFrame frame = track.currentFrame();
    if (frame.isNull())
        return std::nullopt;
    QImage image = toRgbImage(frame);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace hl::video
