#pragma once

#include <QImage>
#include <QString>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace hl::tools {

// The frames of a video file (FFmpeg), read forward only, as RGB pictures
// (QImage::Format_RGB888). For the developer commands and the checks that replay a recorded table.
class VideoFileFrames {
public:
    VideoFileFrames() = default;
    VideoFileFrames(const VideoFileFrames&) = delete;
    VideoFileFrames& operator=(const VideoFileFrames&) = delete;
    ~VideoFileFrames();

    // Opens the file; the error text, or empty.
    [[nodiscard]] QString open(const QString& path);
    // The first frame at or after `second` of video time (its time in *at); a null picture at the
    // end. Frames before `second` are skipped, so asking for an earlier time gives the next frame.
    [[nodiscard]] QImage next(double second, double* at);

private:
    QImage toImage();

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scale = nullptr;
    int m_stream = -1;
    bool m_ended = false;
};

} // namespace hl::tools
