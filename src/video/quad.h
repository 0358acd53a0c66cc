#pragma once

#include <QJsonValue>
#include <QPointF>
#include <QSize>

#include <array>
#include <optional>

namespace hl::video {

// Four corners in normalized picture coordinates (0 to 1, origin top left). A quad a user marks
// lists its corners top-left, top-right, bottom-right, bottom-left.
using Quad = std::array<QPointF, 4>;

// The corners the keystone editor starts from.
inline constexpr Quad kDefaultQuad{QPointF(0.12, 0.12), QPointF(0.88, 0.12), QPointF(0.88, 0.88),
                                   QPointF(0.12, 0.88)};

// The smallest share of the picture a straightening quad must enclose.
inline constexpr double kMinStraighteningArea = 0.03;

// Turns a normalized point clockwise by a multiple of 90 degrees (negative angles wrap); other
// angles leave it unchanged. Turned coordinates are rounded to 4 decimals.
[[nodiscard]] QPointF rotatePoint(QPointF point, int degrees);

// Turns every corner and reorders them so the list still starts at the top-left corner of the
// turned picture. Turning by -degrees undoes it (up to the rounding).
[[nodiscard]] Quad rotateQuad(const Quad& quad, int degrees);

// The signed area by the shoelace formula; positive for clockwise corners on screen.
[[nodiscard]] double signedArea(const Quad& quad);

// True when the quad encloses at least kMinStraighteningArea, is convex and goes round clockwise
// on screen (top-left, top-right, bottom-right, bottom-left).
[[nodiscard]] bool quadFitsForStraightening(const Quad& quad);

// The size of the straightened picture of a frameWidth x frameHeight frame: the quad's mean
// width and height, scaled so the result just fits the frame in one direction, each side even
// and at least 2.
[[nodiscard]] QSize straightenedSize(const Quad& quad, int frameWidth, int frameHeight);

// Stored form: [{"x": .., "y": ..}, ..] with four entries. Coordinates are limited to 0 to 1 and
// one that is not a number reads as 0.5; anything but a list of four gives nothing.
[[nodiscard]] std::optional<Quad> quadFromJson(const QJsonValue& value);
[[nodiscard]] QJsonValue quadToJson(const Quad& quad);

} // namespace hl::video
