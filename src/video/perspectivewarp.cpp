#include "video/perspectivewarp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/simd.h"

// How a row is warped. The map is projective, so along one output row the input position moves
// on a straight line, monotonically, and curves so little over 8 pixels that straight steps stay
// far below the 1/32 pixel the samples are resolved to. So each row is cut into blocks of 8
// pixels: the exact position (one division) is taken only at the blocks' first columns, the
// anchors, and the pixels in between step evenly, in integers, towards the next anchor. The
// columns after the last anchor take their exact positions. Both paths do exactly this, with the
// same float operations in the same order (the file is built without fused multiply-adds, see
// CMakeLists.txt), so they write the same bytes.
//
// The vector path takes two blocks at a time, one in each half of a 256-bit register: measured from
// each block's corner pixel, positions fit 16 bits, so pairs and weights of 16 pixels are worked out
// together. Each block's pixel pairs come from 16 bytes of each of the two or three input rows it
// touches, picked with byte shuffles; a block spread wider than that (a steep or shrinking map)
// gathers its pairs one by one.

namespace hl::video {

namespace {

constexpr int kBlock = 8;
constexpr int kAnchorBits = 11; // anchors in 1/2048 pixel
constexpr int kFractionBits = 5; // samples in 1/32 pixel
constexpr int kOne = 1 << kFractionBits;
constexpr int kToFraction = kAnchorBits - kFractionBits;
constexpr int kWeightShift = 2 * kFractionBits;

// The map's coefficients scaled to anchor units, and one output row's constant terms.
struct RowMap {
    float mx, my, mw; // per column
    float bx, by, bw; // this row's offsets

    RowMap(const Homography& h, int row)
        : mx(float(h.m[0]) * (1 << kAnchorBits)), my(float(h.m[3]) * (1 << kAnchorBits)), mw(float(h.m[6])),
          bx(float(h.m[1] * row + h.m[2]) * (1 << kAnchorBits)), by(float(h.m[4] * row + h.m[5]) * (1 << kAnchorBits)),
          bw(float(h.m[7] * row + h.m[8]))
    {
    }
};

// One input plane's limits: positions stay inside [0, size - 1] (edges replicated); the first pixel
// of a bilinear pair stays at most at size - 2 so that its neighbour is inside too.
struct PlaneLimits {
    float maxX, maxY; // in anchor units
    int lastPairX, lastPairY;
    int width, height;

    explicit PlaneLimits(QSize in)
        : maxX(float((in.width() - 1) << kAnchorBits)), maxY(float((in.height() - 1) << kAnchorBits)),
          lastPairX(std::max(0, in.width() - 2)), lastPairY(std::max(0, in.height() - 2)), width(in.width()),
          height(in.height())
    {
    }
};

// The clamped coordinate in anchor units, rounded to nearest with ties to even as the vector
// conversion does. A NaN lands on 0.
inline int anchorUnits(float v, float max)
{
    v = v > 0.0f ? v : 0.0f;
    v = v < max ? v : max;
#ifdef HL_X86
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    return int(std::lrint(v));
#endif
}

struct Position {
    int x, y;
};

inline Position exactPosition(const RowMap& m, const PlaneLimits& lim, int column)
{
    const float cf = float(column);
    const float nx = m.mx * cf + m.bx;
    const float ny = m.my * cf + m.by;
    const float nw = m.mw * cf + m.bw;
    const float inv = 1.0f / nw;
    return {anchorUnits(nx * inv, lim.maxX), anchorUnits(ny * inv, lim.maxY)};
}

// The position of pixel `step` (0 to 7) of the block running from a towards b.
inline int between(int a, int b, int step)
{
    return a + (((b - a) * step) >> 3);
}

// Writes one pixel of every plane from its position in anchor units.
inline void samplePixel(const PlaneLimits& lim, int row, int column, int ax, int ay, std::span<const WarpPlane> planes)
{
    const int xf = (ax + (1 << (kToFraction - 1))) >> kToFraction;
    const int yf = (ay + (1 << (kToFraction - 1))) >> kToFraction;
    const int x0 = std::min(xf >> kFractionBits, lim.lastPairX);
    const int y0 = std::min(yf >> kFractionBits, lim.lastPairY);
    const int fx = xf - (x0 << kFractionBits);
    const int fy = yf - (y0 << kFractionBits);
    const int x1 = std::min(x0 + 1, lim.width - 1);
    const int y1 = std::min(y0 + 1, lim.height - 1);
    for (const WarpPlane& p : planes) {
        const uint8_t* top = p.src + qsizetype(y0) * p.srcStride;
        const uint8_t* bottom = p.src + qsizetype(y1) * p.srcStride;
        const int upper = top[x0] * (kOne - fx) + top[x1] * fx;
        const int lower = bottom[x0] * (kOne - fx) + bottom[x1] * fx;
        p.dst[qsizetype(row) * p.dstStride + column] =
            uint8_t((upper * (kOne - fy) + lower * fy + (1 << (kWeightShift - 1))) >> kWeightShift);
    }
}

// The anchors of one row: columns 0, 8, 16, ... up to the last one inside the row.
struct Anchors {
    std::vector<int> xs, ys;
    int count = 0;

    void resize(int outWidth)
    {
        count = (outWidth - 1) / kBlock + 1;
        xs.resize(size_t(count));
        ys.resize(size_t(count));
    }
};

void anchorsPortable(const RowMap& m, const PlaneLimits& lim, Anchors& a, int from)
{
    for (int k = from; k < a.count; ++k) {
        const Position p = exactPosition(m, lim, k * kBlock);
        a.xs[size_t(k)] = p.x;
        a.ys[size_t(k)] = p.y;
    }
}

// Blocks [from, blocks) of a row, pixel by pixel.
void blocksPortable(const Anchors& a, const PlaneLimits& lim, int row, int from, int blocks,
                    std::span<const WarpPlane> planes)
{
    for (int b = from; b < blocks; ++b)
        for (int i = 0; i < kBlock; ++i)
            samplePixel(lim, row, b * kBlock + i, between(a.xs[size_t(b)], a.xs[size_t(b) + 1], i),
                        between(a.ys[size_t(b)], a.ys[size_t(b) + 1], i), planes);
}

#ifdef HL_X86

// Only the functions below are built for AVX2; they run only where the processor has it. They are
// all internal, so passing vectors by value between them changes no interface.
HL_AVX2_BEGIN

// Eight anchors at a time; returns the first anchor left to the portable loop.
int anchorsAvx2(const RowMap& m, const PlaneLimits& lim, Anchors& a)
{
    const __m256 mx = _mm256_set1_ps(m.mx), my = _mm256_set1_ps(m.my), mw = _mm256_set1_ps(m.mw);
    const __m256 bx = _mm256_set1_ps(m.bx), by = _mm256_set1_ps(m.by), bw = _mm256_set1_ps(m.bw);
    const __m256 columns = _mm256_setr_ps(0, 8, 16, 24, 32, 40, 48, 56);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 maxX = _mm256_set1_ps(lim.maxX), maxY = _mm256_set1_ps(lim.maxY);
    int k = 0;
    for (; k + 8 <= a.count; k += 8) {
        const __m256 cf = _mm256_add_ps(_mm256_set1_ps(float(k * kBlock)), columns);
        const __m256 nx = _mm256_add_ps(_mm256_mul_ps(mx, cf), bx);
        const __m256 ny = _mm256_add_ps(_mm256_mul_ps(my, cf), by);
        const __m256 nw = _mm256_add_ps(_mm256_mul_ps(mw, cf), bw);
        const __m256 inv = _mm256_div_ps(one, nw);
        // max(v, 0) returns its second operand for a NaN, as the portable clamp does.
        const __m256 x = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(nx, inv), zero), maxX);
        const __m256 y = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(ny, inv), zero), maxY);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.xs.data() + k), _mm256_cvtps_epi32(x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.ys.data() + k), _mm256_cvtps_epi32(y));
    }
    return k;
}

// The first pixel of the bilinear pair at an anchor position.
inline int firstOfPair(int anchor, int lastPair)
{
    return std::min(((anchor + (1 << (kToFraction - 1))) >> kToFraction) >> kFractionBits, lastPair);
}

// Block b's pixel pairs lie between those of its anchor and of the next one (positions are
// monotone along the row). It is near when they fit in 16 bytes of two or three neighbouring
// input rows.
struct Span {
    int left, top;  // the smallest first pixel of a pair, across and down
    bool near;
    bool twoRows;   // the block reaches into the row below `top + 1`

    Span(const Anchors& a, const PlaneLimits& lim, int b)
    {
        const int x0 = firstOfPair(a.xs[size_t(b)], lim.lastPairX), x1 = firstOfPair(a.xs[size_t(b) + 1], lim.lastPairX);
        const int y0 = firstOfPair(a.ys[size_t(b)], lim.lastPairY), y1 = firstOfPair(a.ys[size_t(b) + 1], lim.lastPairY);
        left = std::min(x0, x1);
        top = std::min(y0, y1);
        near = std::abs(x1 - x0) <= 14 && std::abs(y1 - y0) <= 1;
        twoRows = y0 != y1;
    }
};

// The 8 positions of block b along one axis, in 32nds of a pixel from `origin` pixels: the pixels
// step evenly from anchor b towards anchor b + 1, rounded to 32nds.
[[gnu::always_inline]] inline __m256i stepped(const std::vector<int>& anchors, int b, int origin)
{
    const int from = anchors[size_t(b)], to = anchors[size_t(b) + 1];
    // Moving the origin by whole pixels (multiples of 64 anchor units) commutes with the rounding.
    const __m256i base = _mm256_set1_epi32(from + (1 << (kToFraction - 1)) - (origin << kAnchorBits));
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i along = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(to - from), steps), 3);
    return _mm256_srai_epi32(_mm256_add_epi32(base, along), kToFraction);
}

// Two 8-lane 32-bit vectors as one 16-lane 16-bit vector, a's lanes in the low half.
[[gnu::always_inline]] inline __m256i packHalves(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

[[gnu::always_inline]] inline __m256i halves16(int low, int high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi16(short(low))), _mm_set1_epi16(short(high)), 1);
}

// Blocks b and c, both near, as the two halves of 16 lanes: positions relative to each block's
// corner fit 16 bits, so the pairs, weights and row choice of 16 pixels are worked out at once.
// The pixel pairs come from byte shuffles of 16-byte loads. With c == b the block is written once,
// 8 bytes.
[[gnu::always_inline]] inline void nearBlocks(const Anchors& a, const PlaneLimits& lim, int row, int b, int c,
                                             const Span& sb, const Span& sc, int stride,
                                             std::span<const WarpPlane> planes)
{
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i whole = _mm256_set1_epi16(kOne);
    const __m256i rx = packHalves(stepped(a.xs, b, sb.left), stepped(a.xs, c, sc.left));
    const __m256i ry = packHalves(stepped(a.ys, b, sb.top), stepped(a.ys, c, sc.top));
    // First pixel of each pair from the block's corner, and the weights.
    const __m256i dx = _mm256_min_epi16(_mm256_srai_epi16(rx, kFractionBits),
                                        halves16(lim.lastPairX - sb.left, lim.lastPairX - sc.left));
    const __m256i dy = _mm256_min_epi16(_mm256_srai_epi16(ry, kFractionBits),
                                        halves16(lim.lastPairY - sb.top, lim.lastPairY - sc.top));
    const __m256i fx = _mm256_sub_epi16(rx, _mm256_slli_epi16(dx, kFractionBits));
    const __m256i fy = _mm256_sub_epi16(ry, _mm256_slli_epi16(dy, kFractionBits));
    // Byte shuffle indices dx, dx + 1; bytes 32 - fx, fx; 16-bit 32 - fy, fy beside each other.
    const __m256i pick = _mm256_or_si256(dx, _mm256_slli_epi16(_mm256_add_epi16(dx, one), 8));
    const __m256i wx = _mm256_or_si256(_mm256_sub_epi16(whole, fx), _mm256_slli_epi16(fx, 8));
    const __m256i wyLow = _mm256_unpacklo_epi16(_mm256_sub_epi16(whole, fy), fy);
    const __m256i wyHigh = _mm256_unpackhi_epi16(_mm256_sub_epi16(whole, fy), fy);
    const __m256i lower = _mm256_cmpgt_epi16(dy, _mm256_setzero_si256());
    const __m256i half = _mm256_set1_epi32(1 << (kWeightShift - 1));
    const bool threeRows = sb.twoRows || sc.twoRows;
    // A block within one pair of rows reads its second row again as its third.
    const int thirdB = sb.twoRows ? 2 : 1, thirdC = sc.twoRows ? 2 : 1;
    for (const WarpPlane& p : planes) {
        const uint8_t* baseB = p.src + qsizetype(sb.top) * stride + sb.left;
        const uint8_t* baseC = p.src + qsizetype(sc.top) * stride + sc.left;
        const auto rows = [&](int downB, int downC) {
            const __m256i bytes = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(baseB + downB * stride))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(baseC + downC * stride)), 1);
            return _mm256_shuffle_epi8(bytes, pick);
        };
        const __m256i r0 = rows(0, 0);
        const __m256i r1 = rows(1, 1);
        __m256i upper = r0, below = r1;
        if (threeRows) {
            const __m256i r2 = rows(thirdB, thirdC);
            upper = _mm256_blendv_epi8(r0, r1, lower);
            below = _mm256_blendv_epi8(r1, r2, lower);
        }
        const __m256i hu = _mm256_maddubs_epi16(upper, wx);
        const __m256i hl = _mm256_maddubs_epi16(below, wx);
        const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(hu, hl), wyLow);
        const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(hu, hl), wyHigh);
        const __m256i words = _mm256_packus_epi32(_mm256_srli_epi32(_mm256_add_epi32(lo, half), kWeightShift),
                                                  _mm256_srli_epi32(_mm256_add_epi32(hi, half), kWeightShift));
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        uint8_t* out = p.dst + qsizetype(row) * p.dstStride + b * kBlock;
        if (c == b)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    }
}

// Block b with its pairs spread too far for the shuffles: two 32-bit gathers per pixel, one from
// each of its rows.
[[gnu::always_inline]] inline void gatheredBlock(const Anchors& a, const PlaneLimits& lim, int row, int b, int stride,
                                                std::span<const WarpPlane> planes)
{
    const __m256i xf = stepped(a.xs, b, 0), yf = stepped(a.ys, b, 0);
    const __m256i x0 = _mm256_min_epi32(_mm256_srai_epi32(xf, kFractionBits), _mm256_set1_epi32(lim.lastPairX));
    const __m256i y0 = _mm256_min_epi32(_mm256_srai_epi32(yf, kFractionBits), _mm256_set1_epi32(lim.lastPairY));
    const __m256i fx = _mm256_sub_epi32(xf, _mm256_slli_epi32(x0, kFractionBits));
    const __m256i fy = _mm256_sub_epi32(yf, _mm256_slli_epi32(y0, kFractionBits));
    const __m256i whole = _mm256_set1_epi32(kOne);
    // Bytes 32 - fx, fx, 32 - fx, fx per lane (upper and lower pair); 16-bit 32 - fy, fy.
    __m256i wx = _mm256_or_si256(_mm256_sub_epi32(whole, fx), _mm256_slli_epi32(fx, 8));
    wx = _mm256_or_si256(wx, _mm256_slli_epi32(wx, 16));
    const __m256i wy = _mm256_or_si256(_mm256_sub_epi32(whole, fy), _mm256_slli_epi32(fy, 16));
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(y0, _mm256_set1_epi32(stride)), x0);
    const __m256i half = _mm256_set1_epi32(1 << (kWeightShift - 1));
    for (const WarpPlane& p : planes) {
        const __m256i upper = _mm256_i32gather_epi32(reinterpret_cast<const int*>(p.src), offset, 1);
        const __m256i below = _mm256_i32gather_epi32(reinterpret_cast<const int*>(p.src + stride), offset, 1);
        // The upper pair in the low 16 bits of each lane, the lower pair in the high ones.
        const __m256i pairs = _mm256_blend_epi16(upper, _mm256_slli_epi32(below, 16), 0xAA);
        const __m256i sums = _mm256_madd_epi16(_mm256_maddubs_epi16(pairs, wx), wy);
        const __m256i value = _mm256_srli_epi32(_mm256_add_epi32(sums, half), kWeightShift);
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p.dst + qsizetype(row) * p.dstStride + b * kBlock),
                         _mm_packus_epi16(words, words));
    }
}

// Blocks [0, blocks) of a row; see the comment at the top.
void blocksAvx2(const Anchors& a, const PlaneLimits& lim, int row, int blocks, std::span<const WarpPlane> planes)
{
    const int stride = planes[0].srcStride;
    int b = 0;
    while (b < blocks) {
        const Span first(a, lim, b);
        if (first.near && b + 1 < blocks) {
            const Span second(a, lim, b + 1);
            if (second.near) {
                nearBlocks(a, lim, row, b, b + 1, first, second, stride, planes);
                b += 2;
                continue;
            }
        }
        if (first.near)
            nearBlocks(a, lim, row, b, b, first, first, stride, planes);
        else
            gatheredBlock(a, lim, row, b, stride, planes);
        ++b;
    }
}

HL_AVX2_END

#endif

} // namespace

void warpPerspective(const Homography& pixelMap, QSize in, QSize out, std::span<const WarpPlane> planes, WarpPath path,
                     int firstRow, int endRow)
{
    if (planes.empty() || in.isEmpty() || out.isEmpty())
        return;
    const PlaneLimits limits(in);
#ifdef HL_X86
    // The vector reads need pixel pairs, which a plane one pixel wide or high does not have.
    const bool vector = path == WarpPath::Best && hasAvx2() && in.width() >= 2 && in.height() >= 2;
#else
    const bool vector = false;
#endif
    Anchors anchors;
    anchors.resize(out.width());
    const int blocks = anchors.count - 1; // whole blocks that end at an anchor
    endRow = endRow < 0 ? out.height() : std::min(endRow, out.height());
    for (int row = std::max(0, firstRow); row < endRow; ++row) {
        const RowMap map(pixelMap, row);
#ifdef HL_X86
        if (vector) {
            anchorsPortable(map, limits, anchors, anchorsAvx2(map, limits, anchors));
            blocksAvx2(anchors, limits, row, blocks, planes);
        } else
#endif
        {
            anchorsPortable(map, limits, anchors, 0);
            blocksPortable(anchors, limits, row, 0, blocks, planes);
        }
        for (int c = blocks * kBlock; c < out.width(); ++c) {
            const Position p = exactPosition(map, limits, c);
            samplePixel(limits, row, c, p.x, p.y, planes);
        }
    }
}

} // namespace hl::video
