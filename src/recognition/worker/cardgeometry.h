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

} // namespace hl::recognition
