#pragma once

#include <cstdint>
#include <span>

// The card index's inner loop: dot products of 8-bit rows with float vectors.
namespace hl::recognition {

// Best uses AVX2 where the processor has it; Portable is the plain loop other processors run.
// Both give the same bits: each dot product is summed in eight lanes (element i goes to lane
// i mod 8, in order) which are then added pairwise in one fixed order, with no fused multiply-adds.
enum class SearchPath { Best, Portable };

// For each of the rows listed (row numbers into `vectors`, rows of `dim` values one after another),
// the largest over the views of the dot product of that row with the view: views holds viewCount
// vectors of dim floats one after another. out has one value per listed row.
void largestDotProducts(const int8_t* vectors, int dim, std::span<const int32_t> rows, const float* views,
                        int viewCount, float* out, SearchPath path = SearchPath::Best);

// The same over the first rowCount rows in order.
void largestDotProducts(const int8_t* vectors, int dim, int32_t rowCount, const float* views, int viewCount,
                        float* out, SearchPath path = SearchPath::Best);

} // namespace hl::recognition
