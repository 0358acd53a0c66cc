#include "recognition/worker/cardgeometry.h"

#include "core/quadgeometry.h"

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
    box.k = std::min(double(input.width()) / picture.width(), double(input.height()) / picture.height());
    box.width = std::min(input.width(), roundHalfUp(picture.width() * box.k));
    box.height = std::min(input.height(), roundHalfUp(picture.height() * box.k));
    box.left = roundHalfUp((input.width() - box.width) / 2.0 - 0.1);
    box.top = roundHalfUp((input.height() - box.height) / 2.0 - 0.1);
    return box;
}

void fillLetterboxed(const QImage& rgb, const Letterbox& box, QSize input, float* chw)
{
    const size_t plane = size_t(input.width()) * size_t(input.height());
    std::fill(chw, chw + 3 * plane, 114.0f / 255.0f);
    if (box.width <= 0 || box.height <= 0 || rgb.isNull() || box.left < 0 || box.top < 0
        || box.left + box.width > input.width() || box.top + box.height > input.height())
        return;
    const QImage source = rgb.format() == QImage::Format_RGB888 ? rgb : rgb.convertToFormat(QImage::Format_RGB888);
    const cv::Mat in(source.height(), source.width(), CV_8UC3, const_cast<uchar*>(source.constBits()),
                     size_t(source.bytesPerLine()));
    cv::Mat scaled;
    cv::resize(in, scaled, cv::Size(box.width, box.height), 0, 0, cv::INTER_AREA);
    for (int y = 0; y < box.height; ++y) {
        const uchar* row = scaled.ptr<uchar>(y);
        const size_t out = size_t(box.top + y) * size_t(input.width()) + size_t(box.left);
        for (int x = 0; x < box.width; ++x)
            for (size_t c = 0; c < 3; ++c)
                chw[c * plane + out + size_t(x)] = float(row[3 * x + int(c)]) / 255.0f;
    }
}

std::vector<Detection> decodeDetections(std::span<const float> output, const Letterbox& box, double minScore)
{
    std::vector<Detection> detections;
    for (size_t i = 0; i + 7 <= output.size(); i += 7) {
        const double score = output[i + 4];
        if (!(score >= minScore))
            continue;
        const QPointF centre(output[i], output[i + 1]);
        const double w = output[i + 2], h = output[i + 3], theta = output[i + 6];
        const QPointF halfWidth(w / 2 * std::cos(theta), w / 2 * std::sin(theta));
        const QPointF halfHeight(-h / 2 * std::sin(theta), h / 2 * std::cos(theta));
        Quad quad{centre + halfWidth + halfHeight, centre + halfWidth - halfHeight, centre - halfWidth - halfHeight,
                  centre - halfWidth + halfHeight};
        for (QPointF& p : quad)
            p = QPointF((p.x() - box.left) / box.k, (p.y() - box.top) / box.k);
        detections.push_back({orderCorners(quad), score});
    }
    return detections;
}

std::optional<Detection> detectionAt(const std::vector<Detection>& detections, QPointF point)
{
    std::optional<Detection> best;
    for (const Detection& d : detections)
        if (quadContains(d.quad, point) && (!best || d.score > best->score))
            best = d;
    return best;
}

} // namespace hl::recognition
