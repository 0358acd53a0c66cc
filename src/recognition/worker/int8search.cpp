#include "recognition/worker/int8search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/simd.h"

// Float dot products: both paths add each product into lane (element mod 8) in element order and
// finish with reduceLanes, and the file is built without fused multiply-adds (see CMakeLists.txt),
// so they agree to the bit. The vector path takes four rows at a time against one or two views, so
// eight independent sums are in flight and each view's floats are loaded once per four rows.
//
// Screening dot products are integers, exact on every path: AVX2 multiplies 32 bytes of a row
// with the view in pairs (vpmaddubsw: 7-bit view values keep each pair within 16 bits) and widens
// the pairs to 32 bits.

namespace hl::recognition {

namespace {

constexpr int kLanes = 8;
constexpr int kRowsPerBlock = 4;
constexpr int kScreeningStep = 32;

float reduceLanes(const float* l)
{
    const float s0 = l[0] + l[4], s1 = l[1] + l[5], s2 = l[2] + l[6], s3 = l[3] + l[7];
    return (s0 + s2) + (s1 + s3);
}

// Adds the elements from `from` on (fewer than 8) to their lanes and reduces.
float finishLanes(float* lanes, const int8_t* row, const float* view, int from, int dim)
{
    for (int i = from; i < dim; ++i)
        lanes[i - from] += float(row[i]) * view[i];
    return reduceLanes(lanes);
}

float dotPortable(const int8_t* row, const float* view, int dim)
{
    float lanes[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= dim; i += kLanes)
        for (int j = 0; j < kLanes; ++j)
            lanes[j] += float(row[i + j]) * view[i + j];
    return finishLanes(lanes, row, view, i, dim);
}

int32_t screeningDot(const int8_t* row, const uint8_t* view, int from, int dim)
{
    int32_t sum = 0;
    for (int i = from; i < dim; ++i)
        sum += int32_t(row[i]) * int32_t(view[i]);
    return sum;
}

struct AllRows {
    int32_t operator()(int32_t k) const { return k; }
};

struct ListedRows {
    const int32_t* rows;
    int32_t operator()(int32_t k) const { return rows[k]; }
};

template <typename Rows>
void largestPortable(const int8_t* vectors, int dim, Rows rows, int32_t n, const float* views, int viewCount,
                     float* out)
{
    for (int32_t k = 0; k < n; ++k) {
        const int8_t* row = vectors + ptrdiff_t(rows(k)) * dim;
        float best = dotPortable(row, views, dim);
        for (int v = 1; v < viewCount; ++v) {
            const float d = dotPortable(row, views + ptrdiff_t(v) * dim, dim);
            if (d > best)
                best = d;
        }
        out[k] = best;
    }
}

void screeningPortable(const int8_t* vectors, int dim, int32_t n, const uint8_t* views, int viewCount, int32_t* out)
{
    for (int32_t k = 0; k < n; ++k)
        for (int v = 0; v < viewCount; ++v)
            out[ptrdiff_t(k) * viewCount + v] =
                screeningDot(vectors + ptrdiff_t(k) * dim, views + ptrdiff_t(v) * dim, 0, dim);
}

void boundsPortable(const int32_t* sums, int viewCount, const int32_t* offsets, const float* scales,
                    const float* errorScales, const double* unscale, double reach, int32_t from, int32_t n,
                    double* lower, double* upper)
{
    for (int32_t k = from; k < n; ++k) {
        const int32_t* s = sums + ptrdiff_t(k) * viewCount;
        double raw = double(s[0] - offsets[k]) * unscale[0];
        for (int v = 1; v < viewCount; ++v)
            raw = std::max(raw, double(s[v] - offsets[k]) * unscale[v]);
        const double approximate = raw * double(scales[k]);
        const double error = double(errorScales[k]) * reach + std::abs(approximate) * 1e-12;
        lower[k] = approximate - error;
        upper[k] = approximate + error;
    }
}

#ifdef HL_X86

HL_AVX2_BEGIN

// The rows of one block: a last block of fewer rows repeats its last row.
void blockRows(const int8_t* vectors, int dim, int32_t first, int real, const int8_t** block)
{
    for (int j = 0; j < kRowsPerBlock; ++j)
        block[j] = vectors + ptrdiff_t(first + std::min(j, real - 1)) * dim;
}

// Four rows against V views; best[k] is the largest of row k's V dot products.
template <int V>
void largestBlockAvx2(const int8_t* const* row, const float* views, int dim, float* best)
{
    __m256 acc[kRowsPerBlock][V];
    for (auto& r : acc)
        for (auto& a : r)
            a = _mm256_setzero_ps();
    int i = 0;
    for (; i + kLanes <= dim; i += kLanes) {
        __m256 q[V];
        for (int v = 0; v < V; ++v)
            q[v] = _mm256_loadu_ps(views + ptrdiff_t(v) * dim + i);
        for (int k = 0; k < kRowsPerBlock; ++k) {
            const __m256 x = _mm256_cvtepi32_ps(
                _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row[k] + i))));
            for (int v = 0; v < V; ++v)
                acc[k][v] = _mm256_add_ps(acc[k][v], _mm256_mul_ps(x, q[v]));
        }
    }
    for (int k = 0; k < kRowsPerBlock; ++k) {
        float d[V];
        for (int v = 0; v < V; ++v) {
            alignas(32) float lanes[kLanes];
            _mm256_store_ps(lanes, acc[k][v]);
            d[v] = finishLanes(lanes, row[k], views + ptrdiff_t(v) * dim, i, dim);
        }
        float b = d[0];
        for (int v = 1; v < V; ++v)
            if (d[v] > b)
                b = d[v];
        best[k] = b;
    }
}

template <typename Rows>
void largestAvx2(const int8_t* vectors, int dim, Rows rows, int32_t n, const float* views, int viewCount, float* out)
{
    for (int32_t k = 0; k < n; k += kRowsPerBlock) {
        const int real = int(std::min<int32_t>(kRowsPerBlock, n - k));
        const int8_t* block[kRowsPerBlock];
        for (int j = 0; j < kRowsPerBlock; ++j)
            block[j] = vectors + ptrdiff_t(rows(k + std::min(j, real - 1))) * dim;
        float best[kRowsPerBlock];
        if (viewCount == 2) {
            largestBlockAvx2<2>(block, views, dim, best);
        } else {
            largestBlockAvx2<1>(block, views, dim, best);
            for (int v = 1; v < viewCount; ++v) {
                float other[kRowsPerBlock];
                largestBlockAvx2<1>(block, views + ptrdiff_t(v) * dim, dim, other);
                for (int j = 0; j < kRowsPerBlock; ++j)
                    if (other[j] > best[j])
                        best[j] = other[j];
            }
        }
        std::copy_n(best, real, out + k);
    }
}

// Four rows against two views (or one), 32 bytes per step: vpmaddubsw multiplies the unsigned
// view bytes with the signed row bytes and adds pairs into 16 bits, vpmaddwd with ones widens and
// adds pairs into 32 bits. The eight accumulators' lanes are summed together at the end. Writes the
// first `real` rows' sums for views firstView to firstView + V - 1.
template <int V>
void screeningBlockAvx2(const int8_t* const* row, int real, const uint8_t* views, int dim, int viewCount,
                        int firstView, int32_t* out)
{
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i acc[kRowsPerBlock * 2];
    for (auto& a : acc)
        a = _mm256_setzero_si256();
    int i = 0;
    for (; i + kScreeningStep <= dim; i += kScreeningStep) {
        __m256i q[V];
        for (int v = 0; v < V; ++v)
            q[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(views + ptrdiff_t(firstView + v) * dim + i));
        for (int k = 0; k < kRowsPerBlock; ++k) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row[k] + i));
            for (int v = 0; v < V; ++v)
                acc[2 * k + v] =
                    _mm256_add_epi32(acc[2 * k + v], _mm256_madd_epi16(_mm256_maddubs_epi16(q[v], x), ones));
        }
    }
    // Pairwise sums within 128-bit halves, then the two halves of each accumulator added.
    const __m256i h01 = _mm256_hadd_epi32(acc[0], acc[1]), h23 = _mm256_hadd_epi32(acc[2], acc[3]);
    const __m256i h45 = _mm256_hadd_epi32(acc[4], acc[5]), h67 = _mm256_hadd_epi32(acc[6], acc[7]);
    const __m256i x = _mm256_hadd_epi32(h01, h23), y = _mm256_hadd_epi32(h45, h67);
    alignas(32) int32_t sums[kRowsPerBlock * 2];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums),
                       _mm256_add_epi32(_mm256_permute2x128_si256(x, y, 0x20),
                                        _mm256_permute2x128_si256(x, y, 0x31)));
    for (int k = 0; k < real; ++k)
        for (int v = 0; v < V; ++v)
            out[k * viewCount + firstView + v] =
                sums[2 * k + v] + screeningDot(row[k], views + ptrdiff_t(firstView + v) * dim, i, dim);
}

void screeningAvx2(const int8_t* vectors, int dim, int32_t n, const uint8_t* views, int viewCount, int32_t* out)
{
    for (int32_t k = 0; k < n; k += kRowsPerBlock) {
        const int real = int(std::min<int32_t>(kRowsPerBlock, n - k));
        const int8_t* block[kRowsPerBlock];
        blockRows(vectors, dim, k, real, block);
        int32_t* target = out + ptrdiff_t(k) * viewCount;
        int v = 0;
        for (; v + 2 <= viewCount; v += 2)
            screeningBlockAvx2<2>(block, real, views, dim, viewCount, v, target);
        if (v < viewCount)
            screeningBlockAvx2<1>(block, real, views, dim, viewCount, v, target);
    }
}

// Two views, four entries at a time; returns the first entry left to the portable loop.
int32_t boundsAvx2(const int32_t* sums, const int32_t* offsets, const float* scales, const float* errorScales,
                   const double* unscale, double reach, int32_t n, double* lower, double* upper)
{
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256d unscale0 = _mm256_set1_pd(unscale[0]), unscale1 = _mm256_set1_pd(unscale[1]);
    const __m256d reachV = _mm256_set1_pd(reach), relative = _mm256_set1_pd(1e-12);
    const __m256d sign = _mm256_set1_pd(-0.0);
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256i pairs = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 2 * ptrdiff_t(k))), split);
        const __m128i offset = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + k));
        const __m256d a = _mm256_mul_pd(
            _mm256_cvtepi32_pd(_mm_sub_epi32(_mm256_castsi256_si128(pairs), offset)), unscale0);
        const __m256d b = _mm256_mul_pd(
            _mm256_cvtepi32_pd(_mm_sub_epi32(_mm256_extracti128_si256(pairs, 1), offset)), unscale1);
        // std::max(a, b) keeps a unless a < b.
        const __m256d raw = _mm256_blendv_pd(a, b, _mm256_cmp_pd(a, b, _CMP_LT_OQ));
        const __m256d approximate = _mm256_mul_pd(raw, _mm256_cvtps_pd(_mm_loadu_ps(scales + k)));
        const __m256d error =
            _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(errorScales + k)), reachV),
                          _mm256_mul_pd(_mm256_andnot_pd(sign, approximate), relative));
        _mm256_storeu_pd(lower + k, _mm256_sub_pd(approximate, error));
        _mm256_storeu_pd(upper + k, _mm256_add_pd(approximate, error));
    }
    return k;
}

HL_AVX2_END

#endif

template <typename Rows>
void largest(const int8_t* vectors, int dim, Rows rows, int32_t n, const float* views, int viewCount, float* out,
             SearchPath path)
{
    if (n <= 0 || dim <= 0 || viewCount <= 0)
        return;
#ifdef HL_X86
    if (path != SearchPath::Portable && hasAvx2()) {
        largestAvx2(vectors, dim, rows, n, views, viewCount, out);
        return;
    }
#endif
    largestPortable(vectors, dim, rows, n, views, viewCount, out);
}

} // namespace

void screeningBounds(const int32_t* sums, int viewCount, const int32_t* offsets, const float* scales,
                     const float* errorScales, const double* unscale, double reach, int32_t n, double* lower,
                     double* upper, SearchPath path)
{
    int32_t from = 0;
#ifdef HL_X86
    if (viewCount == 2 && path != SearchPath::Portable && hasAvx2())
        from = boundsAvx2(sums, offsets, scales, errorScales, unscale, reach, n, lower, upper);
#endif
    boundsPortable(sums, viewCount, offsets, scales, errorScales, unscale, reach, from, n, lower, upper);
}

void largestDotProducts(const int8_t* vectors, int dim, std::span<const int32_t> rows, const float* views,
                        int viewCount, float* out, SearchPath path)
{
    largest(vectors, dim, ListedRows{rows.data()}, int32_t(rows.size()), views, viewCount, out, path);
}

void largestDotProducts(const int8_t* vectors, int dim, int32_t rowCount, const float* views, int viewCount,
                        float* out, SearchPath path)
{
    largest(vectors, dim, AllRows{}, rowCount, views, viewCount, out, path);
}

void screeningDotProducts(const int8_t* vectors, int dim, int32_t rowCount, const uint8_t* views, int viewCount,
                          int32_t* out, SearchPath path)
{
    if (rowCount <= 0 || dim <= 0 || viewCount <= 0)
        return;
#ifdef HL_X86
    if (path != SearchPath::Portable && hasAvx2()) {
        screeningAvx2(vectors, dim, rowCount, views, viewCount, out);
        return;
    }
#endif
    screeningPortable(vectors, dim, rowCount, views, viewCount, out);
}

} // namespace hl::recognition
