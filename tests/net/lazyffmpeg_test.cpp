// The program links FFmpeg's decoder entry points through forwarding functions that open
// libavcodec on first use. This program links only those functions, so it sees the library
// arrive with the first call.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/macros.h>
}

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

bool libavcodecLoaded()
{
    void* handle = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST(LazyFfmpeg, OpensTheH264DecoderOnFirstUse)
{
    EXPECT_FALSE(libavcodecLoaded());
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_NE(codec, nullptr);
    EXPECT_TRUE(libavcodecLoaded());

    AVCodecContext* context = avcodec_alloc_context3(codec);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVFrame* frame = av_frame_alloc();
    ASSERT_NE(frame, nullptr);
    // Nothing was sent yet, so the decoder asks for input.
    EXPECT_EQ(avcodec_receive_frame(context, frame), AVERROR(EAGAIN));
    av_frame_free(&frame);
    EXPECT_EQ(frame, nullptr);
    avcodec_free_context(&context);
    EXPECT_EQ(context, nullptr);
}

} // namespace
