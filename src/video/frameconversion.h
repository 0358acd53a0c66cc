#pragma once

#include "media/framepool.h"
#include "media/videoframe.h"

#include <QImage>

#include <optional>

class QVideoFrame;

namespace hl::media {
class VideoTrack;
}

namespace hl::video {

// Conversions between Qt's pictures and the I420 frames of the tracks (libyuv). Each runs on the
// calling thread: the media thread for every frame, any thread for a grab.

// A frame of any pixel format Qt Multimedia delivers, as I420 in a buffer of the pool. A null frame
// when it cannot be read.
[[nodiscard]] media::VideoFrame toI420(const QVideoFrame& frame, media::FramePool& pool, qint64 timestampUs);
[[nodiscard]] media::VideoFrame toI420(const QImage& image, media::FramePool& pool, qint64 timestampUs);

// An owned RGB copy (QImage::Format_RGB888) of the frame.
[[nodiscard]] QImage toRgbImage(const media::VideoFrame& frame);

// A copy of the frame in a QVideoFrame (YUV420P), for Qt's video output.
[[nodiscard]] QVideoFrame toQVideoFrame(const media::VideoFrame& frame);

// A still image (RGB) of the track's current frame, owned by the caller; nothing when the track
// has ended or has not delivered a frame yet. Any thread.
[[nodiscard]] std::optional<QImage> grabFrame(const media::VideoTrack& track);

} // namespace hl::video
