/*
 * Geometry for a four-cornered region whose corners are fractions of the frame, from 0 to 1, with
 * y pointing down. The corners run clockwise from the top left, and the turning, fit and size
 * calculations all count on that order. Pixels appear only in straightenedSize; everything else is
 * independent of the frame's size.
 */
#include "video/quad.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace hl::video {

namespace {

double round4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

int wrapDegrees(int degrees)
{
    // The remainder of a negative number is negative in C++, hence the second step: -90 becomes
    // 270, and 450 becomes 90.
    return ((degrees % 360) + 360) % 360;
}

// Positive when the path a, b, c turns clockwise on screen, zero when the three points lie on one
// line.
double cross(QPointF a, QPointF b, QPointF c)
{
    return (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

double storedCoordinate(const QJsonValue& v)
{
    // A missing or unusable coordinate falls back to the middle; a finite one outside the frame is
    // pulled to its edge, so 1.3 becomes 1.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return 0.5;
    return std::clamp(v.toDouble(), 0.0, 1.0);
}

} // namespace

QPointF rotatePoint(QPointF point, int degrees)
{
    const double x = point.x();
    const double y = point.y();
    switch (wrapDegrees(degrees)) {
    case 90:
        // A clockwise quarter turn: (0.2, 0.1) near the top left lands at (0.9, 0.2) near the top
        // right.
        return {round4(1 - y), round4(x)};
    case 180:
        return {round4(1 - x), round4(1 - y)};
    case 270:
        return {round4(y), round4(1 - x)};
    default:
        return point;
    }
}

Quad rotateQuad(const Quad& quad, int degrees)
{
    const int d = wrapDegrees(degrees);
    const int k = d / 90;
    Quad turned;
    for (int i = 0; i < 4; ++i)
        turned[i] = rotatePoint(quad[i], d);
    // The corner that was at position 4 - k is the new top-left one.
    Quad result;
    // Turning the points alone would leave the list starting at the wrong corner. At 90 degrees k
    // is 1, so the list starts with position 3: the bottom-left corner (0, 1) has moved to (0, 0).
    for (int i = 0; i < 4; ++i)
        result[i] = turned[(4 - k + i) % 4];
    return result;
}

// The shoelace formula: the whole frame listed clockwise gives 1, and the same corners listed the
// other way round give -1.
double signedArea(const Quad& quad)
{
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF& a = quad[i];
        const QPointF& b = quad[(i + 1) % 4];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

bool quadFitsForStraightening(const Quad& quad)
{
    if (!(signedArea(quad) >= kMinStraighteningArea))
        return false;
    // Each corner must turn clockwise, which rules out dents, crossed edges and three corners in a
    // line. The negated comparisons also refuse NaN.
    for (int i = 0; i < 4; ++i)
        if (!(cross(quad[i], quad[(i + 1) % 4], quad[(i + 2) % 4]) > 0))
            return false;
    return true;
}

QSize straightenedSize(const Quad& quad, int frameWidth, int frameHeight)
{
    Quad px;
    for (int i = 0; i < 4; ++i)
        px[i] = QPointF(quad[i].x() * frameWidth, quad[i].y() * frameHeight);
    // Opposite edges differ in length under perspective, so their mean stands for the side. In a
    // 1920 x 1080 frame, means of 960 and 270 allow factors 2 and 4; the smaller gives 1920 x 540.
    const double a = (distance(px[0], px[1]) + distance(px[3], px[2])) / 2;
    const double b = (distance(px[0], px[3]) + distance(px[1], px[2])) / 2;
    if (!(a > 0) || !(b > 0))
        return {2, 2}; // a collapsed quad; never one that fits
    const double s = std::min(frameWidth / a, frameHeight / b);
    // Rounds to an even number of at least 2, so 541 becomes 542.
    auto side = [s](double length) { return std::max(2, int(std::round(length * s / 2)) * 2); };
    return {side(a), side(b)};
}

std::optional<Quad> quadFromJson(const QJsonValue& value)
{
    if (!value.isArray() || value.toArray().size() != 4)
        return std::nullopt;
    const QJsonArray list = value.toArray();
    Quad quad;
    for (int i = 0; i < 4; ++i) {
        // An entry that is not an object becomes an empty one and yields the centre (0.5, 0.5);
        // only a wrong type or count of the whole list is refused.
        const QJsonObject corner = list[i].toObject();
        quad[i] = QPointF(storedCoordinate(corner.value(QStringLiteral("x"))),
                          storedCoordinate(corner.value(QStringLiteral("y"))));
    }
    return quad;
}

QJsonValue quadToJson(const Quad& quad)
{
    QJsonArray list;
    for (const QPointF& p : quad)
        list.append(QJsonObject{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}});
    return list;
}

} // namespace hl::video
