#pragma once

#include "recognition/worker/modelloader.h"
#include "recognition/worker/outlinefinder.h"
#include "recognition/worker/recognitiontypes.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <optional>
#include <variant>

// Naming the card at a point of a frame: its outline, its embedding, the best matches.
namespace hl::recognition {

struct Outline {
    Quad quad{}; // picture pixels
    Finder finder = Finder::Detector;
};

inline constexpr double kIdentifyMinScore = 0.25;
inline constexpr int kClassicalFinderSize = 640;
inline constexpr double kConfidenceMargin = 0.03;

// Every corner's x times sx and y times sy (normalized to pixels and back).
[[nodiscard]] Quad scaledQuad(const Quad& quad, double sx, double sy);

// The outline of the card at `pointPx`: the highest-scoring detection (at least 0.25) containing the
// point, else the classical finder on the picture reduced to 640 pixels on its longer side, else an
// outline of the recent card size centred on the point; without recent sizes, the classical finder's
// error text. A failing detector is logged and skipped.
[[nodiscard]] std::variant<Outline, QString> findOutlineAt(const QImage& rgb, QPointF pointPx, const Detector* detector,
                                                           const RecentSizes& recent);

// Identifies the card at `point` (normalized) of `frame`, or at the drawn `quad` (normalized, taken
// in the corner order it came with). Takes the frame and lets go of it before returning. Found
// outlines that are not guesses join the recent sizes. The error text when no outline was found or
// a model failed.
[[nodiscard]] std::variant<IdentifyResult, QString> identifyCard(const LoadedModels& models, RecentSizes& recent, QImage frame,
                                                                 QPointF point, const std::optional<QStringList>& deck,
                                                                 const std::optional<Quad>& quad);

} // namespace hl::recognition
