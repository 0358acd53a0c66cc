#include "recognition/worker/identify.h"

#include "recognition/worker/workerlog.h"

#include <QElapsedTimer>
#include <QLineF>

#include <cmath>

namespace hl::recognition {

namespace {

int wholeMs(const QElapsedTimer& timer)
{
    return int(std::lround(double(timer.nsecsElapsed()) / 1e6));
}

std::optional<Outline> fromDetector(const QImage& rgb, QPointF pointPx, const Detector& detector)
{
    auto found = detector.detect(rgb, kIdentifyMinScore);
    if (const auto* problem = std::get_if<QString>(&found)) {
        qCWarning(lcWorker).noquote() << "card detector failed; using the classical finder:" << *problem;
        return std::nullopt;
    }
    const Detection* best = nullptr;
    for (const Detection& d : std::get<std::vector<Detection>>(found))
        if (quadContains(d.quad, pointPx) && (!best || d.score > best->score))
            best = &d;
    if (!best)
        return std::nullopt;
    return Outline{best->quad, Finder::Detector};
}

} // namespace

Quad scaledQuad(const Quad& quad, double sx, double sy)
{
    Quad out{};
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = QPointF(quad[i].x() * sx, quad[i].y() * sy);
    return out;
}

std::variant<Outline, QString> findOutlineAt(const QImage& rgb, QPointF pointPx, const Detector* detector, const RecentSizes& recent)
{
    if (detector)
        if (auto outline = fromDetector(rgb, pointPx, *detector))
            return *outline;

    const double r = double(kClassicalFinderSize) / double(std::max(rgb.width(), rgb.height()));
    const QImage small = rgb.scaled(int(std::lround(rgb.width() * r)), int(std::lround(rgb.height() * r)), Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation);
    auto found = findCardOutline(small, pointPx * r);
    if (const auto* quad = std::get_if<Quad>(&found))
        return Outline{scaledQuad(*quad, 1 / r, 1 / r), Finder::Classical};
    if (recent.empty())
        return std::get<QString>(std::move(found));
    return Outline{recent.guessAround(pointPx), Finder::Fallback};
}

std::variant<IdentifyResult, QString> identifyCard(const LoadedModels& models, RecentSizes& recent, QImage frame, QPointF point,
                                                   const std::optional<QStringList>& deck, const std::optional<Quad>& quad)
{
    QElapsedTimer timer;
    timer.start();
    // The pixels are read where they lie when the frame is already RGB; otherwise converted once.
    const QImage rgb = frame.format() == QImage::Format_RGB888 ? frame : frame.convertToFormat(QImage::Format_RGB888);
    frame = QImage();
    const double w = rgb.width();
    const double h = rgb.height();
    if (w < 2 || h < 2)
        return QStringLiteral("The picture is empty.");

    std::variant<Outline, QString> found = quad ? std::variant<Outline, QString>(Outline{scaledQuad(*quad, w, h), Finder::Given})
                                                : findOutlineAt(rgb, QPointF(point.x() * w, point.y() * h), models.detector.get(), recent);
    if (auto* problem = std::get_if<QString>(&found))
        return std::move(*problem);
    const Outline outline = std::get<Outline>(found);
    const int detectMs = wholeMs(timer);
    if (outline.finder != Finder::Fallback)
        recent.add(QLineF(outline.quad[0], outline.quad[1]).length(), QLineF(outline.quad[0], outline.quad[3]).length());

    timer.restart();
    constexpr int kViews = 2;
    auto embedding = models.embedder->embed(rgb, std::span(&outline.quad, 1), kViews);
    if (auto* problem = std::get_if<QString>(&embedding))
        return std::move(*problem);
    const int embedMs = wholeMs(timer);

    timer.restart();
    CardIndex::Match match = models.index.match(std::get<std::vector<float>>(embedding), kViews, deck);
    const int matchMs = wholeMs(timer);

    IdentifyResult result;
    result.quad = scaledQuad(outline.quad, 1 / w, 1 / h);
    result.candidates = std::move(match.candidates);
    result.margin = match.margin;
    result.approximate = outline.finder == Finder::Fallback;
    result.confident = !result.approximate && result.margin >= kConfidenceMargin;
    result.finder = outline.finder;
    result.timing = {detectMs, embedMs, matchMs};
    result.backend = models.backend;
    result.modelVersion = models.manifest.version;
    return result;
}

} // namespace hl::recognition
