#pragma once

#include <cstdint>
#include <span>

// The card index's inner loops: dot products of 8-bit rows with float vectors, and exact integer
// dot products with small unsigned vectors for a quick first pass over the whole index.
namespace hl::recognition {

// Best: the fastest the processor offers (AVX-512 VNNI's byte dot products where it has them, else
// AVX2); Avx2: AVX2 alone, even where the processor offers more; Portable: the plain loops other
// processors run. All give the same bits.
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

// A query rounded for the quick pass: viewCount vectors of dim values from 0 to
// kLargestScreeningValue one after another, per view the factor taking its dot products back to
// the float ones, and how far the rounded scores can be from the exact ones per unit of an
// entry's error scale.
struct ScreeningQuery {
    const uint8_t* views;
    int viewCount;
    const double* unscale;
    double reach;
};

// Per entry, from the first screened row on: the offset its screening sums carry, its scale, and
// its error scale (what the query's reach is multiplied by).
struct ScreeningEntries {
    const int32_t* offsets;
    const float* scales;
    const float* errorScales;
};

// The quick pass over the first rowCount rows. An entry's approximate score is the largest over
// the views v of (its screening sum with v - its offset) * unscale[v], times its scale; its exact
// score lies within errorScale * reach (plus 1e-12 of the approximate score) to either side. The
// entries whose upper bound is not below `floor` go to entries, lower and upper in row order;
// returns how many. Each output needs room for rowCount.
int32_t screenRows(const int8_t* vectors, int dim, int32_t rowCount, const ScreeningQuery& query,
                   const ScreeningEntries& from, double floor, int32_t* entries, double* lower, double* upper,
                   SearchPath path = SearchPath::Best);

} // namespace hl::recognition
