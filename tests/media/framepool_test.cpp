#include "media/framepool.h"

#include <gtest/gtest.h>

#include <vector>

using namespace hl::media;

TEST(FramePool, ReusesABufferOnceNoFrameHoldsIt)
{
    FramePool pool(3);
    auto first = pool.acquire(8, 8);
    const I420Buffer* firstAddress = first.get();
    VideoFrame shown{first, 0};
    first.reset();
    auto second = pool.acquire(8, 8);
    EXPECT_NE(second.get(), firstAddress); // still shown
    second.reset();
    shown = {};
    EXPECT_EQ(pool.acquire(8, 8).get(), firstAddress);
    EXPECT_EQ(pool.allocations(), 2);
    // A new size starts over.
    EXPECT_EQ(pool.acquire(16, 8)->width(), 16);
    EXPECT_EQ(pool.allocations(), 3);
}

TEST(FramePool, CountsEveryPictureWrittenAndLeavesRoomAfterTheLastPlane)
{
    FramePool pool(2);
    for (int i = 0; i < 10; ++i)
        (void)pool.acquire(6, 4); // nobody keeps them: one buffer serves all
    EXPECT_EQ(pool.acquisitions(), 10);
    EXPECT_EQ(pool.allocations(), 1);

    // Vector loads may read past the V plane's last pixel; the padding is the buffer's own.
    const auto b = pool.acquire(5, 3);
    const uint8_t* end = b->v() + b->planeSizeUV();
    EXPECT_EQ(b->u(), b->y() + 15);
    EXPECT_EQ(b->v(), b->u() + 6);
    std::vector<uint8_t> tail(end, end + I420Buffer::kTailPadding); // in bounds, or the sanitizers say so
    EXPECT_EQ(tail.size(), size_t(I420Buffer::kTailPadding));
}
