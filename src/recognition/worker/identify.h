#pragma once

#include "recognition/worker/modelloader.h"
#include "recognition/worker/namedcandidates.h"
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
    // For a detection moved onto the card's edges: the detector's own outline.
    std::optional<Quad> detected;
};

inline constexpr double kIdentifyMinScore = 0.25;
inline constexpr int kClassicalFinderSize = 640;
inline constexpr double kConfidenceMargin = 0.03;
// How much smaller and larger the detector's outline is tried (nearbyOutlines).
inline constexpr double kNearbyScale = 0.08;

// Which optional steps identify takes (all by default; benchmarks turn them off to compare).
struct IdentifySteps {
    // Move the detector's outline onto the card's edges (refineOutline).
    bool refineCorners = true;
    // For a detected outline, also embed the detector's own outline and it a little smaller and
    // larger, and keep the outline whose best candidate scores highest.
    bool nearbyOutlines = true;
};

// What identify did besides its result, for benchmarks and tests.
struct IdentifyTrace {
    bool refined = false; // the detector's outline was moved onto the card's edges
    int bandsRead = 0;    // name bands the reader ran on
    int outlineTried = 0; // which of the outlines tried won (0: the found one)
};

// The title is read only on cards this long in the frame (pixels of the long side; smaller ones
// print their title under about 6 pixels high, too small to read)...
inline constexpr double kReadableCardPx = 180;
// ... and only when the embedding match's margin is below this (a clear match is taken as it is).
inline constexpr double kReadBelowMargin = 0.06;

// Whether reading the title of the card outlined by quadPx (pixels) can change the answer of the
// embedding match: the card is large enough to read and the match is empty or not clear.
[[nodiscard]] bool readingCanHelp(const CardIndex::Match& match, const Quad& quadPx);

// Every corner's x times sx and y times sy (normalized to pixels and back).
[[nodiscard]] Quad scaledQuad(const Quad& quad, double sx, double sy);

// The outline of the card at `pointPx`: the highest-scoring detection (at least 0.25) containing the
// point, else the classical finder on the picture reduced to 640 pixels on its longer side, else an
// outline of the recent card size centred on the point; without recent sizes, the classical finder's
// error text. A failing detector is logged and skipped. With `refine`, the detection is moved onto
// the card's edges when they are clear (refineOutline).
[[nodiscard]] std::variant<Outline, QString> findOutlineAt(const QImage& rgb, QPointF pointPx, const Detector* detector,
                                                           const RecentSizes& recent, bool refine = true,
                                                           bool* refined = nullptr);

// Identifies the card at `point` (normalized) of `frame`, or at the drawn `quad` (normalized, taken
// in the corner order it came with). Takes the frame and lets go of it before returning. Found
// outlines that are not guesses join the recent sizes. A detected outline is embedded together with
// the nearby outlines of IdentifySteps, all matched as views of one card; the result's quad is the
// one whose own best candidate scores highest. The error text when no outline was found or a model
// failed. With a name reader and a namer, when readingCanHelp, the card's title is read too (the
// view the embedding fitted best first, TitleNamer::name) and joined with the embedding match
// (combineWithReadName); the read counts in the matching time.
[[nodiscard]] std::variant<IdentifyResult, QString> identifyCard(const LoadedModels& models, RecentSizes& recent, QImage frame,
                                                                 QPointF point, const std::optional<QStringList>& deck,
                                                                 const std::optional<Quad>& quad,
                                                                 const TitleNamer* namer = nullptr,
                                                                 const IdentifySteps& steps = {}, IdentifyTrace* trace = nullptr);

} // namespace hl::recognition
