/*
 * Checks the two picture stages, rotation and perspective straightening, which take an input track
 * and return an output track. A stage attaches itself to its input as a sink, works on each frame
 * inside deliver(), and passes the result on with the same timestamp, so tests can look at the
 * output as soon as deliver() returns. When there is nothing to do, the input track itself comes
 * back. Pixel tests compare the output with synthetic patterns whose values follow from the
 * position; the later tests cover surface reuse, stopping, and stopping while another thread
 * delivers.
 */
#include "videotestsupport.h"

#include "video/homography.h"
#include "video/perspectivewarp.h"
#include "video/rotationstage.h"
#include "video/straighteningstage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace hl::media;
using namespace hl::video;
using namespace hl::video::test;

namespace {

// Gives neighbouring pixels different values: +1 to the right, +10 downwards. In a 4 x 2 luma
// plane all eight values differ, 0 to 3 and 10 to 13. Larger pictures wrap at 256, which does no
// harm as the expected value wraps the same way.
uint8_t byPosition(int plane, int x, int y)
{
    return uint8_t(plane * 100 + y * 10 + x);
}

// What the stage's output track makes of one input frame.
VideoFrame throughStage(VideoTrack& input, VideoTrack& output, const VideoFrame& frame)
{
    CollectingSink sink;
    output.addSink(&sink);
    input.deliver(frame);
    // The sink is a local registered by address, so it has to be removed before the function
    // returns. The returned frame shares ownership of its buffer and stays valid.
    output.removeSink(&sink);
    EXPECT_EQ(sink.count(), 1);
    return sink.last();
}

} // namespace

TEST(Stages, NothingToDoPassesTheInputTrackItself)
{
    auto input = std::make_shared<VideoTrack>();
    // Multiples of 360 in either direction count as no rotation, so no stage is built.
    EXPECT_EQ(rotationStage(input, 0), input);
    EXPECT_EQ(rotationStage(input, 360), input);
    EXPECT_EQ(rotationStage(input, -720), input);
    EXPECT_EQ(straighteningStage(input, std::nullopt), input);
    // The corners run top left, bottom left, bottom right, top right, against the order used by
    // the other quads here. Such a quad is not straightened, and the input comes back.
    const Quad counterClockwise{QPointF(0.12, 0.12), QPointF(0.12, 0.88), QPointF(0.88, 0.88), QPointF(0.88, 0.12)};
    EXPECT_EQ(straighteningStage(input, counterClockwise), input);
    // Sides of a tenth of the picture, 1% of its area, are too small to straighten. The "small
    // zoomed" quad further down covers about 3.6% and does get a stage.
    const Quad tiny{QPointF(0.5, 0.5), QPointF(0.6, 0.5), QPointF(0.6, 0.6), QPointF(0.5, 0.6)};
    EXPECT_EQ(straighteningStage(input, tiny), input);
    // Returning the input must leave no trace on it: none of the calls above may have attached a
    // sink.
    EXPECT_EQ(input->sinkCount(), 0);

    // Work to do: a new track every time, never the input.
    auto turned = rotationStage(input, 90);
    auto turnedAgain = rotationStage(input, 90);
    auto straight = straighteningStage(input, kDefaultQuad);
    EXPECT_NE(turned, input);
    EXPECT_NE(turned, turnedAgain);
    EXPECT_NE(straight, input);
    // One sink for each of the three stages; equal arguments do not make two stages share one.
    EXPECT_EQ(input->sinkCount(), 3);
}

TEST(RotationStage, TurnsClockwiseAndSwapsTheSides)
{
    // 4 x 2 frame, pixels numbered by position; a clockwise quarter turn puts the input's
    // bottom-left pixel at the output's top-left.
    auto input = std::make_shared<VideoTrack>();
    const struct {
        int degrees;
        int w, h;
        // Output pixel (c, r) comes from input pixel source(c, r).
        std::function<std::pair<int, int>(int, int)> source;
    } cases[] = {
        {90, 2, 4, [](int c, int r) { return std::pair{r, 1 - c}; }},
        {180, 4, 2, [](int c, int r) { return std::pair{3 - c, 1 - r}; }},
        {270, 2, 4, [](int c, int r) { return std::pair{3 - r, c}; }},
        {-90, 2, 4, [](int c, int r) { return std::pair{3 - r, c}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto output = rotationStage(input, c.degrees);
        CollectingSink sink;
        output->addSink(&sink);
        input->deliver(patternFrame(4, 2, 1234, byPosition));
        ASSERT_EQ(sink.count(), 1);
        const VideoFrame out = sink.last();
        EXPECT_EQ(out.timestampUs, 1234);
        ASSERT_EQ(out.width(), c.w);
        ASSERT_EQ(out.height(), c.h);
        for (int r = 0; r < c.h; ++r)
            for (int col = 0; col < c.w; ++col) {
                const auto [x, y] = c.source(col, r);
                EXPECT_EQ(pixel(*out.buffer, 0, col, r), byPosition(0, x, y)) << col << "," << r;
            }
        // All cases share one input, so each stage is detached before the next one is built and
        // before its sink goes out of scope.
        output->stop();
    }
}

TEST(RotationStage, QuarterTurnOf1080pIsPortrait)
{
    auto input = std::make_shared<VideoTrack>();
    auto output = rotationStage(input, 90);
    const VideoFrame out = throughStage(*input, *output, patternFrame(1920, 1080, 5, smooth));
    EXPECT_EQ(out.width(), 1080);
    EXPECT_EQ(out.height(), 1920);
    // The settings are read after a frame has passed and have to report the turned size, not the
    // input's.
    EXPECT_EQ(output->settings().width, 1080);
    EXPECT_EQ(output->settings().height, 1920);
    // The chroma planes turn with the picture: input chroma (0, last row) is output chroma (0, 0).
    EXPECT_EQ(pixel(*out.buffer, 1, 0, 0), smooth(1, 0, 539));
    // The chroma planes go from 960 x 540 to 540 x 960. The last output sample (539, 959) takes x
    // = 959 and y = 539 - 539 = 0, the input's top-right corner.
    EXPECT_EQ(pixel(*out.buffer, 2, 539, 959), smooth(2, 959, 0));
}

TEST(StraighteningStage, WholePictureQuadCopiesTheFrame)
{
    auto input = std::make_shared<VideoTrack>();
    auto output = straighteningStage(input, Quad{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
    const VideoFrame frame = patternFrame(64, 48, 77, smooth);
    const VideoFrame out = throughStage(*input, *output, frame);
    ASSERT_EQ(out.width(), 64);
    ASSERT_EQ(out.height(), 48);
    EXPECT_EQ(out.timestampUs, 77);
    // Byte equality is possible because the mapping hits pixel centres exactly: column c becomes
    // (c + 0.5) / 64, and times 64 minus 0.5 that is c again, so no neighbour is blended in.
    EXPECT_EQ(std::memcmp(out.buffer->y(), frame.buffer->y(), size_t(frame.buffer->planeSizeY())), 0);
    EXPECT_EQ(std::memcmp(out.buffer->u(), frame.buffer->u(), size_t(frame.buffer->planeSizeUV())), 0);
    EXPECT_EQ(std::memcmp(out.buffer->v(), frame.buffer->v(), size_t(frame.buffer->planeSizeUV())), 0);
}

TEST(StraighteningStage, LeftHalfIsCopiedPixelForPixel)
{
    auto input = std::make_shared<VideoTrack>();
    auto output = straighteningStage(input, Quad{QPointF(0, 0), QPointF(0.5, 0), QPointF(0.5, 1), QPointF(0, 1)});
    const VideoFrame out = throughStage(*input, *output, patternFrame(64, 48, 1, byPosition));
    ASSERT_EQ(out.width(), 32);
    ASSERT_EQ(out.height(), 48);
    // Half the width goes to 32 columns, so the scale stays 1: column c lands on (c + 0.5) / 32 *
    // 0.5 * 64 - 0.5 = c. ASSERT ends the test at the first wrong pixel instead of reporting up to
    // 1536 of them.
    for (int r = 0; r < 48; ++r)
        for (int c = 0; c < 32; ++c)
            ASSERT_EQ(pixel(*out.buffer, 0, c, r), byPosition(0, c, r)) << c << "," << r;
}

// Quads that send the warp down each of its ways: rows that stay within a few input rows (zoomed
// in, slanted), rows that cross many input rows (a diamond), a far edge squeezed together, a quad
// touching the picture's edges.
const std::vector<std::pair<const char*, Quad>> kWarpQuads{
    {"slanted", Quad{QPointF(0.21, 0.13), QPointF(0.83, 0.09), QPointF(0.97, 0.91), QPointF(0.04, 0.86)}},
    {"diamond", Quad{QPointF(0.5, 0.02), QPointF(0.98, 0.5), QPointF(0.5, 0.98), QPointF(0.02, 0.5)}},
    {"far edge squeezed", Quad{QPointF(0.45, 0.1), QPointF(0.55, 0.1), QPointF(1, 1), QPointF(0, 1)}},
    {"small zoomed", Quad{QPointF(0.4, 0.4), QPointF(0.6, 0.42), QPointF(0.61, 0.6), QPointF(0.41, 0.58)}},
    {"whole", Quad{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}},
};

TEST(StraighteningStage, PerspectiveMatchesBilinearSamplingAtPixelCentres)
{
    for (const auto& [name, quad] : kWarpQuads) {
        SCOPED_TRACE(name);
        auto input = std::make_shared<VideoTrack>();
        auto output = straighteningStage(input, quad);
        const VideoFrame frame = patternFrame(160, 90, 9, ramp);
        const VideoFrame out = throughStage(*input, *output, frame);
        const QSize size = straightenedSize(quad, 160, 90);
        ASSERT_EQ(out.width(), size.width());
        ASSERT_EQ(out.height(), size.height());

        const Homography h = squareToQuad(quad);
        double worst = 0;
        for (int plane = 0; plane < 3; ++plane) {
            const int ow = plane == 0 ? out.width() : out.buffer->chromaWidth();
            const int oh = plane == 0 ? out.height() : out.buffer->chromaHeight();
            const int iw = plane == 0 ? 160 : 80;
            const int ih = plane == 0 ? 90 : 45;
            for (int r = 0; r < oh; ++r)
                for (int c = 0; c < ow; ++c) {
                    // The expected value is computed independently, in doubles: the output pixel's
                    // centre goes through the homography in unit coordinates, then to input
                    // pixels. The -0.5 is there because pixel i has its centre at i + 0.5; p.x =
                    // 0.5 on 160 columns gives 79.5, halfway between columns 79 and 80.
                    const QPointF p = h.map(QPointF((c + 0.5) / ow, (r + 0.5) / oh));
                    const double expected = bilinear(*frame.buffer, plane, p.x() * iw - 0.5, p.y() * ih - 0.5);
                    worst = std::max(worst, std::abs(pixel(*out.buffer, plane, c, r) - expected));
                }
        }
        // Positions are resolved to 1/32 of a pixel and values rounded; the ramps climb at most 4
        // per pixel.
        EXPECT_LE(worst, 0.75);
    }
}

TEST(StraighteningStage, VectorAndPortableWarpsWriteTheSameBytes)
{
    // Builds the map from output pixel to input pixel, read from the last factor to the first:
    // output pixel centre to unit square, unit square to quad, quad to input pixels. The
    // half-pixel offsets at both ends keep centres on centres, the same convention as in the test
    // above.
    const auto pixelMap = [](const Quad& quad, QSize in, QSize out) {
        return Homography{{double(in.width()), 0, -0.5, 0, double(in.height()), -0.5, 0, 0, 1}}
            .after(squareToQuad(quad))
            .after(Homography{{1.0 / out.width(), 0, 0.5 / out.width(), 0, 1.0 / out.height(), 0.5 / out.height(), 0, 0, 1}});
    };
    // Rounds up, so an odd last column or row still has chroma: 333 x 187 gives 167 x 94 and 3 x 3
    // gives 2 x 2.
    const auto chroma = [](QSize s) { return QSize((s.width() + 1) / 2, (s.height() + 1) / 2); };
    // Odd sizes leave partial blocks at the ends of rows and odd chroma planes.
    for (const QSize in : {QSize(160, 90), QSize(333, 187), QSize(37, 9), QSize(3, 3)}) {
        const VideoFrame frame = patternFrame(in.width(), in.height(), 0, smooth);
        const I420Buffer& src = *frame.buffer;
        for (const auto& [name, quad] : kWarpQuads) {
            SCOPED_TRACE(testing::Message() << name << " on " << in.width() << "x" << in.height());
            const QSize out = straightenedSize(quad, in.width(), in.height());
            I420Buffer best(out.width(), out.height());
            I420Buffer portable(out.width(), out.height());
            // The same source and maps go through both paths and only the destination differs, so
            // any difference in the bytes comes from the path.
            for (auto [dst, path] : {std::pair{&best, WarpPath::Best}, std::pair{&portable, WarpPath::Portable}}) {
                const WarpPlane luma[] = {{src.y(), src.strideY(), dst->y(), dst->strideY()}};
                const WarpPlane uv[] = {{src.u(), src.strideUV(), dst->u(), dst->strideUV()},
                                        {src.v(), src.strideUV(), dst->v(), dst->strideUV()}};
                // Luma has its own size and therefore its own map. U and V are equal in size, so
                // they share one map and are warped in a single call.
                warpPerspective(pixelMap(quad, in, out), in, out, luma, path);
                warpPerspective(pixelMap(quad, chroma(in), chroma(out)), chroma(in), chroma(out), uv, path);
            }
            // One comparison covers all three planes, which relies on U and V following Y directly
            // in the buffer. Equality is exact, with no tolerance for rounding differences between
            // the paths.
            ASSERT_EQ(std::memcmp(best.y(), portable.y(), size_t(best.planeSizeY() + 2 * best.planeSizeUV())), 0);
        }
    }
}

TEST(StraighteningStage, EdgesAreClampedNotBlack)
{
    // A quad reaching past the picture's corners samples the edge pixels again.
    auto input = std::make_shared<VideoTrack>();
    auto output = straighteningStage(input, Quad{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
    // Every input sample is 200, so blending in anything black from outside would pull the corners
    // below 200: half black would give 100.
    const VideoFrame out = throughStage(*input, *output, patternFrame(16, 16, 0, [](int, int, int) { return uint8_t(200); }));
    EXPECT_EQ(pixel(*out.buffer, 0, 0, 0), 200);
    EXPECT_EQ(pixel(*out.buffer, 0, 15, 15), 200);
}

TEST(StraighteningStage, DefaultQuadOn1080pGivesA1080pFrame)
{
    auto input = std::make_shared<VideoTrack>();
    auto output = straighteningStage(input, kDefaultQuad);
    const VideoFrame out = throughStage(*input, *output, patternFrame(1920, 1080, 3, smooth));
    EXPECT_EQ(out.width(), 1920);
    EXPECT_EQ(out.height(), 1080);
    EXPECT_EQ(out.timestampUs, 3);
}

TEST(Stages, ChainedStagesKeepEveryTimestampAndReuseTheirSurfaces)
{
    auto input = std::make_shared<VideoTrack>();
    auto upright = rotationStage(input, 270);
    auto straight = straighteningStage(upright, kDefaultQuad);
    CollectingSink sink;
    straight->addSink(&sink);
    const VideoFrame frame = patternFrame(320, 180, 0, smooth);
    for (int i = 0; i < 10; ++i) {
        // The same buffer is sent each time under a new timestamp, so the loop follows the stamp
        // through both stages. The sizes come from 320 x 180 turned to 180 x 320, which the
        // default quad then keeps.
        input->deliver(VideoFrame{frame.buffer, 1000 + i});
        const VideoFrame out = sink.last();
        EXPECT_EQ(out.timestampUs, 1000 + i);
        EXPECT_EQ(out.width(), 180);
        EXPECT_EQ(out.height(), 320);
    }
    // The collecting sink held on to every frame; once nobody keeps old frames, a steady stream
    // cycles through two surfaces per stage: the one its track shows and the one being written.
    straight->removeSink(&sink);
    // Removing the sink stops new frames from being kept, and clearing it lets go of the old ones.
    // Both are needed, as a surface that someone still holds cannot be written again.
    sink.clear();
    std::set<const I420Buffer*> uprightSurfaces;
    std::set<const I420Buffer*> straightSurfaces;
    for (int i = 0; i < 20; ++i) {
        input->deliver(VideoFrame{frame.buffer, 2000 + i});
        // Only the raw address is stored. Keeping the shared pointer would hold the surface and
        // force the stage to take another one, which would spoil the count.
        uprightSurfaces.insert(upright->currentFrame().buffer.get());
        straightSurfaces.insert(straight->currentFrame().buffer.get());
    }
    EXPECT_LE(uprightSurfaces.size(), 2u);
    EXPECT_LE(straightSurfaces.size(), 2u);
}

TEST(Stages, StoppingTheOutputDetachesButLeavesTheInputRunning)
{
    auto input = std::make_shared<VideoTrack>();
    CollectingSink direct;
    input->addSink(&direct);
    auto output = rotationStage(input, 180);
    CollectingSink viaStage;
    output->addSink(&viaStage);
    input->deliver(patternFrame(8, 8, 1, smooth));
    EXPECT_EQ(viaStage.count(), 1);
    // The direct sink and the stage's own. After stop() only the direct one may be left.
    EXPECT_EQ(input->sinkCount(), 2);

    output->stop();
    EXPECT_FALSE(output->isLive());
    EXPECT_TRUE(input->isLive());
    EXPECT_EQ(input->sinkCount(), 1);
    input->deliver(patternFrame(8, 8, 2, smooth));
    EXPECT_EQ(direct.count(), 2);
    EXPECT_EQ(viaStage.count(), 1);
    // A stopped track also gives up its last frame, so nobody reads an outdated picture from it.
    EXPECT_TRUE(output->currentFrame().isNull());
}

TEST(Stages, StopWhileAnotherThreadDeliversLeavesNoLateFrame)
{
    auto input = std::make_shared<VideoTrack>();
    const VideoFrame frame = patternFrame(64, 36, 0, smooth);
    for (int round = 0; round < 20; ++round) {
        // The rotated track in the middle has no variable of its own and is reached only through
        // the chain, so stopping the final output has to take the rotation off the input as well.
        // The sink count of 0 at the end confirms it for all rounds.
        auto output = straighteningStage(rotationStage(input, 90), kDefaultQuad);
        CollectingSink sink;
        output->addSink(&sink);
        std::atomic<bool> running{true};
        std::thread producer([&] {
            while (running)
                input->deliver(frame);
        });
        // Waits for the first frame, so that stop() falls into a running stream and not before it.
        // Twenty rounds give the two threads different chances to overlap.
        while (sink.count() == 0)
            std::this_thread::yield();
        output->stop();
        // Once stop() has returned, no delivery may still be under way to the sink, although the
        // producer keeps pushing frames into the input throughout the yields below.
        const int atStop = sink.count();
        for (int i = 0; i < 50; ++i)
            std::this_thread::yield();
        EXPECT_EQ(sink.count(), atStop);
        running = false;
        // The producer uses `running` by reference, and destroying a joinable thread ends the
        // process, so the join has to happen in every round. That is why the check above is an
        // EXPECT: an ASSERT would return before it.
        producer.join();
    }
    EXPECT_EQ(input->sinkCount(), 0);
}
