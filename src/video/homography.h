#pragma once

#include "video/quad.h"

#include <QPointF>

#include <array>

namespace hl::video {

// A 3 x 3 projective map, rows first: (u, v) goes to ((m0 u + m1 v + m2) / w, (m3 u + m4 v + m5) / w)
// with w = m6 u + m7 v + m8.
struct Homography {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    [[nodiscard]] QPointF map(QPointF uv) const;
    // The product this * other: first other, then this.
    [[nodiscard]] Homography after(const Homography& other) const;
};

// The map that takes the unit square's (0, 0), (1, 0), (1, 1), (0, 1) to the quad's four corners
// in order. Affine (last row 0, 0, 1) when the quad is a parallelogram. Defined for quads whose
// third corner is not degenerate, which every quad that fits for straightening satisfies.
[[nodiscard]] Homography squareToQuad(const Quad& quad);

} // namespace hl::video
