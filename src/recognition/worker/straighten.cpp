#include "recognition/worker/straighten.h"

#include "recognition/worker/bilinearsampler.h"
#include "video/homography.h"

#include <algorithm>
#include <cmath>

namespace hl::recognition {

namespace {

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
