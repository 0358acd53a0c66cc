#pragma once

#include "video/quad.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <deque>
#include <utility>
#include <variant>

// Finding a card's outline without a model: bright regions apart from a darker table, the region
// nearest a click, the smallest rectangle round it; touching cards are split by eroding step by
// step. Also the outline guessed from the sizes of recently found cards.
namespace hl::recognition {

using video::Quad;

// The outline of the card at point in picture (longer side 640 pixels; any RGB format, alpha is
// ignored), in that picture's pixels and in corner order, or the text saying why there is none:
// nothing bright near the point, a region too small, no outline, or a region that does not look
// like one card. Lengths are set for a 640 pixel picture and scale with other sizes.
[[nodiscard]] std::variant<Quad, QString> findCardOutline(const QImage& picture, QPointF point);

// The sizes of the last kKept outlines found, for guessing an outline where none is found.
class RecentSizes {
public:
    static constexpr int kKept = 15;

    void add(double width, double height);
    [[nodiscard]] bool empty() const { return m_sizes.empty(); }
    // The rectangle of the median width and median height (each on its own, the upper median for
    // an even count) centred on point, corners top-left, top-right, bottom-right, bottom-left.
    // Needs at least one size.
    [[nodiscard]] Quad guessAround(QPointF point) const;

private:
    std::deque<std::pair<double, double>> m_sizes;
};

} // namespace hl::recognition
