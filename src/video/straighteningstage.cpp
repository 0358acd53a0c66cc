#include "video/straighteningstage.h"

#include "video/homography.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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

struct PlaneMap {
    cv::Mat xy;      // CV_16SC2: whole pixel positions
    cv::Mat weights; // CV_16UC1: the interpolation table index of each position

    void build(const Homography& square, QSize in, QSize out)
    {
        const Homography h = pixelMap(square, in, out);
        cv::Mat mapX(out.height(), out.width(), CV_32FC1);
        cv::Mat mapY(out.height(), out.width(), CV_32FC1);
        const auto& m = h.m;
        for (int r = 0; r < out.height(); ++r) {
            auto* xs = mapX.ptr<float>(r);
            auto* ys = mapY.ptr<float>(r);
            // Each coordinate's numerator and the denominator are linear along a row.
            const double x0 = m[1] * r + m[2];
            const double y0 = m[4] * r + m[5];
            const double w0 = m[7] * r + m[8];
            for (int c = 0; c < out.width(); ++c) {
                const double w = m[6] * c + w0;
                xs[c] = float((m[0] * c + x0) / w);
                ys[c] = float((m[3] * c + y0) / w);
            }
        }
        cv::convertMaps(mapX, mapY, xy, weights, CV_16SC2);
    }

    void apply(const uint8_t* src, int srcStride, QSize in, uint8_t* dst, int dstStride, QSize out) const
    {
        const cv::Mat source(in.height(), in.width(), CV_8UC1, const_cast<uint8_t*>(src), size_t(srcStride));
        cv::Mat target(out.height(), out.width(), CV_8UC1, dst, size_t(dstStride));
        cv::remap(source, target, xy, weights, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
};

QSize chromaSize(QSize luma)
{
    return {(luma.width() + 1) / 2, (luma.height() + 1) / 2};
}

} // namespace

struct StraighteningProcessor::Maps {
    QSize outputSize;
    PlaneMap luma;
    PlaneMap chroma;
};

StraighteningProcessor::StraighteningProcessor(const Quad& quad) : m_quad(quad) { }

StraighteningProcessor::~StraighteningProcessor() = default;

QString StraighteningProcessor::name() const
{
    return QStringLiteral("straightening");
}

VideoFrame StraighteningProcessor::process(const VideoFrame& input)
{
    const I420Buffer& in = *input.buffer;
    const QSize inSize(in.width(), in.height());
    try {
        if (!m_maps || inSize != m_inputSize) {
            // The output size follows from the quad and the frame size alone.
            auto maps = std::make_unique<Maps>();
            maps->outputSize = straightenedSize(m_quad, in.width(), in.height());
            const Homography square = squareToQuad(m_quad);
            maps->luma.build(square, inSize, maps->outputSize);
            maps->chroma.build(square, chromaSize(inSize), chromaSize(maps->outputSize));
            m_maps = std::move(maps);
            m_inputSize = inSize;
        }
        const QSize outSize = m_maps->outputSize;
        auto out = m_pool.acquire(outSize.width(), outSize.height());
        m_maps->luma.apply(in.y(), in.strideY(), inSize, out->y(), out->strideY(), outSize);
        m_maps->chroma.apply(in.u(), in.strideUV(), chromaSize(inSize), out->u(), out->strideUV(), chromaSize(outSize));
        m_maps->chroma.apply(in.v(), in.strideUV(), chromaSize(inSize), out->v(), out->strideUV(), chromaSize(outSize));
        return VideoFrame{out, input.timestampUs};
    } catch (const cv::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::shared_ptr<VideoTrack> straighteningStage(std::shared_ptr<VideoTrack> input, const std::optional<Quad>& quad)
{
    if (!input || !quad || !quadFitsForStraightening(*quad))
        return input;
    return FrameStage::start(std::move(input), std::make_unique<StraighteningProcessor>(*quad));
}

} // namespace hl::video
