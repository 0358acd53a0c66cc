/*
 * Turns a frame and a point into ranked card candidates in three timed stages: outline, embedding
 * and matching. Work inside is done in pixels of the RGB picture; normalized coordinates are
 * scaled up on entry and back down in the result. Outlines that were not guessed feed the recent
 * sizes, which later calls fall back on, so the order of calls affects results. Errors travel as
 * the text side of a variant, except a detector failure, which is logged and leads on to the next
 * finder.
 */
#include "recognition/worker/identify.h"

#include "recognition/worker/workerlog.h"

#include <QElapsedTimer>
#include <QLineF>

#include <cmath>
#include <limits>

namespace hl::recognition {

namespace {

int wholeMs(const QElapsedTimer& timer)
{
    // Rounded from nanoseconds, so 1.6 ms counts as 2 rather than being cut to 1.
    return int(std::lround(double(timer.nsecsElapsed()) / 1e6));
}

std::optional<Outline> fromDetector(const QImage& rgb, QPointF pointPx, const Detector& detector, bool refine, bool* refined)
{
    auto found = detector.detect(rgb, kIdentifyMinScore);
    if (const auto* problem = std::get_if<QString>(&found)) {
        qCWarning(lcWorker).noquote() << "card detector failed; using the classical finder:" << *problem;
        return std::nullopt;
    }
    // On equal scores the earlier detection stays, as a later one must score strictly higher.
    const Detection* best = nullptr;
    for (const Detection& d : std::get<std::vector<Detection>>(found))
        if (quadContains(d.quad, pointPx) && (!best || d.score > best->score))
            best = &d;
    if (!best)
        return std::nullopt;
    if (refine)
        if (const auto moved = refineOutline(rgb, best->quad)) {
            if (refined)
                *refined = true;
            return Outline{*moved, Finder::Detector, best->quad};
        }
    // The empty third field tells outlinesToTry that the quad already is the detector's own, so it
    // isn't embedded twice.
    return Outline{best->quad, Finder::Detector, std::nullopt};
}

Quad scaledAbout(const Quad& quad, double factor)
{
    // The centre is the mean of the four corners. With factor 0.92 a corner 100 pixels from it
    // moves to 92 pixels; the shape and corner order stay.
    QPointF centre;
    for (const QPointF& p : quad)
        centre += p / 4.0;
    Quad out{};
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = centre + (quad[i] - centre) * factor;
    return out;
}

// The outlines worth embedding for a found outline: itself first, and for a detection the
// detector's own outline a little smaller, as it is and a little larger.
std::vector<Quad> outlinesToTry(const Outline& outline, bool nearby)
{
    std::vector<Quad> quads{outline.quad};
    if (!nearby || outline.finder != Finder::Detector)
        return quads;
    // A refined detection gives four quads, an unrefined one three. The found outline must stay
    // first, because index 0 stands for it in the trace.
    const Quad detected = outline.detected.value_or(outline.quad);
    if (outline.detected)
        quads.push_back(detected);
    quads.push_back(scaledAbout(detected, 1 - kNearbyScale));
    quads.push_back(scaledAbout(detected, 1 + kNearbyScale));
    return quads;
}

} // namespace

bool readingCanHelp(const CardIndex::Match& match, const Quad& quadPx)
{
    // The longest of all four sides is taken, so it doesn't matter at which corner the quad starts
    // or how the card is turned.
    const double longSide = std::max({QLineF(quadPx[0], quadPx[1]).length(), QLineF(quadPx[1], quadPx[2]).length(),
                                      QLineF(quadPx[2], quadPx[3]).length(), QLineF(quadPx[3], quadPx[0]).length()});
    if (longSide < kReadableCardPx)
        return false;
    return match.candidates.empty() || match.margin < kReadBelowMargin;
}

Quad scaledQuad(const Quad& quad, double sx, double sy)
{
    Quad out{};
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = QPointF(quad[i].x() * sx, quad[i].y() * sy);
    return out;
}

std::variant<Outline, QString> findOutlineAt(const QImage& rgb, QPointF pointPx, const Detector* detector, const RecentSizes& recent,
                                             bool refine, bool* refined)
{
    if (detector)
        if (auto outline = fromDetector(rgb, pointPx, *detector, refine, refined))
            return *outline;

    // For a 1920x1080 picture r is 1/3, giving 640x360; a picture 320 wide is enlarged with r = 2.
    // The point is multiplied by the same r and the found quad by 1/r, which brings it back to
    // picture pixels.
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
                                                   const std::optional<QStringList>& deck, const std::optional<Quad>& quad,
                                                   const TitleNamer* namer, const IdentifySteps& steps, IdentifyTrace* trace)
{
    // The trace is also working state: the title step below reads outlineTried to find the winning
    // vectors, so one must exist even when the caller wants none.
    IdentifyTrace ignored;
    if (!trace)
        trace = &ignored;
    QElapsedTimer timer;
    timer.start();
    // The pixels are read where they lie when the frame is already RGB; otherwise converted once.
    const QImage rgb = frame.format() == QImage::Format_RGB888 ? frame : frame.convertToFormat(QImage::Format_RGB888);
    // Drops this function's own handle on the frame; if no conversion was needed, rgb still shares
    // its pixels.
    frame = QImage();
    const double w = rgb.width();
    const double h = rgb.height();
    // Also catches a null image, whose size is 0, before anything divides by the width or height.
    if (w < 2 || h < 2)
        return QStringLiteral("The picture is empty.");

    // A drawn quad skips every finder, and the point then goes unused.
    std::variant<Outline, QString> found = quad ? std::variant<Outline, QString>(Outline{scaledQuad(*quad, w, h), Finder::Given})
                                                : findOutlineAt(rgb, QPointF(point.x() * w, point.y() * h), models.detector.get(), recent,
                                                                steps.refineCorners, &trace->refined);
    if (auto* problem = std::get_if<QString>(&found))
        return std::move(*problem);
    Outline outline = std::get<Outline>(found);
    const int detectMs = wholeMs(timer);
    // A guess is kept out, otherwise the recent sizes would feed on their own output. The two
    // lengths are the sides that meet at corner 0.
    if (outline.finder != Finder::Fallback)
        recent.add(QLineF(outline.quad[0], outline.quad[1]).length(), QLineF(outline.quad[0], outline.quad[3]).length());

    timer.restart();
    constexpr int kViews = 2;
    const std::vector<Quad> quads = outlinesToTry(outline, steps.nearbyOutlines);
    auto embedding = models.embedder->embed(rgb, quads, kViews);
    if (auto* problem = std::get_if<QString>(&embedding))
        return std::move(*problem);
    const int embedMs = wholeMs(timer);

    timer.restart();
    // The outlines tried count as more views of one card: each entry scores by the view it fits
    // best, so outlines that disagree leave a small margin. The outline kept is the one whose own
    // best candidate scores highest.
    const std::vector<float>& vectors = std::get<std::vector<float>>(embedding);
    // The vectors lie quad by quad with two views each, so four quads are matched as eight views.
    CardIndex::Match match = models.index.match(vectors, kViews * int(quads.size()), deck);
    if (quads.size() > 1) {
        const std::size_t perQuad = std::size_t(kViews) * std::size_t(models.embedder->dim());
        // Starting at minus infinity lets any real score win the first comparison. Ties keep the
        // earlier quad, and if no quad has candidates the found outline stays. This loop picks
        // only the outline; the candidates still come from the joint match above.
        double best = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < quads.size(); ++i) {
            const CardIndex::Match own = models.index.match(std::span(vectors).subspan(i * perQuad, perQuad), kViews, deck);
            if (!own.candidates.empty() && own.candidates.front().score > best) {
                best = own.candidates.front().score;
                outline.quad = quads[i];
                trace->outlineTried = int(i);
            }
        }
    }
    if (models.reader && namer && readingCanHelp(match, outline.quad)) {
        // The view of the card the embedding fitted best is most likely the upright one.
        const std::size_t perView = std::size_t(models.embedder->dim());
        // With a dim of 4, a quad fills 8 floats, so for outlineTried = 2 the kept span starts at
        // float 16.
        const std::span<const float> kept = std::span(vectors).subspan(std::size_t(trace->outlineTried) * kViews * perView,
                                                                       kViews * perView);
        const auto top = [&](int view) {
            const CardIndex::Match m = models.index.match(kept.subspan(std::size_t(view) * perView, perView), 1, deck);
            return m.candidates.empty() ? -std::numeric_limits<double>::infinity() : m.candidates.front().score;
        };
        // On a tie, also when neither view has candidates, the unturned view goes first.
        const bool turnedFirst = top(1) > top(0);
        TitleNamer::Named named = namer->name(*models.reader, rgb, outline.quad, match, turnedFirst);
        trace->bandsRead = named.bands;
        // From here on the candidates and margin are those after reading, so a title can change
        // whether the result is confident.
        match = {std::move(named.match.candidates), named.match.margin};
    }
    const int matchMs = wholeMs(timer);

    IdentifyResult result;
    result.quad = scaledQuad(outline.quad, 1 / w, 1 / h);
    result.candidates = std::move(match.candidates);
    result.margin = match.margin;
    result.approximate = outline.finder == Finder::Fallback;
    // A guessed outline is never confident, however large its margin; otherwise a margin of
    // exactly 0.03 is enough.
    result.confident = !result.approximate && result.margin >= kConfidenceMargin;
    result.finder = outline.finder;
    result.timing = {detectMs, embedMs, matchMs};
    result.backend = models.backend;
    result.modelVersion = models.manifest.version;
    return result;
}

} // namespace hl::recognition
