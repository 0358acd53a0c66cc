// libwebrtc decodes H.264 through FFmpeg's libavcodec. Linking it loads libavcodec and some sixty
// codec libraries it depends on at every start of every program, though most tables never decode
// H.264. The few entry points libwebrtc calls are defined here instead: the first call opens
// libavcodec (and with it libavutil) and every call forwards to the library's own function. When
// the library cannot be opened, each call fails the way FFmpeg reports a missing feature, and
// libwebrtc treats H.264 as unavailable.
//
// Hidden visibility keeps these definitions out of the program's exported symbols, so a library
// loaded later that links FFmpeg itself still binds to the real functions.

#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>

#define HL_HIDDEN __attribute__((visibility("hidden")))

static void* library;
static pthread_once_t loadOnce = PTHREAD_ONCE_INIT;

static void loadLibrary(void)
{
    static const char name[] = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
    library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        fprintf(stderr, "H.264 decoding unavailable: %s\n", dlerror());
}

// The library's function of that name (libavutil's are found through libavcodec's handle).
static void* resolve(const char* symbol)
{
    pthread_once(&loadOnce, loadLibrary);
    return library ? dlsym(library, symbol) : NULL;
}

// Each function looks its target up once; decoder threads may race to do so, which is harmless
// because every lookup gives the same address.
static void* cached(_Atomic(void*)* slot, const char* symbol)
{
    void* fn = atomic_load_explicit(slot, memory_order_acquire);
    if (!fn) {
        fn = resolve(symbol);
        atomic_store_explicit(slot, fn, memory_order_release);
    }
    return fn;
}

#define HL_FORWARD(ret, name, params, args, failed)                                                \
    HL_HIDDEN ret name params                                                                      \
    {                                                                                              \
        static _Atomic(void*) slot;                                                                \
        ret(*fn) params = (ret(*) params)cached(&slot, #name);                                     \
        return fn ? fn args : failed;                                                              \
    }

#define HL_FORWARD_VOID(name, params, args)                                                        \
    HL_HIDDEN void name params                                                                     \
    {                                                                                              \
        static _Atomic(void*) slot;                                                                \
        void(*fn) params = (void(*) params)cached(&slot, #name);                                   \
        if (fn)                                                                                    \
            fn args;                                                                               \
    }

HL_FORWARD(AVBufferRef*, av_buffer_create,
           (uint8_t * data, size_t size, void (*free)(void* opaque, uint8_t* data), void* opaque, int flags),
           (data, size, free, opaque, flags), NULL)
HL_FORWARD(void*, av_buffer_get_opaque, (const AVBufferRef* buf), (buf), NULL)
HL_FORWARD(AVFrame*, av_frame_alloc, (void), (), NULL)
HL_FORWARD_VOID(av_frame_free, (AVFrame * *frame), (frame))
HL_FORWARD_VOID(av_frame_unref, (AVFrame * frame), (frame))
HL_FORWARD(int, av_image_check_size, (unsigned int w, unsigned int h, int log_offset, void* log_ctx),
           (w, h, log_offset, log_ctx), AVERROR(ENOSYS))
HL_FORWARD(AVPacket*, av_packet_alloc, (void), (), NULL)
HL_FORWARD_VOID(av_packet_free, (AVPacket * *pkt), (pkt))
HL_FORWARD_VOID(avcodec_align_dimensions, (AVCodecContext * s, int* width, int* height), (s, width, height))
HL_FORWARD(AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec), NULL)
HL_FORWARD(const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id), NULL)
HL_FORWARD_VOID(avcodec_free_context, (AVCodecContext * *avctx), (avctx))
HL_FORWARD(int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
           (avctx, codec, options), AVERROR(ENOSYS))
HL_FORWARD(int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame), AVERROR(ENOSYS))
HL_FORWARD(int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt),
           AVERROR(ENOSYS))
