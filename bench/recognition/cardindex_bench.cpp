// Matching one identify's embedding (2 views) against a card index of 100,000 entries of 128
// values, 4 printings per name, against the memory floor: reading the index's bytes once, with
// 256-bit loads OR-ed together, in the same run. `vsStream` is the match's time over the floor's;
// at most 1.5 meets the goal. BM_IndexSearch runs both with the index in the caches (it fits the
// last-level cache of most processors), BM_IndexSearchFromMemory empties the caches before each,
// as after a frame of video work. The warm run also reports the parts of a match: `screenMs` the
// quick integer pass over every entry, `dotsMs` the float dot products a match would take without
// it, and `portableMs` those on the portable path, which processors without AVX2 run. Times are the
// benchmark thread's CPU time.
#include "recognition/worker/cardindex.h"
#include "recognition/worker/int8search.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <ctime>
#include <cstring>
#include <random>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using namespace hl::recognition;

constexpr int kEntries = 100000;
constexpr int kDim = 128;
constexpr int kViews = 2;

struct Fixture {
    QByteArray vectors;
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
    return {vectors, std::move(embedding), std::get<CardIndex>(std::move(loaded))};
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) uint64_t streamOnce(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const __m256i*>(bytes.constData());
    const qsizetype blocks = bytes.size() / 128;
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    for (qsizetype i = 0; i < blocks; ++i) {
        a = _mm256_or_si256(a, _mm256_loadu_si256(p + 4 * i));
        b = _mm256_or_si256(b, _mm256_loadu_si256(p + 4 * i + 1));
        c = _mm256_or_si256(c, _mm256_loadu_si256(p + 4 * i + 2));
        d = _mm256_or_si256(d, _mm256_loadu_si256(p + 4 * i + 3));
    }
    const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    uint64_t lanes[4];
    std::memcpy(lanes, &all, sizeof lanes);
    uint64_t tail = 0;
    for (qsizetype i = blocks * 128; i < bytes.size(); ++i)
        tail |= uint8_t(bytes[i]);
    return lanes[0] | lanes[1] | lanes[2] | lanes[3] | tail;
}
#else
uint64_t streamOnce(const QByteArray& bytes)
{
    uint64_t acc = 0;
    for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.constData() + i, 8);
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

// Reading a buffer larger than the last-level cache, so the next reads of the index come from
// memory.
void evictCaches()
{
    static QByteArray other(64 << 20, 1);
    other[0] = char(other[0] + 1); // a fresh write each time, so the reading cannot be skipped
    benchmark::DoNotOptimize(streamOnce(other));
}

// The match and the floor run in turns, so both meet the same caches and the same neighbours.
// With `cold` set the caches are emptied before each, so both read the index from memory.
void searchAgainstStream(benchmark::State& state, bool cold)
{
    static const Fixture fixture = makeFixture();
    const auto* rows = reinterpret_cast<const int8_t*>(fixture.vectors.constData()) + 4 * kEntries;
    std::vector<float> raw(kEntries);
    std::vector<uint8_t> quantized(size_t(kViews * kDim));
    for (size_t i = 0; i < quantized.size(); ++i)
        quantized[i] = uint8_t(64 + int(fixture.embedding[i] * 63));
    std::vector<int32_t> sums(size_t(kEntries * kViews));
    double search = 0, floor = 0, dots = 0, portable = 0, screening = 0;
    int portableRuns = 0;
    for (auto _ : state) {
        if (cold)
            evictCaches();
        search += timed([&] { benchmark::DoNotOptimize(fixture.index.match(fixture.embedding, kViews, std::nullopt)); });
        if (cold)
            evictCaches();
        floor += timed([&] { benchmark::DoNotOptimize(streamOnce(fixture.vectors)); });
        if (cold)
            continue;
        screening += timed([&] {
            screeningDotProducts(rows, kDim, kEntries, quantized.data(), kViews, sums.data());
            benchmark::DoNotOptimize(sums.data());
        });
        dots += timed([&] {
            largestDotProducts(rows, kDim, kEntries, fixture.embedding.data(), kViews, raw.data());
            benchmark::DoNotOptimize(raw.data());
        });
        if (state.iterations() % 8 == 0) {
            portable += timed([&] {
                largestDotProducts(rows, kDim, kEntries, fixture.embedding.data(), kViews, raw.data(),
                                   SearchPath::Portable);
                benchmark::DoNotOptimize(raw.data());
            });
            ++portableRuns;
        }
    }
    const double n = double(state.iterations());
    state.counters["searchMs"] = search / n * 1e3;
    state.counters["streamMs"] = floor / n * 1e3;
    state.counters["vsStream"] = search / floor;
    if (!cold) {
        state.counters["screenMs"] = screening / n * 1e3;
        state.counters["dotsMs"] = dots / n * 1e3;
        state.counters["portableMs"] = portableRuns ? portable / portableRuns * 1e3 : 0;
    }
}

void BM_IndexSearch(benchmark::State& state)
{
    searchAgainstStream(state, false);
}

void BM_IndexSearchFromMemory(benchmark::State& state)
{
    searchAgainstStream(state, true);
}
BENCHMARK(BM_IndexSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSearchFromMemory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
