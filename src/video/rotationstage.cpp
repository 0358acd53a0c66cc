/*
 * Turns a track's frames by quarter turns through libyuv. rotationStage() decides whether a stage
 * is needed and hands a RotationProcessor to FrameStage; its process() writes each turned frame
 * into a pooled buffer and keeps the timestamp.
 */
#include "video/rotationstage.h"

#include <libyuv/rotate.h>

namespace hl::video {

namespace {

int wrapDegrees(int degrees)
{
    // C++ remainders keep the sign, so -90 % 360 is -90; adding 360 and wrapping again gives 270.
    return ((degrees % 360) + 360) % 360;
}

libyuv::RotationMode rotationMode(int degrees)
{
    switch (degrees) {
    case 90:
        return libyuv::kRotate90;
    case 180:
        return libyuv::kRotate180;
    case 270:
        return libyuv::kRotate270;
    default:
        return libyuv::kRotate0;
    }
}

} // namespace

RotationProcessor::RotationProcessor(int degrees) : m_degrees(wrapDegrees(degrees)) { }

QString RotationProcessor::name() const
{
    return QStringLiteral("rotation");
}

media::VideoFrame RotationProcessor::process(const media::VideoFrame& input)
{
    const media::I420Buffer& in = *input.buffer;
    const bool swap = m_degrees == 90 || m_degrees == 270;
    auto out = m_pool.acquire(swap ? in.height() : in.width(), swap ? in.width() : in.height());
    const int result = libyuv::I420Rotate(in.y(), in.strideY(), in.u(), in.strideUV(), in.v(), in.strideUV(), //
                                          out->y(), out->strideY(), out->u(), out->strideUV(), out->v(),
                                          out->strideUV(), in.width(), in.height(), rotationMode(m_degrees));
    // A nonzero result from libyuv yields an empty frame instead of an unfinished picture.
    if (result != 0)
        return {};
    return media::VideoFrame{out, input.timestampUs};
}

std::shared_ptr<media::VideoTrack> rotationStage(std::shared_ptr<media::VideoTrack> input, int degrees)
{
    // An angle such as 45 also returns the input unturned, since libyuv turns only by quarter
    // turns.
    if (!input || wrapDegrees(degrees) % 90 != 0 || wrapDegrees(degrees) == 0)
        return input;
    return FrameStage::start(std::move(input), std::make_unique<RotationProcessor>(degrees));
}

} // namespace hl::video
