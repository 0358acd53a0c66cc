#pragma once

#include "video/quad.h"

#include <QImage>
#include <QPointF>
#include <QSize>

#include <optional>
#include <span>
#include <vector>

// Card outlines in picture pixels: the one corner order every found outline is given, the point
// test, and the detector's side of detection: letterboxing the picture into the detector input
// and reading the detector's output back as outlines.
namespace hl::recognition {

using video::Quad;

// Puts four corners in the order found outlines use: clockwise on screen, starting at the corner
// nearest the top left (smallest x + y, the first in angle order on ties), and turned one more
// place when that makes the first side (0-1) a short side of the card, so corner 0 is the top left
// of the card seen upright or upside down. Sorting is by atan2 about the mean point, ascending.
[[nodiscard]] Quad orderCorners(const Quad& corners);

// Even-odd crossing test over the four corners.
[[nodiscard]] bool quadContains(const Quad& quad, QPointF point);

// Where a picture lies in the detector input: scaled by k to width x height, at left/top; the rest
// of the input is grey. An exact half in the offsets rounds down.
struct Letterbox {
    double k = 1;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Letterbox&, const Letterbox&) = default;
};

[[nodiscard]] Letterbox letterboxFor(QSize picture, QSize input);

// Writes the letterboxed picture into chw: three planes (red, green, blue) of input.width() x
// input.height() floats, values 0 to 1, grey (114, 114, 114) around the picture. The picture is
// scaled to box.width x box.height by area averaging: OpenCV's cv::resize with INTER_AREA on the
// 8-bit RGB pixels (the same call as cv2.resize(..., interpolation=cv2.INTER_AREA)), and only
// then divided by 255. Any QImage format; it is read as RGB.
void fillLetterboxed(const QImage& rgb, const Letterbox& box, QSize input, float* chw);

struct Detection {
    Quad quad{}; // picture pixels, in corner order
    double score = 0;

    friend bool operator==(const Detection&, const Detection&) = default;
};

// The detector's output read as groups of 7 numbers: centre x, centre y, width, height (detector
// input pixels), score, an unused value, rotation in radians. A trailing group of fewer than 7 is
// ignored; detections scoring below minScore (or not a number) are dropped. Corners are mapped
// back to picture pixels through the letterbox. Model order is kept.
[[nodiscard]] std::vector<Detection> decodeDetections(std::span<const float> output, const Letterbox& box,
                                                      double minScore);

// The detection under a point: of those whose quad contains it, the highest score, the first of
// equal scores.
[[nodiscard]] std::optional<Detection> detectionAt(const std::vector<Detection>& detections, QPointF point);

// Moving a rough outline (a detection) onto the card's own edges. Each side is searched for the
// straight edge nearby with the strongest steady change of colour across it (offsets up to
// kReach of the card's long side outwards or inwards, turns up to kTurnDegrees); the corners are
// where the found edges meet. A side whose best edge is faint keeps its rough line. None when
// the result does not look like the same card: a corner moved more than kMaxMove of the long
// side, or the sides' proportions far from a card's.
struct EdgeSearch {
    static constexpr double kReach = 0.12;
    static constexpr int kTurnDegrees = 8;
    // Mean colour change across an edge (sum of the three channels' absolute steps, 0 to 765)
    // below which a side keeps its rough line.
    static constexpr double kFaintEdge = 24;
    // Of the edges found across a side, the outermost at least this share as strong as the
    // strongest is the card's (its printed border and frame make edges inside it).
    static constexpr double kOuterShare = 0.35;
    static constexpr double kMaxMove = 0.22;
    // Long side over short side of the result (a card is 88 / 63 = 1.40; a camera's slant changes
    // it a little).
    static constexpr double kMinAspect = 1.15;
    static constexpr double kMaxAspect = 1.75;
};
[[nodiscard]] std::optional<Quad> refineOutline(const QImage& rgb, const Quad& roughPx);

} // namespace hl::recognition
