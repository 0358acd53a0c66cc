#pragma once

#include <cstdint>
#include <span>

// The card index's inner loops: dot products of 8-bit rows with float vectors, and exact integer
// dot products with small unsigned vectors for a quick first pass over the whole index.
namespace hl::recognition {

// Best: the fastest the processor offers; Avx2: AVX2 where the processor has it, even if it offers
// more (today Best is Avx2); Portable: the plain loops other processors run. All give the same bits.
enum class SearchPath { Best, Avx2, Portable };

// For each of the rows listed (row numbers into `vectors`, rows of `dim` values one after another),
// the largest over the views of the dot product of that row with the view: views holds viewCount
// vectors of dim floats one after another. out has one value per listed row.
// Each dot product is summed in eight lanes (element i goes to lane i mod 8, in order) which are
// then added pairwise in one fixed order, with no fused multiply-adds, on every path.
void largestDotProducts(const int8_t* vectors, int dim, std::span<const int32_t> rows, const float* views,
                        int viewCount, float* out, SearchPath path = SearchPath::Best);

// The same over the first rowCount rows in order.
void largestDotProducts(const int8_t* vectors, int dim, int32_t rowCount, const float* views, int viewCount,
                        float* out, SearchPath path = SearchPath::Best);

// The largest value of the unsigned vectors below (7 bits, so pairs of products fit 16 bits).
inline constexpr int kLargestScreeningValue = 127;
// Rows longer than this could overflow the 32-bit sums.
inline constexpr int kLongestScreenedRow = 65536;

// Exact dot products of the first rowCount rows with viewCount vectors of dim values from 0 to
// kLargestScreeningValue: out[k * viewCount + v] is row k times view v.
void screeningDotProducts(const int8_t* vectors, int dim, int32_t rowCount, const uint8_t* views, int viewCount,
                          int32_t* out, SearchPath path = SearchPath::Best);

// Bounds on the exact scores of n entries from their screening sums (viewCount per entry): the
// approximate score max over v of (sums[k * viewCount + v] - offsets[k]) * unscale[v], times
// scales[k], and the reach errorScales[k] * reach (plus 1e-12 of the score) to either side.
void screeningBounds(const int32_t* sums, int viewCount, const int32_t* offsets, const float* scales,
                     const float* errorScales, const double* unscale, double reach, int32_t n, double* lower,
                     double* upper, SearchPath path = SearchPath::Best);

} // namespace hl::recognition
