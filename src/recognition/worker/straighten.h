#pragma once

#include "video/quad.h"

#include <QImage>
#include <QSize>

#include <array>

// Cutting a card out of a picture and straightening it: the embedding model's input and the
// pictures kept as recognition samples. Both map the output through the square-to-quad homography
// of the card's outline, skipping kInset of the card at every edge, and sample bilinearly with
// pixel centres at half-integer positions (edge pixels repeat outside the picture).
namespace hl::recognition {

using video::Quad;

// The share of the card skipped at each edge (its border and the outline's slack).
inline constexpr double kInset = 0.035;

inline constexpr QSize kSampleSize{224, 308};

// Writes the card outlined by quadPx (picture pixels, corner 0 = the card's top left) into chw:
// three planes (red, green, blue) of input.width() x input.height() floats, values 0 to 1. crop is
// [x0, y0, x1, y1] of the straightened card in card coordinates 0 to 1; turned straightens the card
// upside down (as if corner 2 were its top left). Any QImage format; it is read as RGB.
void straightenForEmbedding(const QImage& rgb, const Quad& quadPx, const std::array<double, 4>& crop, QSize input,
                            bool turned, float* chw);

// The whole card (no crop, not turned) as a kSampleSize opaque RGB picture.
[[nodiscard]] QImage straightenSample(const QImage& rgb, const Quad& quadPx);

} // namespace hl::recognition
