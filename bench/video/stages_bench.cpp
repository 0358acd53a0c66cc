// The two per-frame stages on 1080p frames, each against the OpenCV call a straightforward
// implementation would use, on the same I420 planes in the same run:
//   rotation by 90 degrees vs cv::rotate, straightening vs cv::warpPerspective (bilinear,
//   replicated edges, the same projective map). `vsOpenCV` is the stage's time over the
//   baseline's; at most 1 meets the goal. Straightening also reports cv::remap over fixed-point
//   tables built once (`remapMs`, what the stage did before its own warp) and the warp's portable
//   path (`portableMs`), which processors without AVX2 run.
// BM_MediaThreadShare runs a 30 fps 1080p source in real time through the conversion a webcam's
// YUYV frames need, rotation and straightening, on one thread, and reports the CPU time this took
// (the media thread and OpenCV's pool, nothing else runs) over the wall time (`cpuShare`, 1 = one
// whole core).
#include "video/homography.h"
#include "video/perspectivewarp.h"
#include "video/rotationstage.h"
#include "video/straighteningstage.h"

#include <libyuv/convert.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

using namespace hl::media;
using namespace hl::video;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A camera looking down at a table at a slant: the far edge narrower than the near one.
const Quad kSlantedTable{QPointF(0.22, 0.14), QPointF(0.79, 0.12), QPointF(0.95, 0.9), QPointF(0.06, 0.93)};

VideoFrame testFrame()
{
    auto buffer = std::make_shared<I420Buffer>(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            buffer->y()[y * kWidth + x] = uint8_t((x ^ y) & 0xff);
    for (int i = 0; i < buffer->planeSizeUV(); ++i) {
        buffer->u()[i] = uint8_t(i * 7);
        buffer->v()[i] = uint8_t(i * 13);
    }
    return VideoFrame{buffer, 0};
}

struct Planes {
    cv::Mat y, u, v;
};

Planes planesOf(const VideoFrame& frame)
{
    auto* b = const_cast<I420Buffer*>(frame.buffer.get());
    return {cv::Mat(b->height(), b->width(), CV_8UC1, b->y(), size_t(b->strideY())),
            cv::Mat(b->chromaHeight(), b->chromaWidth(), CV_8UC1, b->u(), size_t(b->strideUV())),
            cv::Mat(b->chromaHeight(), b->chromaWidth(), CV_8UC1, b->v(), size_t(b->strideUV()))};
}

template <typename Fn>
double secondsPerRun(Fn&& fn, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

template <typename Fn>
double timedLoop(benchmark::State& state, Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
}

void reportAgainstOpenCV(benchmark::State& state, double stageSeconds, double baselineSeconds)
{
    state.counters["ms"] = stageSeconds * 1e3;
    state.counters["opencvMs"] = baselineSeconds * 1e3;
    state.counters["vsOpenCV"] = stageSeconds / baselineSeconds;
}

// The pixel map the straightening stage applies, for cv::warpPerspective's inverse mode.
cv::Matx33d inverseMap(const Quad& quad, cv::Size in, cv::Size out)
{
    const Homography h = squareToQuad(quad);
    const Homography fromOut{{1.0 / out.width, 0, 0.5 / out.width, 0, 1.0 / out.height, 0.5 / out.height, 0, 0, 1}};
    const Homography toIn{{double(in.width), 0, -0.5, 0, double(in.height), -0.5, 0, 0, 1}};
    const Homography m = toIn.after(h.after(fromOut));
    return cv::Matx33d(m.m.data());
}

Homography pixelMapOf(const cv::Matx33d& m)
{
    Homography h;
    std::copy(m.val, m.val + 9, h.m.begin());
    return h;
}

// cv::remap's fixed-point tables of a map: whole positions and interpolation table indices.
struct RemapTables {
    cv::Mat xy, weights;

    RemapTables(const cv::Matx33d& m, cv::Size out)
    {
        cv::Mat mapX(out, CV_32FC1), mapY(out, CV_32FC1);
        for (int r = 0; r < out.height; ++r)
            for (int c = 0; c < out.width; ++c) {
                const double w = m(2, 0) * c + m(2, 1) * r + m(2, 2);
                mapX.at<float>(r, c) = float((m(0, 0) * c + m(0, 1) * r + m(0, 2)) / w);
                mapY.at<float>(r, c) = float((m(1, 0) * c + m(1, 1) * r + m(1, 2)) / w);
            }
        cv::convertMaps(mapX, mapY, xy, weights, CV_16SC2);
    }
};

void BM_Rotate90(benchmark::State& state)
{
    const VideoFrame frame = testFrame();
    RotationProcessor rotation(90);
    const double stage = timedLoop(state, [&] { benchmark::DoNotOptimize(rotation.process(frame)); });

    const Planes in = planesOf(frame);
    Planes out;
    const double baseline = secondsPerRun(
        [&] {
            cv::rotate(in.y, out.y, cv::ROTATE_90_CLOCKWISE);
            cv::rotate(in.u, out.u, cv::ROTATE_90_CLOCKWISE);
            cv::rotate(in.v, out.v, cv::ROTATE_90_CLOCKWISE);
        },
        50);
    reportAgainstOpenCV(state, stage, baseline);
}

void BM_Straighten(benchmark::State& state)
{
    const VideoFrame frame = testFrame();
    StraighteningProcessor straightening(kSlantedTable);
    benchmark::DoNotOptimize(straightening.process(frame)); // builds the lookup tables once
    const double stage = timedLoop(state, [&] { benchmark::DoNotOptimize(straightening.process(frame)); });

    const QSize size = straightenedSize(kSlantedTable, kWidth, kHeight);
    const cv::Size outLuma(size.width(), size.height());
    const cv::Size outChroma((size.width() + 1) / 2, (size.height() + 1) / 2);
    const cv::Matx33d lumaMap = inverseMap(kSlantedTable, {kWidth, kHeight}, outLuma);
    const cv::Matx33d chromaMap = inverseMap(kSlantedTable, {kWidth / 2, kHeight / 2}, outChroma);
    const Planes in = planesOf(frame);
    Planes out;
    const int flags = cv::INTER_LINEAR | cv::WARP_INVERSE_MAP;
    const double baseline = secondsPerRun(
        [&] {
            cv::warpPerspective(in.y, out.y, lumaMap, outLuma, flags, cv::BORDER_REPLICATE);
            cv::warpPerspective(in.u, out.u, chromaMap, outChroma, flags, cv::BORDER_REPLICATE);
            cv::warpPerspective(in.v, out.v, chromaMap, outChroma, flags, cv::BORDER_REPLICATE);
        },
        30);
    reportAgainstOpenCV(state, stage, baseline);

    const RemapTables lumaTables(lumaMap, outLuma);
    const RemapTables chromaTables(chromaMap, outChroma);
    state.counters["remapMs"] = 1e3 * secondsPerRun(
        [&] {
            cv::remap(in.y, out.y, lumaTables.xy, lumaTables.weights, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            cv::remap(in.u, out.u, chromaTables.xy, chromaTables.weights, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            cv::remap(in.v, out.v, chromaTables.xy, chromaTables.weights, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        },
        30);

    const Homography lumaPixels = pixelMapOf(lumaMap);
    const Homography chromaPixels = pixelMapOf(chromaMap);
    const WarpPlane lumaPlane[] = {{in.y.data, int(in.y.step), out.y.data, int(out.y.step)}};
    const WarpPlane chromaPlanes[] = {{in.u.data, int(in.u.step), out.u.data, int(out.u.step)},
                                      {in.v.data, int(in.v.step), out.v.data, int(out.v.step)}};
    state.counters["portableMs"] = 1e3 * secondsPerRun(
        [&] {
            warpPerspective(lumaPixels, {kWidth, kHeight}, size, lumaPlane, WarpPath::Portable);
            warpPerspective(chromaPixels, {kWidth / 2, kHeight / 2}, {outChroma.width, outChroma.height},
                            chromaPlanes, WarpPath::Portable);
        },
        10);
}

// Building the straightening tables, paid once per quad and frame size.
void BM_StraightenSetup(benchmark::State& state)
{
    const VideoFrame frame = testFrame();
    for (auto _ : state) {
        StraighteningProcessor straightening(kSlantedTable);
        benchmark::DoNotOptimize(straightening.process(frame));
    }
}

// The whole process: OpenCV spreads a remap over its own pool threads.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_MediaThreadShare(benchmark::State& state)
{
    // A webcam's YUYV frame, converted like the camera source does, then both stages.
    std::vector<uint8_t> yuyv(size_t(kWidth) * kHeight * 2);
    for (size_t i = 0; i < yuyv.size(); ++i)
        yuyv[i] = uint8_t(i * 31);
    auto raw = std::make_shared<VideoTrack>();
    auto upright = rotationStage(raw, 90);
    auto video = straighteningStage(upright, kSlantedTable);
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        double cpu = 0;
        double wall = 0;
        std::thread media([&] {
            std::vector<std::shared_ptr<I420Buffer>> pool{std::make_shared<I420Buffer>(kWidth, kHeight),
                                                          std::make_shared<I420Buffer>(kWidth, kHeight)};
            const double cpuStart = processCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < 30 * seconds; ++n) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1'000'000 / 30));
                auto& buffer = pool[size_t(n % 2)];
                libyuv::YUY2ToI420(yuyv.data(), kWidth * 2, buffer->y(), buffer->strideY(), buffer->u(),
                                   buffer->strideUV(), buffer->v(), buffer->strideUV(), kWidth, kHeight);
                raw->deliver(VideoFrame{buffer, monotonicMicroseconds()});
            }
            wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cpu = processCpuSeconds() - cpuStart;
        });
        media.join();
        state.counters["cpuShare"] = cpu / wall;
        state.counters["msPerFrame"] = cpu / (30.0 * seconds) * 1e3;
    }
    video->stop();
    upright->stop();
}

BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Straighten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightenSetup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MediaThreadShare)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
