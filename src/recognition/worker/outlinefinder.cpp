/*
 * Finds a card in a picture by brightness alone. findCardOutline turns the picture into a mask of
 * bright pixels, fills large holes, removes specks, takes the connected region nearest the click
 * and fits the smallest rectangle round its convex hull. It then repeats this on ever more eroded
 * masks to part touching cards, and keeps the smallest region shaped like a card. Masks are walked
 * as flat arrays (index y * width + x), so they must be continuous. RecentSizes works apart from
 * this, guessing an outline from median sizes.
 */
#include "recognition/worker/outlinefinder.h"

#include "recognition/worker/cardgeometry.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace hl::recognition {

namespace {

const QString kNoCard = QStringLiteral("No card found there. Click the middle of a card.");
const QString kTooSmall = QStringLiteral("That spot is too small to be a card.");
const QString kNoOutline = QStringLiteral("Couldn't find a card outline.");
const QString kNotSeparated = QStringLiteral(
    "Couldn't separate that card from its neighbours. Try again after spacing the cards out a little.");

constexpr double kBrightnessPercentile = 0.3;
constexpr int kThresholdMargin = 30;
constexpr int kThresholdCap = 200;
// The radii from here on are in pixels of a picture whose longer side is kFinderSize;
// findCardOutline scales them for other sizes.
constexpr int kHoleCoreRadius = 6;
constexpr int kOpeningRadius = 4;
constexpr int kSearchRadius = 20;
// Must ascend: the search stops at the first radius that leaves nothing near the click.
constexpr std::array kSeparationRadii{2, 4, 6, 8, 10, 12};
constexpr double kSmallestRegion = 0.002;
// Shorter side over longer side; a 63 x 88 mm card gives 0.716, and the slack on both sides allows
// for a tilted view.
constexpr double kSmallestSideRatio = 0.6;
constexpr double kLargestSideRatio = 0.85;
constexpr double kSmallestFill = 0.8;
constexpr double kFinderSize = 640;

// Halves go up for negative numbers too: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
int roundHalfUp(double x)
{
    return int(std::floor(x + 0.5));
}

// Masks are CV_8U matrices of 0 and 1.
using Mask = cv::Mat;

// Square erosion or dilation; pixels outside the picture are not considered, which is OpenCV's
// default border for both.
Mask erode(const Mask& mask, int radius)
{
    Mask out;
    // The square is 2 * radius + 1 wide, so radius 0 gives a single pixel and leaves the mask as
    // it was.
    cv::erode(mask, out, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1)));
    return out;
}

Mask dilate(const Mask& mask, int radius)
{
    Mask out;
    cv::dilate(mask, out, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1)));
    return out;
}

// The pixels of `value` connected through side neighbours to a seed of that value; seeds are the
// non-zero pixels of `seeds`, or the one pixel `seed`.
Mask regionFill(const Mask& mask, const std::vector<int>& seeds, uint8_t value)
{
    const int w = mask.cols, h = mask.rows;
    const uint8_t* in = mask.ptr<uint8_t>();
    Mask out = Mask::zeros(h, w, CV_8U);
    uint8_t* filled = out.ptr<uint8_t>();
    // An explicit stack, as a region can hold far more pixels than recursion could go deep.
    std::vector<int> stack;
    for (const int s : seeds)
        if (in[s] == value && !filled[s]) {
            // Marked when pushed, not when popped, so a pixel enters the stack at most once and
            // repeated seeds do no harm.
            filled[s] = 1;
            stack.push_back(s);
        }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % w, y = i / w;
        const auto visit = [&](int j) {
            if (in[j] == value && !filled[j]) {
                filled[j] = 1;
                stack.push_back(j);
            }
        };
        // Without the column checks, i - 1 and i + 1 would run on into the neighbouring row.
        if (x > 0)
            visit(i - 1);
        if (x + 1 < w)
            visit(i + 1);
        if (y > 0)
            visit(i - w);
        if (y + 1 < h)
            visit(i + w);
    }
    return out;
}

std::vector<int> setPixels(const Mask& mask)
{
    std::vector<int> pixels;
    const uint8_t* p = mask.ptr<uint8_t>();
    for (int i = 0; i < int(mask.total()); ++i)
        if (p[i])
            pixels.push_back(i);
    return pixels;
}

// The first set pixel going out ring by ring (rings of equal larger coordinate difference), each
// ring row by row from the top and left to right within a row.
std::optional<int> nearestSetPixel(const Mask& mask, QPointF point, int radius)
{
    // Clamping does not remove a NaN, and converting one to int is undefined.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return std::nullopt;
    const int w = mask.cols, h = mask.rows;
    // Points far outside cannot reach the picture within the radius; keep them from overflowing.
    const double limit = double(std::max(w, h)) + radius + 1;
    const int cx = roundHalfUp(std::clamp(point.x(), -limit, limit));
    const int cy = roundHalfUp(std::clamp(point.y(), -limit, limit));
    const uint8_t* p = mask.ptr<uint8_t>();
    const auto setAt = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && p[y * w + x]; };
    for (int d = 0; d <= radius; ++d)
        for (int y = cy - d; y <= cy + d; ++y) {
            const bool edgeRow = y == cy - d || y == cy + d;
            // Visits only the ring's outline: at d = 2 the top and bottom rows take all five
            // pixels, the rows between step by 4 and take just the two ends. At d = 0 the step has
            // to be 1, since 2 * d would never advance.
            for (int x = cx - d; x <= cx + d; x += edgeRow || d == 0 ? 1 : 2 * d)
                if (setAt(x, y))
                    return y * w + x;
        }
    return std::nullopt;
}

struct Point {
    int64_t x, y;
};

// Twice the signed area of the triangle o, a, b, exact in integers. Positive when the path turns
// from the x axis towards the y axis: (0,0), (1,0), (1,1) gives 1. Zero means the three lie on one
// line.
int64_t cross(const Point& o, const Point& a, const Point& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Monotone chain; collinear points are dropped.
std::vector<Point> convexHull(std::vector<Point> points)
{
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    // Too few points for a hull; smallestEnclosingRectangle turns these away.
    if (points.size() < 3)
        return points;
    std::vector<Point> lower, upper;
    for (const Point& p : points) {
        while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) <= 0)
            lower.pop_back();
        lower.push_back(p);
    }
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), *it) <= 0)
            upper.pop_back();
        upper.push_back(*it);
    }
    // Each chain ends on the point the other starts with, so both last points go. Points all on
    // one line leave just the two ends, which again is too few for a rectangle.
    lower.pop_back();
    upper.pop_back();
    lower.insert(lower.end(), upper.begin(), upper.end());
    return lower;
}

struct Rectangle {
    Quad corners;
    double width = 0;  // along the side it was fitted to
    double height = 0; // across it
};

// The smallest rectangle round a hull, trying each hull side as one of its directions.
std::optional<Rectangle> smallestEnclosingRectangle(const std::vector<Point>& hull)
{
    if (hull.size() < 3)
        return std::nullopt;
    std::optional<Rectangle> best;
    double bestArea = 0;
    // A smallest enclosing rectangle has a side lying along a hull side, so trying each hull side
    // as a direction is enough.
    for (size_t i = 0; i < hull.size(); ++i) {
        const Point& from = hull[i];
        const Point& to = hull[(i + 1) % hull.size()];
        const double dx = double(to.x - from.x), dy = double(to.y - from.y);
        const double length = std::hypot(dx, dy);
        if (length == 0)
            continue;
        const QPointF a(dx / length, dy / length);
        const QPointF b(-a.y(), a.x());
        double minA = INFINITY, maxA = -INFINITY, minB = INFINITY, maxB = -INFINITY;
        for (const Point& p : hull) {
            // Positions along and across the side; their extremes are the rectangle's edges in
            // this turned frame.
            const double pa = double(p.x) * a.x() + double(p.y) * a.y();
            const double pb = double(p.x) * b.x() + double(p.y) * b.y();
            minA = std::min(minA, pa);
            maxA = std::max(maxA, pa);
            minB = std::min(minB, pb);
            maxB = std::max(maxB, pb);
        }
        const double area = (maxA - minA) * (maxB - minB);
        if (best && !(area < bestArea))
            continue;
        bestArea = area;
        // a and b are perpendicular unit vectors, so these sums turn the extremes back into
        // picture coordinates, going round the rectangle.
        best = Rectangle{{minA * a + minB * b, maxA * a + minB * b, maxA * a + maxB * b, minA * a + maxB * b},
                         maxA - minA,
                         maxB - minB};
    }
    return best;
}

struct RegionQuad {
    std::optional<Quad> quad;
    QString error;
    int64_t size = 0;
};

// Measures a region and accepts it as a card only if its size, side ratio and fill all fit. `size`
// is set even when `error` is.
RegionQuad regionToQuad(const Mask& region)
{
    const int w = region.cols, h = region.rows;
    const uint8_t* p = region.ptr<uint8_t>();
    int64_t n = 0;
    std::vector<Point> boundary;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            if (!p[i])
                continue;
            ++n;
            // Only boundary pixels can be hull corners, which keeps the sort short. The picture
            // edge tests come first so that the neighbour reads stay inside the mask.
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1 || !p[i - 1] || !p[i + 1] || !p[i - w] || !p[i + w])
                boundary.push_back({x, y});
        }
    RegionQuad result;
    result.size = n;
    // At 640 x 480 the limit is 614.4, so a region of 614 pixels is refused and one of 615 goes
    // on.
    if (double(n) < kSmallestRegion * double(w) * double(h)) {
        result.error = kTooSmall;
        return result;
    }
    const auto rectangle = smallestEnclosingRectangle(convexHull(std::move(boundary)));
    if (!rectangle) {
        result.error = kNoOutline;
        return result;
    }
    const double ratio = std::min(rectangle->width, rectangle->height) / std::max(rectangle->width, rectangle->height);
    // The sides run between pixel centres, so the fill can pass 1: a full 100 x 140 block gives
    // 14000 / (99 * 139) = 1.017. Hence there is only a lower limit.
    const double fill = double(n) / (rectangle->width * rectangle->height);
    if (!(ratio >= kSmallestSideRatio && ratio <= kLargestSideRatio && fill >= kSmallestFill)) {
        result.error = kNotSeparated;
        return result;
    }
    result.quad = orderCorners(rectangle->corners);
    return result;
}

// The brightness threshold: 30 above the level below which 30 % of the pixels lie, at most 200.
int brightnessThreshold(const std::vector<uint8_t>& brightness)
{
    std::array<int64_t, 256> histogram{};
    for (const uint8_t b : brightness)
        ++histogram[b];
    const double wanted = kBrightnessPercentile * double(brightness.size());
    int p = 255;
    int64_t cumulative = 0;
    for (int level = 0; level < 255; ++level) {
        // With 1000 pixels 300 are wanted: 250 at level 20 and 100 at level 25 reach 350 at 25, so
        // the threshold becomes 55.
        cumulative += histogram[size_t(level)];
        if (double(cumulative) >= wanted) {
            p = level;
            break;
        }
    }
    // Without the cap a mostly bright picture would lose everything: level 240 would ask for more
    // than 270, which no byte can reach.
    return std::min(kThresholdCap, p + kThresholdMargin);
}

// Dark regions enclosed by bright ones that hold a (2 r + 1) square, r the hole core radius, are
// set: a dark picture printed on a card does not make the card hollow.
void fillLargeHoles(Mask& mask, int coreRadius)
{
    const int w = mask.cols, h = mask.rows;
    std::vector<int> edge;
    for (int x = 0; x < w; ++x) {
        edge.push_back(x);
        edge.push_back((h - 1) * w + x);
    }
    for (int y = 0; y < h; ++y) {
        edge.push_back(y * w);
        edge.push_back(y * w + w - 1);
    }
    // Dark pixels reachable from the picture's edge are table; the dark ones left over are
    // enclosed.
    const Mask background = regionFill(mask, edge, 0);
    Mask holes = (mask == 0) & (background == 0);
    // OpenCV comparisons give 0 or 255, while regionFill looks for the value 1.
    holes /= 255;
    // Erosion leaves a seed only in holes that hold the square; filling from the seeds brings
    // those holes back at full extent.
    const Mask large = regionFill(holes, setPixels(erode(holes, coreRadius)), 1);
    mask |= large;
}

} // namespace

std::variant<Quad, QString> findCardOutline(const QImage& picture, QPointF point)
{
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1)
        return kNoCard;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    const double scale = std::max(w, h) / kFinderSize;
    const auto scaled = [&](int radius) { return std::max(0, roundHalfUp(radius * scale)); };

    std::vector<uint8_t> brightness(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        // Rows of a QImage may be padded, so each is fetched by itself.
        const uchar* row = rgb.constScanLine(y);
        // The strongest channel counts as brightness, so a saturated colour such as (200, 0, 0) is
        // as bright as a grey of 200.
        for (int x = 0; x < w; ++x)
            brightness[size_t(y) * size_t(w) + size_t(x)] = std::max({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
    }
    const int threshold = brightnessThreshold(brightness);
    Mask mask(h, w, CV_8U);
    uint8_t* m = mask.ptr<uint8_t>();
    for (size_t i = 0; i < brightness.size(); ++i)
        m[i] = brightness[i] > threshold ? 1 : 0;

    fillLargeHoles(mask, scaled(kHoleCoreRadius));
    // Erosion followed by dilation drops bright parts that cannot hold the square, 9 pixels wide
    // at a scale of 1, such as specks and thin bridges.
    const Mask opened = dilate(erode(mask, scaled(kOpeningRadius)), scaled(kOpeningRadius));

    const int search = scaled(kSearchRadius);
    const auto seed = nearestSetPixel(opened, point, search);
    if (!seed)
        return kNoCard;
    const RegionQuad first = regionToQuad(regionFill(opened, {*seed}, 1));
    // The erosion steps run even when the whole region passes: two cards side by side measure 126
    // x 88, a ratio of 0.698, and look like one card.
    std::optional<RegionQuad> best;
    if (first.quad)
        best = first;

    // Touching cards: erode until the clicked card comes apart, keeping the smallest region that
    // still looks like one card.
    for (const int separation : kSeparationRadii) {
        const int e = scaled(separation);
        const Mask eroded = erode(opened, e);
        // Erosion draws a card's edge back by e, so the search reaches that much further.
        const auto core = nearestSetPixel(eroded, point, search + e);
        if (!core)
            break;
        // Only the core near the click grows back by e, so neighbours cut off by the erosion stay
        // out and sizes compare fairly between steps.
        const Mask region = dilate(regionFill(eroded, {*core}, 1), e) & opened;
        const RegionQuad candidate = regionToQuad(region);
        if (candidate.quad && (!best || candidate.size < best->size))
            best = candidate;
    }
    if (best)
        return *best->quad;
    // The reason given is that of the whole region, not of a later, eroded attempt.
    return first.error;
}

void RecentSizes::add(double width, double height)
{
    m_sizes.emplace_back(width, height);
    while (m_sizes.size() > size_t(kKept))
        m_sizes.pop_front();
}

Quad RecentSizes::guessAround(QPointF point) const
{
    // Sorted as copies, because m_sizes must keep its order of age for add to drop the oldest.
    std::vector<double> widths, heights;
    for (const auto& [w, h] : m_sizes) {
        widths.push_back(w);
        heights.push_back(h);
    }
    std::sort(widths.begin(), widths.end());
    std::sort(heights.begin(), heights.end());
    // Sorted widths 50, 60, 70, 80 give index 2, so 70. With no sizes all four corners would fall
    // on the point.
    const double w = widths.empty() ? 0 : widths[widths.size() / 2];
    const double h = heights.empty() ? 0 : heights[heights.size() / 2];
    const double x0 = point.x() - w / 2, x1 = point.x() + w / 2;
    const double y0 = point.y() - h / 2, y1 = point.y() + h / 2;
    return {QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)};
}

} // namespace hl::recognition
