/*
 * Checks a bounded sample queue, first on one thread with values small enough to follow by hand,
 * then with a writer and a reader running at once. Calls return how many samples they moved. The
 * threaded test relies on that: the writer offers the refused rest again, and the reader compares
 * just the samples counted, not the silence behind them.
 */
#include "media/audioring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

using hl::media::AudioRing;

TEST(AudioRing, KeepsOrderFillsSilenceRefusesOverflowAndTrimsLatency)
{
    AudioRing ring(8);
    std::vector<int16_t> in(10);
    std::iota(in.begin(), in.end(), int16_t(1));
    EXPECT_EQ(ring.write(in.data(), 10), 8); // full: the rest is refused
    EXPECT_EQ(ring.available(), 8);

    std::vector<int16_t> out(5);
    EXPECT_EQ(ring.read(out.data(), 5), 5);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, 4, 5}));

    EXPECT_EQ(ring.write(in.data(), 4), 4); // wraps around
    ring.trimTo(4); // 3 old + 4 new waiting: the 3 oldest go
    EXPECT_EQ(ring.read(out.data(), 5), 4);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, 4, 0}));
    EXPECT_EQ(ring.available(), 0);
}

TEST(AudioRing, OneWriterAndOneReaderThreadLoseNothingInBetween)
{
    AudioRing ring(480 * 4);
    constexpr int kTotal = 480 * 300;
    std::thread writer([&] {
        int16_t next = 0;
        int written = 0;
        std::vector<int16_t> block(480);
        while (written < kTotal) {
            for (auto& s : block)
                s = next++;
            int offset = 0;
            while (offset < 480)
                offset += ring.write(block.data() + offset, 480 - offset);
            written += 480;
        }
    });
    int16_t expected = 0;
    int read = 0;
    std::vector<int16_t> block(160);
    bool ordered = true;
    // A mismatch clears the flag but does not end the loop: the writer retries while the ring is
    // full, so an early exit could leave join() waiting forever.
    while (read < kTotal) {
        const int n = ring.read(block.data(), 160);
        for (int i = 0; i < n; ++i)
            ordered = ordered && block[size_t(i)] == expected++;
        read += n;
    }
    writer.join();
    EXPECT_TRUE(ordered);
}
