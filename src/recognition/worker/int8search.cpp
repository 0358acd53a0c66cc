#include "recognition/worker/int8search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/simd.h"

// Float dot products: both paths add each product into lane (element mod 8) in element order and
// finish with reduceLanes, and the file is built without fused multiply-adds (see CMakeLists.txt),
// so they agree to the bit. The vector path takes four rows at a time against one or two views, so
// eight independent sums are in flight and each view's floats are loaded once per four rows.
//
// Screening dot products are integers, exact on every path. The vector paths take four
// consecutive rows against two views at a time, 32 bytes per step: AVX2 multiplies the unsigned
// view bytes with the signed row bytes in pairs (vpmaddubsw: 7-bit view values keep each pair
// within 16 bits) and widens the pairs to 32 bits; AVX-512 VNNI does both in one instruction
// (vpdpbusd). The quick pass then works out the bounds of eight entries at a time and writes out
// only the few entries that pass.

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

// The bounds of entry k of the quick pass, sumOf(v) being its screening sum with view v. Every path
// decides with this one function, so all keep the same entries with the same bounds.
struct Bounds {
    double lower;
    double upper;
};

template <typename SumOf>
Bounds boundsOf(SumOf sumOf, int32_t k, const ScreeningQuery& query, const ScreeningEntries& e)
{
    double raw = 0;
    for (int v = 0; v < query.viewCount; ++v) {
        const double d = double(sumOf(v) - e.offsets[k]) * query.unscale[v];
        raw = v == 0 ? d : std::max(raw, d);
    }
    const double approximate = raw * double(e.scales[k]);
    const double error = double(e.errorScales[k]) * query.reach + std::abs(approximate) * 1e-12;
    return {approximate - error, approximate + error};
}

// Appends entry k to the outputs when its upper bound is not below the floor.
struct Passing {
    double floor;
    int32_t* entries;
    double* lower;
    double* upper;
    int32_t found = 0;

    void offer(int32_t k, Bounds b)
    {
        if (b.upper < floor)
            return;
        entries[found] = k;
        lower[found] = b.lower;
        upper[found] = b.upper;
        ++found;
    }
};

void screenPortable(const int8_t* vectors, int dim, int32_t from, int32_t n, const ScreeningQuery& query,
                    const ScreeningEntries& e, Passing& out)
{
    for (int32_t k = from; k < n; ++k) {
        const int8_t* row = vectors + ptrdiff_t(k) * dim;
        out.offer(k, boundsOf([&](int v) { return screeningDot(row, query.views + ptrdiff_t(v) * dim, 0, dim); }, k,
                              query, e));
    }
}

#ifdef HL_X86

// The 256-bit form of vpdpbusd needs AVX-512 VNNI and AVX-512VL; the compiler's check also asks
// whether the system saves the AVX-512 registers.
bool hasVnni()
{
    static const bool has = hasAvx2() && __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("avx512vl");
    return has;
}

HL_AVX2_BEGIN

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

struct Avx2Multiply {
    static __m256i step(__m256i acc, __m256i view, __m256i row)
    {
        return _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_maddubs_epi16(view, row), _mm256_set1_epi16(1)));
    }
};

// vpdpbusd adds the four products of unsigned view bytes with signed row bytes to each 32-bit
// lane, without saturating. Written as assembly so that this AVX2 code can hold it; run only where
// hasVnni() says the processor has it.
struct VnniMultiply {
    static __m256i step(__m256i acc, __m256i view, __m256i row)
    {
        asm("vpdpbusd {%2, %1, %0|%0, %1, %2}" : "+v"(acc) : "v"(view), "vm"(row));
        return acc;
    }
};

// Four consecutive rows against V views (1 or 2, one after another): the exact sums as
// [row 0..3 with view 0 | row 0..3 with view 1], zero for a missing second view.
template <typename Multiply, int V>
[[gnu::always_inline]] inline __m256i blockSums(const int8_t* rows, int dim, const uint8_t* views)
{
    __m256i acc[kRowsPerBlock][2];
    for (auto& r : acc)
        for (auto& a : r)
            a = _mm256_setzero_si256();
    int i = 0;
    for (; i + kScreeningStep <= dim; i += kScreeningStep) {
        __m256i q[V];
        for (int v = 0; v < V; ++v)
            q[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(views + ptrdiff_t(v) * dim + i));
        for (int k = 0; k < kRowsPerBlock; ++k) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + ptrdiff_t(k) * dim + i));
            for (int v = 0; v < V; ++v)
                acc[k][v] = Multiply::step(acc[k][v], q[v], x);
        }
    }
    // Pairwise sums within 128-bit halves, then the two halves added.
    const __m256i a = _mm256_hadd_epi32(_mm256_hadd_epi32(acc[0][0], acc[1][0]), _mm256_hadd_epi32(acc[2][0], acc[3][0]));
    const __m256i b = _mm256_hadd_epi32(_mm256_hadd_epi32(acc[0][1], acc[1][1]), _mm256_hadd_epi32(acc[2][1], acc[3][1]));
    __m256i sums = _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
    if (i < dim) {
        alignas(32) int32_t tail[2 * kRowsPerBlock] = {};
        for (int v = 0; v < V; ++v)
            for (int k = 0; k < kRowsPerBlock; ++k)
                tail[v * kRowsPerBlock + k] = screeningDot(rows + ptrdiff_t(k) * dim, views + ptrdiff_t(v) * dim, i, dim);
        sums = _mm256_add_epi32(sums, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
    }
    return sums;
}

// Whole blocks of four rows; returns the first row left to the portable loop.
template <typename Multiply>
int32_t screeningAvx2(const int8_t* vectors, int dim, int32_t n, const uint8_t* views, int viewCount, int32_t* out)
{
    int32_t k = 0;
    for (; k + kRowsPerBlock <= n; k += kRowsPerBlock) {
        const int8_t* rows = vectors + ptrdiff_t(k) * dim;
        for (int v = 0; v < viewCount; v += 2) {
            alignas(32) int32_t sums[2 * kRowsPerBlock];
            const bool pair = v + 1 < viewCount;
            const __m256i s = pair ? blockSums<Multiply, 2>(rows, dim, views + ptrdiff_t(v) * dim)
                                   : blockSums<Multiply, 1>(rows, dim, views + ptrdiff_t(v) * dim);
            _mm256_store_si256(reinterpret_cast<__m256i*>(sums), s);
            for (int j = 0; j < kRowsPerBlock; ++j) {
                out[(k + j) * ptrdiff_t(viewCount) + v] = sums[j];
                if (pair)
                    out[(k + j) * ptrdiff_t(viewCount) + v + 1] = sums[kRowsPerBlock + j];
            }
        }
    }
    return k;
}

// The vector paths first look at eight entries at a time in float arithmetic, with bounds made
// wider than the double ones of boundsOf by more than float rounding can take away: a relative
// kSlack on the score and on the reach, and kTiny for results below float's normal range (or
// flushed to zero). Overflow gives an infinity or NaN, which passes. Only the entries that pass go
// through boundsOf, so the float look decides nothing on its own.
constexpr float kSlack = 1e-4f;
constexpr float kTiny = 1e-30f;

float floatAtMost(double x)
{
    const float f = float(x);
    return double(f) > x ? std::nextafter(f, -INFINITY) : f;
}

float floatAtLeast(double x)
{
    const float f = float(x);
    return double(f) < x ? std::nextafter(f, INFINITY) : f;
}

// Whole blocks of eight rows of the quick pass with one or two views; returns the first row left
// to the portable loop. Up to 256 rows at a time: first their sums, four rows at a time, into a
// small table that stays in the first-level cache, then their bounds, eight at a time. Two tight
// loops run faster than one doing both.
template <typename Multiply, int V>
int32_t screenAvx2(const int8_t* vectors, int dim, int32_t n, const ScreeningQuery& query, const ScreeningEntries& e,
                   Passing& out)
{
    constexpr int kBlock = 2 * kRowsPerBlock;
    constexpr int32_t kPart = 256;
    const __m256 floor = _mm256_set1_ps(floatAtMost(out.floor));
    const __m256 reach = _mm256_set1_ps(floatAtLeast(query.reach * (1 + double(kSlack))));
    const __m256 unscale0 = _mm256_set1_ps(float(query.unscale[0]));
    const __m256 unscale1 = _mm256_set1_ps(float(query.unscale[V - 1]));
    const __m256 relative = _mm256_set1_ps(kSlack), tiny = _mm256_set1_ps(kTiny), sign = _mm256_set1_ps(-0.0f);
    alignas(32) int32_t sums[2][kPart]; // per view, the part's rows in order
    int32_t done = 0;
    while (n - done >= kBlock) {
        const int32_t size = std::min(kPart, (n - done) / kBlock * kBlock);
        const int8_t* part = vectors + ptrdiff_t(done) * dim;
        for (int32_t k = 0; k < size; k += kRowsPerBlock) {
            const __m256i s = blockSums<Multiply, V>(part + ptrdiff_t(k) * dim, dim, query.views);
            _mm_store_si128(reinterpret_cast<__m128i*>(sums[0] + k), _mm256_castsi256_si128(s));
            _mm_store_si128(reinterpret_cast<__m128i*>(sums[1] + k), _mm256_extracti128_si256(s, 1));
        }
        for (int32_t k = 0; k < size; k += kBlock) {
            const int32_t at = done + k;
            const __m256i offset = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e.offsets + at));
            const auto rounded = [&](int v, __m256 unscale) {
                const __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(sums[v] + k));
                return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(s, offset)), unscale);
            };
            const __m256 raw = V == 2 ? _mm256_max_ps(rounded(0, unscale0), rounded(1, unscale1)) : rounded(0, unscale0);
            const __m256 approximate = _mm256_mul_ps(raw, _mm256_loadu_ps(e.scales + at));
            const __m256 error = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(e.errorScales + at), reach),
                              _mm256_mul_ps(_mm256_andnot_ps(sign, approximate), relative)),
                tiny);
            // Not below the floor, as the portable loop keeps them; NaN passes.
            int passing = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_add_ps(approximate, error), floor, _CMP_NLT_UQ));
            for (; passing != 0; passing &= passing - 1) {
                const int j = std::countr_zero(unsigned(passing));
                out.offer(at + j, boundsOf([&](int v) { return sums[v][k + j]; }, at + j, query, e));
            }
        }
        done += size;
    }
    return done;
}

// Any number of views: the sums of up to 64 rows at a time, then their bounds one by one.
template <typename Multiply>
int32_t screenAnyAvx2(const int8_t* vectors, int dim, int32_t n, const ScreeningQuery& query,
                      const ScreeningEntries& e, Passing& out)
{
    constexpr int32_t kPart = 64;
    std::vector<int32_t> sums(size_t(kPart) * size_t(query.viewCount));
    int32_t k = 0;
    while (k < n) {
        const int32_t size = std::min(kPart, n - k);
        const int32_t done = screeningAvx2<Multiply>(vectors + ptrdiff_t(k) * dim, dim, size, query.views,
                                                     query.viewCount, sums.data());
        for (int32_t j = 0; j < done; ++j)
            out.offer(k + j, boundsOf([&](int v) { return sums[size_t(j) * size_t(query.viewCount) + size_t(v)]; },
                                      k + j, query, e));
        k += done;
        if (done < size)
            break;
    }
    return k;
}

template <typename Multiply>
int32_t screenAvx2(const int8_t* vectors, int dim, int32_t n, const ScreeningQuery& query, const ScreeningEntries& e,
                   Passing& out)
{
    switch (query.viewCount) {
    case 1:
        return screenAvx2<Multiply, 1>(vectors, dim, n, query, e, out);
    case 2:
        return screenAvx2<Multiply, 2>(vectors, dim, n, query, e, out);
    default:
        return screenAnyAvx2<Multiply>(vectors, dim, n, query, e, out);
    }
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
    int32_t from = 0;
#ifdef HL_X86
    if (path == SearchPath::Best && hasVnni())
        from = screeningAvx2<VnniMultiply>(vectors, dim, rowCount, views, viewCount, out);
    else if (path != SearchPath::Portable && hasAvx2())
        from = screeningAvx2<Avx2Multiply>(vectors, dim, rowCount, views, viewCount, out);
#endif
    screeningPortable(vectors + ptrdiff_t(from) * dim, dim, rowCount - from, views, viewCount,
                      out + ptrdiff_t(from) * viewCount);
}

int32_t screenRows(const int8_t* vectors, int dim, int32_t rowCount, const ScreeningQuery& query,
                   const ScreeningEntries& from, double floor, int32_t* entries, double* lower, double* upper,
                   SearchPath path)
{
    if (rowCount <= 0 || dim <= 0 || query.viewCount <= 0)
        return 0;
    Passing out{floor, entries, lower, upper};
    int32_t done = 0;
#ifdef HL_X86
    if (path == SearchPath::Best && hasVnni())
        done = screenAvx2<VnniMultiply>(vectors, dim, rowCount, query, from, out);
    else if (path != SearchPath::Portable && hasAvx2())
        done = screenAvx2<Avx2Multiply>(vectors, dim, rowCount, query, from, out);
#endif
    screenPortable(vectors, dim, done, rowCount, query, from, out);
    return out.found;
}

} // namespace hl::recognition
