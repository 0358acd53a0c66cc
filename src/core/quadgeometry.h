#pragma once

#include <QPointF>

#include <array>

namespace hl {

// Even-odd crossing test of a point against four corners taken in order.
[[nodiscard]] inline bool quadContainsPoint(const std::array<QPointF, 4>& quad, QPointF point)
{
    bool inside = false;
    for (std::size_t i = 0, j = 3; i < 4; j = i++) {
        const QPointF& a = quad[i];
        const QPointF& b = quad[j];
        if ((a.y() > point.y()) != (b.y() > point.y())
            && point.x() < (b.x() - a.x()) * (point.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

} // namespace hl
