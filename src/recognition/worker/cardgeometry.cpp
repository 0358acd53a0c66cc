/*
 * Holds the geometry between a camera picture and the card detector. letterboxFor and
 * fillLetterboxed scale a picture into the detector's input, and decodeDetections uses the same
 * Letterbox to bring its boxes back to picture pixels, so both directions must share one box.
 * refineOutline then fits a rough outline to the picture itself: it searches an edge near each
 * side, intersects neighbouring edges into corners and gives up when the result strays too far
 * from the rough shape.
 */
#include "recognition/worker/cardgeometry.h"

#include "core/quadgeometry.h"
#include "recognition/worker/bilinearsampler.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace hl::recognition {

namespace {

// Half-way values go up, as the letterbox arithmetic expects (its offsets subtract 0.1 first so
// an exact half ends below it).
int roundHalfUp(double x)
{
    return int(std::floor(x + 0.5));
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

Quad orderCorners(const Quad& corners)
{
    // Sorts the corners by angle round their mean, which is clockwise on screen as y points down,
    // and starts at the smallest x + y. If the first side is then the longer one, the start moves
    // on by one corner, so the first side is a short one. A 10 x 4 box from (0, 0) thus becomes
    // (10, 0), (10, 4), (0, 4), (0, 0).
    QPointF mean;
    for (const QPointF& p : corners)
        mean += p / 4.0;
    std::array<double, 4> angle{};
    for (size_t i = 0; i < 4; ++i)
        angle[i] = std::atan2(corners[i].y() - mean.y(), corners[i].x() - mean.x());
    std::array<size_t, 4> order{0, 1, 2, 3};
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return angle[a] < angle[b]; });

    size_t start = 0;
    for (size_t i = 1; i < 4; ++i) {
        const QPointF& p = corners[order[i]];
        const QPointF& best = corners[order[start]];
        if (p.x() + p.y() < best.x() + best.y())
            start = i;
    }
    Quad sorted;
    for (size_t i = 0; i < 4; ++i)
        sorted[i] = corners[order[(start + i) % 4]];
    if (distance(sorted[0], sorted[1]) > distance(sorted[0], sorted[3]))
        std::rotate(sorted.begin(), sorted.begin() + 1, sorted.end());
    return sorted;
}

bool quadContains(const Quad& quad, QPointF point)
{
    return quadContainsPoint(quad, point);
}

Letterbox letterboxFor(QSize picture, QSize input)
{
    Letterbox box;
    if (picture.isEmpty() || input.isEmpty())
        return box;
    // The smaller ratio makes the whole picture fit. 1920 x 1080 into 640 x 640 gives k = 1/3, a
    // 640 x 360 area, left 0 and top 140.
    box.k = std::min(double(input.width()) / picture.width(), double(input.height()) / picture.height());
    box.width = std::min(input.width(), roundHalfUp(picture.width() * box.k));
    box.height = std::min(input.height(), roundHalfUp(picture.height() * box.k));
    // A single spare column gives 0.5 - 0.1 = 0.4, which rounds to 0, so the odd pixel goes to the
    // right, or to the bottom for rows.
    box.left = roundHalfUp((input.width() - box.width) / 2.0 - 0.1);
    box.top = roundHalfUp((input.height() - box.height) / 2.0 - 0.1);
    return box;
}

void fillLetterboxed(const QImage& rgb, const Letterbox& box, QSize input, float* chw)
{
    const size_t plane = size_t(input.width()) * size_t(input.height());
    // chw must hold three planes of input size. All of it is filled with grey first, so the
    // borders are set, and a box that does not fit leaves a plain grey input.
    std::fill(chw, chw + 3 * plane, 114.0f / 255.0f);
    if (box.width <= 0 || box.height <= 0 || rgb.isNull() || box.left < 0 || box.top < 0
        || box.left + box.width > input.width() || box.top + box.height > input.height())
        return;
    const QImage source = rgb.format() == QImage::Format_RGB888 ? rgb : rgb.convertToFormat(QImage::Format_RGB888);
    // The matrix borrows the pixels of source without copying, so source must outlive it. QImage
    // pads its rows to 4 bytes: 5 RGB pixels take 15 bytes but the row step is 16, hence the
    // explicit step.
    const cv::Mat in(source.height(), source.width(), CV_8UC3, const_cast<uchar*>(source.constBits()),
                     size_t(source.bytesPerLine()));
    cv::Mat scaled;
    cv::resize(in, scaled, cv::Size(box.width, box.height), 0, 0, cv::INTER_AREA);
    for (int y = 0; y < box.height; ++y) {
        const uchar* row = scaled.ptr<uchar>(y);
        const size_t out = size_t(box.top + y) * size_t(input.width()) + size_t(box.left);
        // The picture stores its channels side by side while the output wants one plane per
        // channel, so channel c lands c planes further on.
        for (int x = 0; x < box.width; ++x)
            for (size_t c = 0; c < 3; ++c)
                chw[c * plane + out + size_t(x)] = float(row[3 * x + int(c)]) / 255.0f;
    }
}

std::vector<Detection> decodeDetections(std::span<const float> output, const Letterbox& box, double minScore)
{
    std::vector<Detection> detections;
    // Each detection takes seven floats: centre x and y, width, height, score, one value not read
    // here, and the angle in radians. An incomplete group at the end is ignored.
    for (size_t i = 0; i + 7 <= output.size(); i += 7) {
        const double score = output[i + 4];
        // Written as a negation so that a score that is not a number is skipped too.
        if (!(score >= minScore))
            continue;
        const QPointF centre(output[i], output[i + 1]);
        const double w = output[i + 2], h = output[i + 3], theta = output[i + 6];
        // Half the width and half the height as vectors turned by theta; adding and subtracting
        // them from the centre gives the four corners.
        const QPointF halfWidth(w / 2 * std::cos(theta), w / 2 * std::sin(theta));
        const QPointF halfHeight(-h / 2 * std::sin(theta), h / 2 * std::cos(theta));
        Quad quad{centre + halfWidth + halfHeight, centre + halfWidth - halfHeight, centre - halfWidth - halfHeight,
                  centre - halfWidth + halfHeight};
        // Undoes the letterbox: subtract the border, then divide by the scale. With left 0, top
        // 140 and k = 1/3, the input point (320, 320) becomes (960, 540).
        for (QPointF& p : quad)
            p = QPointF((p.x() - box.left) / box.k, (p.y() - box.top) / box.k);
        detections.push_back({orderCorners(quad), score});
    }
    return detections;
}

std::optional<Detection> detectionAt(const std::vector<Detection>& detections, QPointF point)
{
    std::optional<Detection> best;
    // Where cards overlap the highest score wins, and on equal scores the earlier detection stays.
    for (const Detection& d : detections)
        if (quadContains(d.quad, point) && (!best || d.score > best->score))
            best = d;
    return best;
}

namespace {

// A straight line through `at` going along the unit vector `along`.
struct Line {
    QPointF at;
    QPointF along;
};

std::optional<QPointF> meet(const Line& a, const Line& b)
{
    // For unit vectors this is the sine of the angle between the lines; near zero they are almost
    // parallel and have no usable crossing. Otherwise t is the distance to go along a: from (0, 0)
    // along x, a vertical line through (5, -3) gives t = 5.
    const double cross = a.along.x() * b.along.y() - a.along.y() * b.along.x();
    if (std::abs(cross) < 1e-6)
        return std::nullopt;
    const QPointF gap = b.at - a.at;
    const double t = (gap.x() * b.along.y() - gap.y() * b.along.x()) / cross;
    return a.at + a.along * t;
}

struct EdgeFound {
    Line line;
    double strength = 0;
};

// The strongest edge near the side from `a` to `b` of a card whose inside lies towards `inside`.
EdgeFound searchSide(const Sampler& sampler, QPointF a, QPointF b, QPointF inside, double reach)
{
    const double length = distance(a, b);
    const QPointF along = (b - a) / length;
    QPointF outward(-along.y(), along.x());
    const QPointF middle = (a + b) / 2;
    if (QPointF::dotProduct(middle - inside, outward) < 0)
        outward = -outward;
    // Points along the middle of the side (the card's corners are rounded); the colour step across
    // a line is measured a pixel either side of it. The strip round the side is sampled once, on a
    // grid of kPoints positions along it and offsets `step` apart across it; a line turned by a small
    // angle crosses each position's column at its own offset.
    constexpr int kPoints = 24;
    constexpr double kSpan = 0.8;
    // A reach of 3 px gives steps of 0.25 px, across = 4 and 25 offsets, the thirteenth lying on
    // the rough side. From a reach of 10 px up the step grows with it, which keeps the count near
    // 81.
    const double step = std::max(0.25, reach / 40);
    const int across = std::max(1, int(std::lround(1.0 / step)));
    const int offsets = int(std::floor(2 * reach / step)) + 1;
    const int turnReach = int(std::ceil(length * kSpan / 2 * std::tan(EdgeSearch::kTurnDegrees * M_PI / 180) / step));
    // Room for the largest turn plus the sample on either side of the line, so every r + across
    // and r - across below stays inside the strip.
    const int margin = turnReach + across + 1;
    const int rows = offsets + 2 * margin;
    std::vector<float> strip(size_t(kPoints) * size_t(rows) * 3);
    std::array<double, kPoints> position{};
    for (int k = 0; k < kPoints; ++k) {
        position[size_t(k)] = length * kSpan * ((k + 0.5) / kPoints - 0.5);
        for (int r = 0; r < rows; ++r) {
            const QPointF p = middle + along * position[size_t(k)] + outward * (-reach + (r - margin) * step);
            const Rgb colour = sampler.at(p.x(), p.y());
            float* out = &strip[(size_t(k) * size_t(rows) + size_t(r)) * 3];
            out[0] = float(colour.r);
            out[1] = float(colour.g);
            out[2] = float(colour.b);
        }
    }
    // Per offset (innermost first), the best turn's edge.
    std::vector<EdgeFound> profile(size_t(offsets), EdgeFound{{middle, along}, -1});
    for (int degrees = -EdgeSearch::kTurnDegrees; degrees <= EdgeSearch::kTurnDegrees; ++degrees) {
        const double slope = std::tan(degrees * M_PI / 180);
        std::array<int, kPoints> shift{};
        // How many rows a turned line has moved at each position. A point 50 px from the middle
        // moves 0.87 px at 1 degree, which is 3 rows of 0.25 px.
        for (int k = 0; k < kPoints; ++k)
            shift[size_t(k)] = int(std::lround(position[size_t(k)] * slope / step));
        QPointF dir = along + outward * slope;
        dir /= std::hypot(dir.x(), dir.y());
        for (int j = 0; j < offsets; ++j) {
            float sum[3] = {0, 0, 0};
            for (int k = 0; k < kPoints; ++k) {
                const int r = j + margin + shift[size_t(k)];
                const float* outside = &strip[(size_t(k) * size_t(rows) + size_t(r + across)) * 3];
                const float* inner = &strip[(size_t(k) * size_t(rows) + size_t(r - across)) * 3];
                // The signed steps are added up along the line before abs is taken, so a steady
                // step grows while noise of changing sign cancels out.
                for (int c = 0; c < 3; ++c)
                    sum[c] += outside[c] - inner[c];
            }
            const double strength = (std::abs(sum[0]) + std::abs(sum[1]) + std::abs(sum[2])) / kPoints;
            if (strength > profile[size_t(j)].strength)
                profile[size_t(j)] = {{middle + outward * (-reach + j * step), dir}, strength};
        }
    }
    double strongest = 0;
    for (const EdgeFound& e : profile)
        strongest = std::max(strongest, e.strength);
    // A card's printed border and frame make edges inside its outline too: the outermost of the
    // strong edges is the card's own.
    for (int j = offsets - 1; j >= 0; --j) {
        const double here = profile[size_t(j)].strength;
        const bool peak = (j == 0 || here >= profile[size_t(j - 1)].strength) && (j == offsets - 1 || here >= profile[size_t(j + 1)].strength);
        if (peak && here >= EdgeSearch::kOuterShare * strongest)
            return profile[size_t(j)];
    }
    return EdgeFound{{middle, along}, -1};
}

} // namespace

std::optional<Quad> refineOutline(const QImage& rgb, const Quad& roughPx)
{
    const Sampler sampler(rgb);
    if (sampler.isNull())
        return std::nullopt;
    QPointF inside;
    for (const QPointF& p : roughPx)
        inside += p / 4.0;
    const double sideA = (distance(roughPx[0], roughPx[1]) + distance(roughPx[2], roughPx[3])) / 2;
    const double sideB = (distance(roughPx[1], roughPx[2]) + distance(roughPx[3], roughPx[0])) / 2;
    const double longSide = std::max(sideA, sideB);
    // Sides averaging under 8 px are too small to search; the negated form also turns away lengths
    // that are not numbers.
    if (!(std::min(sideA, sideB) >= 8))
        return std::nullopt;
    const double reach = std::max(3.0, EdgeSearch::kReach * longSide);

    std::array<Line, 4> lines;
    for (size_t i = 0; i < 4; ++i) {
        const QPointF a = roughPx[i], b = roughPx[(i + 1) % 4];
        const EdgeFound found = searchSide(sampler, a, b, inside, reach);
        // Where the edge is too faint, for example between a card and a table of similar colour,
        // the rough side is kept, so one poor side does not spoil the others.
        lines[i] = found.strength >= EdgeSearch::kFaintEdge ? found.line : Line{a, (b - a) / distance(a, b)};
    }
    Quad refined{};
    for (size_t i = 0; i < 4; ++i) {
        const auto corner = meet(lines[(i + 3) % 4], lines[i]);
        if (!corner || distance(*corner, roughPx[i]) > EdgeSearch::kMaxMove * longSide)
            return std::nullopt;
        refined[i] = *corner;
    }
    const double newA = (distance(refined[0], refined[1]) + distance(refined[2], refined[3])) / 2;
    const double newB = (distance(refined[1], refined[2]) + distance(refined[3], refined[0])) / 2;
    const double aspect = std::max(newA, newB) / std::max(1e-9, std::min(newA, newB));
    // The new outline must have a card-like ratio of sides and the same pair of sides as the
    // longer one; a swap would mean the edges belong to something else.
    if (aspect < EdgeSearch::kMinAspect || aspect > EdgeSearch::kMaxAspect || (newA < newB) != (sideA < sideB))
        return std::nullopt;
    if (!quadContains(refined, inside))
        return std::nullopt;
    return refined;
}

} // namespace hl::recognition
