#pragma once

#include "media/framepool.h"
#include "video/framestage.h"
#include "video/quad.h"

#include <QSize>

#include <memory>
#include <optional>

namespace hl::video {

// Shows the quad's region of each frame as a rectangle seen from straight above. Every output
// pixel (column c, row r) of a Wo x Ho output takes the input's colour at the normalized position
// squareToQuad(quad) applied to ((c + 0.5) / Wo, (r + 0.5) / Ho), sampled bilinearly between pixel
// centres with the edges clamped; each plane of the I420 picture is mapped the same way at its
// own resolution, U and V at the same positions (warpPerspective). The maps are kept while the
// frame size stays.
class StraighteningProcessor final : public FrameProcessor {
public:
    // Pictures of at least this many pixels are warped in kStripes stripes at once.
    static constexpr qsizetype kStripeMinPixels = 640 * 360;
    static constexpr int kStripes = 2;

    explicit StraighteningProcessor(const Quad& quad);
    ~StraighteningProcessor() override;
    [[nodiscard]] media::VideoFrame process(const media::VideoFrame& input) override;
    [[nodiscard]] QString name() const override;

private:
    struct Maps;
    Quad m_quad;
    QSize m_inputSize;
    std::unique_ptr<Maps> m_maps;
    media::FramePool m_pool;
};

// The straightening stage: the input itself without a quad or with one that does not fit
// (quadFitsForStraightening), else a new track of straightened frames.
[[nodiscard]] std::shared_ptr<media::VideoTrack> straighteningStage(std::shared_ptr<media::VideoTrack> input,
                                                             const std::optional<Quad>& quad);

} // namespace hl::video
