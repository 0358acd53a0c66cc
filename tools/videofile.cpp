/*
 * Decodes one video stream of a file with FFmpeg and turns chosen frames into RGB images. open
 * sets up the demuxer and decoder, and must succeed before next can return a picture. next feeds
 * packets to the decoder, drops frames that are too early and passes the first match to toImage.
 * The members keep the read position, so each call goes on where the last one stopped.
 */
#include "tools/videofile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QFile>

namespace hl::tools {

// These calls accept null pointers, so an object whose open failed halfway is released the same
// way.
VideoFileFrames::~VideoFileFrames()
{
    sws_freeContext(m_scale);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

QString VideoFileFrames::open(const QString& path)
{
    if (avformat_open_input(&m_format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return QStringLiteral("cannot open the video %1").arg(path);
    if (avformat_find_stream_info(m_format, nullptr) < 0)
        return QStringLiteral("cannot read the video %1").arg(path);
    const AVCodec* decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || !decoder)
        return QStringLiteral("no video stream in %1").arg(path);
    m_codec = avcodec_alloc_context3(decoder);
    if (!m_codec || avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar) < 0 ||
        avcodec_open2(m_codec, decoder, nullptr) < 0)
        return QStringLiteral("cannot decode the video %1").arg(path);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    return {};
}

QImage VideoFileFrames::next(double second, double* at)
{
    if (!m_codec)
        return {};
    const AVRational base = m_format->streams[m_stream]->time_base;
    for (;;) {
        // Frames the decoder already holds are taken before another packet is read, so at the end
        // of the file the drained ones still come out before m_ended gives a null picture.
        while (avcodec_receive_frame(m_codec, m_frame) == 0) {
            const int64_t pts = m_frame->best_effort_timestamp;
            const double t = pts == AV_NOPTS_VALUE ? 0 : double(pts) * av_q2d(base);
            if (t + 1e-6 < second)
                continue;
            *at = t;
            return toImage();
        }
        if (m_ended)
            return {};
        if (av_read_frame(m_format, m_packet) < 0) {
            m_ended = true;
            avcodec_send_packet(m_codec, nullptr); // drain
            continue;
        }
        if (m_packet->stream_index == m_stream)
            avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
    }
}

QImage VideoFileFrames::toImage()
{
    const int w = m_frame->width;
    const int h = m_frame->height;
    m_scale = sws_getCachedContext(m_scale, w, h, AVPixelFormat(m_frame->format), w, h, AV_PIX_FMT_RGB24,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    QImage image(w, h, QImage::Format_RGB888);
    uint8_t* planes[1] = {image.bits()};
    // QImage pads rows to a multiple of 4 bytes: a width of 101 needs 303 bytes but takes 304, so
    // w * 3 would skew the picture.
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(m_scale, m_frame->data, m_frame->linesize, 0, h, planes, strides);
    return image;
}

} // namespace hl::tools
