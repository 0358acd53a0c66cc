/*
 * Maps points through 3 x 3 projective matrices, multiplies such matrices and builds the one that
 * carries the unit square onto a quad. squareToQuad solves for the last row first, since the other
 * two rows depend on it. The results are plain values with no shared state.
 */
#include "video/homography.h"

namespace hl::video {

QPointF Homography::map(QPointF uv) const
{
    const double u = uv.x();
    const double v = uv.y();
    const double w = m[6] * u + m[7] * v + m[8];
    return {(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w};
}

Homography Homography::after(const Homography& other) const
{
    Homography product;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += m[r * 3 + k] * other.m[k * 3 + c];
            product.m[r * 3 + c] = sum;
        }
    return product;
}

Homography squareToQuad(const Quad& quad)
{
    const double x0 = quad[0].x(), y0 = quad[0].y();
    const double x1 = quad[1].x(), y1 = quad[1].y();
    const double x2 = quad[2].x(), y2 = quad[2].y();
    const double x3 = quad[3].x(), y3 = quad[3].y();
    const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
    const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
    double g = 0;
    double h = 0;
    // Both sums are zero for a parallelogram: corners x 0, 2, 3, 1 give 0 - 2 + 3 - 1 = 0. g and h
    // then stay 0 and the division by det is not needed.
    if (dx3 != 0 || dy3 != 0) {
        const double det = dx1 * dy2 - dx2 * dy1;
        g = (dx3 * dy2 - dx2 * dy3) / det;
        h = (dx1 * dy3 - dx3 * dy1) / det;
    }
    // At (1, 0) the first row gives (x1 + g * x1) / (g + 1) = x1; h does the same for (0, 1).
    return Homography{{x1 - x0 + g * x1, x3 - x0 + h * x3, x0, //
                       y1 - y0 + g * y1, y3 - y0 + h * y3, y0, //
                       g, h, 1}};
}

} // namespace hl::video
