#include "video/straighteningstage.h"

#include "video/homography.h"
#include "video/perspectivewarp.h"

#include <opencv2/core/utility.hpp>

namespace hl::video {

namespace {

// The map from an output plane's pixel (c, r) to the input plane's pixel coordinates, both with
// pixel centres at whole numbers: out pixel -> normalized output -> homography -> input pixel.
Homography pixelMap(const Homography& square, QSize in, QSize out)
{
    const Homography fromOut{{1.0 / out.width(), 0, 0.5 / out.width(), //
                              0, 1.0 / out.height(), 0.5 / out.height(), //
                              0, 0, 1}};
    const Homography toIn{{double(in.width()), 0, -0.5, //
                           0, double(in.height()), -0.5, //
                           0, 0, 1}};
    return toIn.after(square.after(fromOut));
}

QSize chromaSize(QSize luma)
{
    return {(luma.width() + 1) / 2, (luma.height() + 1) / 2};
}

} // namespace

struct StraighteningProcessor::Maps {
    QSize outputSize;
    Homography luma;
    Homography chroma;
};

StraighteningProcessor::StraighteningProcessor(const Quad& quad) : m_quad(quad) { }

StraighteningProcessor::~StraighteningProcessor() = default;

QString StraighteningProcessor::name() const
{
    return QStringLiteral("straightening");
}

media::VideoFrame StraighteningProcessor::process(const media::VideoFrame& input)
{
    const media::I420Buffer& in = *input.buffer;
    const QSize inSize(in.width(), in.height());
    if (!m_maps || inSize != m_inputSize) {
        // The output size follows from the quad and the frame size alone.
        auto maps = std::make_unique<Maps>();
        maps->outputSize = straightenedSize(m_quad, in.width(), in.height());
        const Homography square = squareToQuad(m_quad);
        maps->luma = pixelMap(square, inSize, maps->outputSize);
        maps->chroma = pixelMap(square, chromaSize(inSize), chromaSize(maps->outputSize));
        m_maps = std::move(maps);
        m_inputSize = inSize;
    }
    const QSize outSize = m_maps->outputSize;
    std::shared_ptr<media::I420Buffer> out;
    try {
        out = m_pool.acquire(outSize.width(), outSize.height());
    } catch (const std::bad_alloc&) {
        return {};
    }
    const WarpPlane luma[] = {{in.y(), in.strideY(), out->y(), out->strideY()}};
    // U and V share their positions.
    const WarpPlane chroma[] = {{in.u(), in.strideUV(), out->u(), out->strideUV()},
                                {in.v(), in.strideUV(), out->v(), out->strideUV()}};
    const QSize inChroma = chromaSize(inSize);
    const QSize outChroma = chromaSize(outSize);
    // Large pictures are cut into horizontal stripes on OpenCV's worker threads, so a frame is done
    // sooner; the work stays the same.
    const int stripes = qsizetype(outSize.width()) * outSize.height() >= kStripeMinPixels ? kStripes : 1;
    const auto warpStripes = [&](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s) {
            const int lumaRows = outSize.height() * s / stripes, lumaEnd = outSize.height() * (s + 1) / stripes;
            const int chromaRows = outChroma.height() * s / stripes, chromaEnd = outChroma.height() * (s + 1) / stripes;
            warpPerspective(m_maps->luma, inSize, outSize, luma, WarpPath::Best, lumaRows, lumaEnd);
            warpPerspective(m_maps->chroma, inChroma, outChroma, chroma, WarpPath::Best, chromaRows, chromaEnd);
        }
    };
    if (stripes > 1)
        cv::parallel_for_(cv::Range(0, stripes), warpStripes, stripes);
    else
        warpStripes(cv::Range(0, 1));
    return media::VideoFrame{out, input.timestampUs};
}

std::shared_ptr<media::VideoTrack> straighteningStage(std::shared_ptr<media::VideoTrack> input, const std::optional<Quad>& quad)
{
    if (!input || !quad || !quadFitsForStraightening(*quad))
        return input;
    return FrameStage::start(std::move(input), std::make_unique<StraighteningProcessor>(*quad));
}

} // namespace hl::video
