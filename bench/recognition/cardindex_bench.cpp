// Matching one identify's embedding (2 views) against a card index of 100,000 entries of 128
// values, 4 printings per name, against the memory floor: reading the index's rows once (its
// 12.8 MB of 8-bit values, where a match reads them), with 256-bit loads OR-ed together, in the
// same run. Each iteration times a match and then the floor;
// `vsStream` is the median over the iterations of the match's time over the floor's (at most 1.5
// meets the goal), `searchMs` and `streamMs` the median times. Each runs five times; read the
// `_median` rows. BM_IndexSearch runs with the index in the caches (it fits the last-level cache
// of most processors), BM_IndexSearchFromMemory empties the caches before the match and before the
// floor, as after a frame of video work. The parts, warm and against the same floor: quickPass the
// integer pass over every entry on each path (best: AVX-512 VNNI where the processor has it),
// floatDots the float dot products of every entry, which a match would take without that pass.
// Times are the benchmark thread's CPU time.
#include "recognition/worker/cardindex.h"
#include "recognition/worker/int8search.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using namespace hl::recognition;

constexpr int kEntries = 100000;
constexpr int kDim = 128;
constexpr int kViews = 2;

struct Fixture {
    std::vector<float> embedding;
    CardIndex index;
};

Fixture makeFixture()
{
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> byte(-128, 127);
    std::uniform_real_distribution<float> value(-1, 1);
    QByteArray vectors(qsizetype(kEntries) * (4 + kDim), Qt::Uninitialized);
    for (int i = 0; i < kEntries; ++i)
        qToLittleEndian(0.001f + 0.0001f * float(i % 7), vectors.data() + 4 * i);
    for (qsizetype i = 4 * qsizetype(kEntries); i < vectors.size(); ++i)
        vectors[i] = char(byte(rng));
    QJsonArray list;
    for (int i = 0; i < kEntries; ++i)
        list.append(QJsonObject{{"name", QStringLiteral("Card %1").arg(i / 4)}, {"face", QJsonValue::Null},
                                {"id", QStringLiteral("id-%1").arg(i)}, {"set", "set"}, {"cn", QString::number(i % 4)}});
    auto loaded = CardIndex::load(vectors, QJsonDocument(list).toJson(QJsonDocument::Compact), kEntries, kDim);
    std::vector<float> embedding(size_t(kViews * kDim));
    for (auto& v : embedding)
        v = value(rng);
    return {std::move(embedding), std::get<CardIndex>(std::move(loaded))};
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) uint64_t streamOnce(std::span<const int8_t> bytes)
{
    const auto* p = reinterpret_cast<const __m256i*>(bytes.data());
    const size_t blocks = bytes.size() / 128;
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    for (size_t i = 0; i < blocks; ++i) {
        a = _mm256_or_si256(a, _mm256_loadu_si256(p + 4 * i));
        b = _mm256_or_si256(b, _mm256_loadu_si256(p + 4 * i + 1));
        c = _mm256_or_si256(c, _mm256_loadu_si256(p + 4 * i + 2));
        d = _mm256_or_si256(d, _mm256_loadu_si256(p + 4 * i + 3));
    }
    const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    uint64_t lanes[4];
    std::memcpy(lanes, &all, sizeof lanes);
    uint64_t tail = 0;
    for (size_t i = blocks * 128; i < bytes.size(); ++i)
        tail |= uint8_t(bytes[i]);
    return lanes[0] | lanes[1] | lanes[2] | lanes[3] | tail;
}
#else
uint64_t streamOnce(std::span<const int8_t> bytes)
{
    uint64_t acc = 0;
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        acc |= word;
    }
    return acc;
}
#endif

// Thread CPU time, so other processes sharing the cores count less than in wall time.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

template <typename Fn>
double timed(Fn&& fn)
{
    const double start = threadSeconds();
    fn();
    return threadSeconds() - start;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Reading a buffer larger than the last-level cache, so the next reads of the index come from
// memory.
void evictCaches()
{
    static QByteArray other(64 << 20, 1);
    other[0] = char(other[0] + 1); // a fresh write each time, so the reading cannot be skipped
    benchmark::DoNotOptimize(streamOnce({reinterpret_cast<const int8_t*>(other.constData()), size_t(other.size())}));
}

const Fixture& fixture()
{
    static const Fixture f = makeFixture();
    return f;
}

// Times `work` against the floor in turns, so both meet the same caches and the same neighbours;
// with `cold` set the caches are emptied before each. Reports the medians over the iterations:
// `<name>Ms`, `streamMs` and `vsStream`, the median of the turns' ratios.
template <typename Work>
void againstStream(benchmark::State& state, bool cold, const char* name, Work&& work)
{
    fixture();
    std::vector<double> times, floors, ratios;
    for (auto _ : state) {
        if (cold)
            evictCaches();
        const double t = timed(work);
        if (cold)
            evictCaches();
        const double f = timed([&] { benchmark::DoNotOptimize(streamOnce(fixture().index.rowBytes())); });
        times.push_back(t);
        floors.push_back(f);
        ratios.push_back(t / f);
    }
    state.counters[std::string(name) + "Ms"] = median(times) * 1e3;
    state.counters["streamMs"] = median(floors) * 1e3;
    state.counters["vsStream"] = median(ratios);
}

void matchOnce()
{
    benchmark::DoNotOptimize(fixture().index.match(fixture().embedding, kViews, std::nullopt));
}

void BM_IndexSearch(benchmark::State& state)
{
    againstStream(state, false, "search", matchOnce);
}

void BM_IndexSearchFromMemory(benchmark::State& state)
{
    againstStream(state, true, "search", matchOnce);
}

// The parts, warm: the quick pass over every entry on each path (with a floor no entry reaches, so
// it measures the pass alone), and the float dot products a match would take without it.
const int8_t* indexRows()
{
    return fixture().index.rowBytes().data();
}

struct QuickPass {
    std::vector<uint8_t> views;
    std::vector<int32_t> offsets;
    std::vector<float> scales, errorScales;
    std::vector<double> unscale;
    std::vector<int32_t> entries;
    std::vector<double> lower, upper;

    QuickPass()
        : views(size_t(kViews * kDim)), offsets(size_t(kEntries)), scales(size_t(kEntries), 1),
          errorScales(size_t(kEntries), 1), unscale(size_t(kViews), 1.0 / 63), entries(size_t(kEntries)),
          lower(size_t(kEntries)), upper(size_t(kEntries))
    {
        for (size_t i = 0; i < views.size(); ++i)
            views[i] = uint8_t(64 + int(fixture().embedding[i] * 63));
    }

    int32_t run(SearchPath path)
    {
        const ScreeningQuery query{views.data(), kViews, unscale.data(), 1e-3};
        return screenRows(indexRows(), kDim, kEntries, query, {offsets.data(), scales.data(), errorScales.data()},
                          INFINITY, entries.data(), lower.data(), upper.data(), path);
    }
};

void quickPass(benchmark::State& state, SearchPath path)
{
    QuickPass pass;
    againstStream(state, false, "pass", [&] { benchmark::DoNotOptimize(pass.run(path)); });
}

void floatDots(benchmark::State& state, SearchPath path)
{
    std::vector<float> raw(kEntries);
    againstStream(state, false, "dots", [&] {
        largestDotProducts(indexRows(), kDim, kEntries, fixture().embedding.data(), kViews, raw.data(), path);
        benchmark::DoNotOptimize(raw.data());
    });
}

BENCHMARK(BM_IndexSearch)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly();
BENCHMARK(BM_IndexSearchFromMemory)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly();
BENCHMARK_CAPTURE(quickPass, best, SearchPath::Best)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(quickPass, avx2, SearchPath::Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(quickPass, portable, SearchPath::Portable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(floatDots, best, SearchPath::Best)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(floatDots, portable, SearchPath::Portable)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
