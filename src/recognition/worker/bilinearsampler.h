#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>

namespace hl::recognition {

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

} // namespace hl::recognition
