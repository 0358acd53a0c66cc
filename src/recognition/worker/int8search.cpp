#include "recognition/worker/int8search.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HL_SEARCH_AVX2 1
#endif

// Both paths add each product into lane (element mod 8) in element order and finish with
// reduceLanes, and the file is built without fused multiply-adds (see CMakeLists.txt), so they
// agree to the bit. The vector path takes four rows at a time against one or two views, so eight
// independent sums are in flight and each view's floats are loaded once per four rows.

namespace hl::recognition {

namespace {

constexpr int kLanes = 8;
constexpr int kRowsPerBlock = 4;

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

struct AllRows {
    int32_t operator()(int32_t k) const { return k; }
};

struct ListedRows {
    const int32_t* rows;
    int32_t operator()(int32_t k) const { return rows[k]; }
};

template <typename Rows>
void portable(const int8_t* vectors, int dim, Rows rows, int32_t n, const float* views, int viewCount, float* out)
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

#ifdef HL_SEARCH_AVX2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Four rows against V views; best[k] is the largest of row k's V dot products.
template <int V>
void blockAvx2(const int8_t* const* row, const float* views, int dim, float* best)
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
void avx2(const int8_t* vectors, int dim, Rows rows, int32_t n, const float* views, int viewCount, float* out)
{
    for (int32_t k = 0; k < n; k += kRowsPerBlock) {
        // A last block of fewer rows repeats its last row and keeps only the real ones.
        const int real = int(std::min<int32_t>(kRowsPerBlock, n - k));
        const int8_t* block[kRowsPerBlock];
        for (int j = 0; j < kRowsPerBlock; ++j)
            block[j] = vectors + ptrdiff_t(rows(k + std::min(j, real - 1))) * dim;
        float best[kRowsPerBlock];
        if (viewCount == 2) {
            blockAvx2<2>(block, views, dim, best);
        } else {
            blockAvx2<1>(block, views, dim, best);
            for (int v = 1; v < viewCount; ++v) {
                float other[kRowsPerBlock];
                blockAvx2<1>(block, views + ptrdiff_t(v) * dim, dim, other);
                for (int j = 0; j < kRowsPerBlock; ++j)
                    if (other[j] > best[j])
                        best[j] = other[j];
            }
        }
        std::copy_n(best, real, out + k);
    }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

template <typename Rows>
void run(const int8_t* vectors, int dim, Rows rows, int32_t n, const float* views, int viewCount, float* out,
         SearchPath path)
{
    if (n <= 0 || dim <= 0 || viewCount <= 0)
        return;
#ifdef HL_SEARCH_AVX2
    if (path == SearchPath::Best && hasAvx2()) {
        avx2(vectors, dim, rows, n, views, viewCount, out);
        return;
    }
#endif
    portable(vectors, dim, rows, n, views, viewCount, out);
}

} // namespace

void largestDotProducts(const int8_t* vectors, int dim, std::span<const int32_t> rows, const float* views,
                        int viewCount, float* out, SearchPath path)
{
    run(vectors, dim, ListedRows{rows.data()}, int32_t(rows.size()), views, viewCount, out, path);
}

void largestDotProducts(const int8_t* vectors, int dim, int32_t rowCount, const float* views, int viewCount,
                        float* out, SearchPath path)
{
    run(vectors, dim, AllRows{}, rowCount, views, viewCount, out, path);
}

} // namespace hl::recognition
