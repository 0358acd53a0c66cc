#pragma once

#include "media/framepool.h"
#include "video/framestage.h"

#include <memory>

namespace hl::video {

// Turns each frame clockwise by 90, 180 or 270 degrees (libyuv); a quarter turn swaps the sides.
class RotationProcessor final : public FrameProcessor {
public:
    explicit RotationProcessor(int degrees);
    [[nodiscard]] media::VideoFrame process(const media::VideoFrame& input) override;
    [[nodiscard]] QString name() const override;

private:
    int m_degrees;
    media::FramePool m_pool;
};

// The rotation stage: the input itself when there is nothing to turn (0 degrees), else a new
// track of turned frames.
[[nodiscard]] std::shared_ptr<media::VideoTrack> rotationStage(std::shared_ptr<media::VideoTrack> input, int degrees);

// (degrees + 90) mod 360.
[[nodiscard]] constexpr int nextRotation(int degrees)
{
    return (degrees + 90) % 360;
}

} // namespace hl::video
