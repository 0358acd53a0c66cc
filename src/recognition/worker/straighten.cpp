#include "recognition/worker/straighten.h"

#include "video/homography.h"

#include <algorithm>
#include <cmath>

namespace hl::recognition {

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Bilinear sampling of an RGB888 picture at (px, py) with pixel centres at half-integer positions.
// The top-left pixel of the 2 x 2 neighbourhood is clamped to the picture (so outside points take
// the edge pixels) and the weights to 0..1.
class Sampler {
public:
    explicit Sampler(const QImage& rgb)
        : m_image(rgb.format() == QImage::Format_RGB888 ? rgb : rgb.convertToFormat(QImage::Format_RGB888))
    {
    }

    [[nodiscard]] bool isNull() const { return m_image.isNull() || m_image.width() < 1 || m_image.height() < 1; }

    [[nodiscard]] Rgb at(double px, double py) const
    {
        const int w = m_image.width(), h = m_image.height();
        // A degenerate outline can map to no number at all; it then reads the top-left pixel.
        if (!std::isfinite(px))
            px = 0;
        if (!std::isfinite(py))
            py = 0;
        const int ix = int(std::clamp(std::floor(px - 0.5), 0.0, double(std::max(0, w - 2))));
        const int iy = int(std::clamp(std::floor(py - 0.5), 0.0, double(std::max(0, h - 2))));
        const double fx = std::clamp(px - 0.5 - ix, 0.0, 1.0);
        const double fy = std::clamp(py - 0.5 - iy, 0.0, 1.0);
        // Pictures one pixel wide or high have no second column or row to blend in.
        const int ix1 = std::min(ix + 1, w - 1), iy1 = std::min(iy + 1, h - 1);
        const uchar* top = m_image.constScanLine(iy);
        const uchar* bottom = m_image.constScanLine(iy1);
        const double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
        const auto channel = [&](int c) {
            return w00 * top[3 * ix + c] + w10 * top[3 * ix1 + c] + w01 * bottom[3 * ix + c] + w11 * bottom[3 * ix1 + c];
        };
        return {channel(0), channel(1), channel(2)};
    }

private:
    QImage m_image;
};

// The picture point of card coordinates (u, v), with the inset skipped.
QPointF cardPoint(const video::Homography& m, double u, double v)
{
    return m.map(QPointF(kInset + u * (1 - 2 * kInset), kInset + v * (1 - 2 * kInset)));
}

} // namespace

void straightenForEmbedding(const QImage& rgb, const Quad& quadPx, const std::array<double, 4>& crop, QSize input,
                            bool turned, float* chw)
{
    const int ew = input.width(), eh = input.height();
    if (ew <= 0 || eh <= 0)
        return;
    const size_t plane = size_t(ew) * size_t(eh);
    const Sampler sampler(rgb);
    if (sampler.isNull()) {
        std::fill(chw, chw + 3 * plane, 0.0f);
        return;
    }
    const video::Homography m = video::squareToQuad(quadPx);
    const auto [x0, y0, x1, y1] = crop;
    for (int r = 0; r < eh; ++r) {
        double v = y0 + (r + 0.5) / eh * (y1 - y0);
        if (turned)
            v = 1 - v;
        for (int c = 0; c < ew; ++c) {
            double u = x0 + (c + 0.5) / ew * (x1 - x0);
            if (turned)
                u = 1 - u;
            const QPointF p = cardPoint(m, u, v);
            const Rgb colour = sampler.at(p.x(), p.y());
            const size_t i = size_t(r) * size_t(ew) + size_t(c);
            chw[i] = float(colour.r / 255);
            chw[plane + i] = float(colour.g / 255);
            chw[2 * plane + i] = float(colour.b / 255);
        }
    }
}

QImage straightenSample(const QImage& rgb, const Quad& quadPx)
{
    QImage out(kSampleSize, QImage::Format_RGB888);
    out.fill(Qt::black);
    const Sampler sampler(rgb);
    if (sampler.isNull())
        return out;
    const video::Homography m = video::squareToQuad(quadPx);
    const int w = kSampleSize.width(), h = kSampleSize.height();
    const auto byte = [](double value) { return uchar(std::clamp(std::floor(value + 0.5), 0.0, 255.0)); };
    for (int r = 0; r < h; ++r) {
        uchar* row = out.scanLine(r);
        for (int c = 0; c < w; ++c) {
            const QPointF p = cardPoint(m, (c + 0.5) / w, (r + 0.5) / h);
            const Rgb colour = sampler.at(p.x(), p.y());
            row[3 * c] = byte(colour.r);
            row[3 * c + 1] = byte(colour.g);
            row[3 * c + 2] = byte(colour.b);
        }
    }
    return out;
}

} // namespace hl::recognition
