// libwebrtc decodes H.264 through FFmpeg's libavcodec. Linking it loads libavcodec and some sixty
// codec libraries it depends on at every start of every program, though most tables never decode
// H.264. The few entry points libwebrtc calls are defined here instead and open libavcodec (and
// with it libavutil, whose functions are found through libavcodec's handle) on the first call.
// When the library cannot be opened, each call fails the way FFmpeg reports a missing feature,
// and libwebrtc treats H.264 as unavailable.

#include "lazylibrary.h"

#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>

#include <errno.h>

HL_LAZY_LIBRARY(avcodec, "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), "H.264 decoding")

HL_FORWARD(avcodec, AVBufferRef*, av_buffer_create,
           (uint8_t * data, size_t size, void (*free)(void* opaque, uint8_t* data), void* opaque, int flags),
           (data, size, free, opaque, flags), NULL)
HL_FORWARD(avcodec, void*, av_buffer_get_opaque, (const AVBufferRef* buf), (buf), NULL)
HL_FORWARD(avcodec, AVFrame*, av_frame_alloc, (void), (), NULL)
HL_FORWARD_VOID(avcodec, av_frame_free, (AVFrame * *frame), (frame))
HL_FORWARD_VOID(avcodec, av_frame_unref, (AVFrame * frame), (frame))
HL_FORWARD(avcodec, int, av_image_check_size, (unsigned int w, unsigned int h, int log_offset, void* log_ctx),
           (w, h, log_offset, log_ctx), AVERROR(ENOSYS))
HL_FORWARD(avcodec, AVPacket*, av_packet_alloc, (void), (), NULL)
HL_FORWARD_VOID(avcodec, av_packet_free, (AVPacket * *pkt), (pkt))
HL_FORWARD_VOID(avcodec, avcodec_align_dimensions, (AVCodecContext * s, int* width, int* height), (s, width, height))
HL_FORWARD(avcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec), NULL)
HL_FORWARD(avcodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id), NULL)
HL_FORWARD_VOID(avcodec, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
HL_FORWARD(avcodec, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
           (avctx, codec, options), AVERROR(ENOSYS))
HL_FORWARD(avcodec, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame), AVERROR(ENOSYS))
HL_FORWARD(avcodec, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt),
           AVERROR(ENOSYS))
