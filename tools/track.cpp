// track: runs the recognition worker and its track table over a video file at one scan a second
// of video time, with the models of a folder, and prints every change tracking would put into the
// game log as one JSON line: {"kind", "card", "zone", "time"} (time in seconds of video).
#include "recognition/worker/recognitionworker.h"
#include "tools/commands.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QUrl>

#include <functional>
#include <cmath>
#include <memory>

namespace hl::tools {

namespace {

using namespace hl::recognition;

constexpr const char* kUsage =
    "usage: hearthlark-tool track VIDEO --models DIR [--names FILE] [--areas FILE]\n"
    "  --names: card names the name reader may read, one a line\n"
    "  --areas: play areas as JSON, [{\"mode\": \"graveyard\", \"rect\": [x0, y0, x1, y1]}, ...]\n";

// The frames of a video file, one for each second of video time, as RGB pictures.
class SecondFrames {
public:
    ~SecondFrames()
    {
        sws_freeContext(m_scale);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    QString open(const QString& path)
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

    // The next frame at or after `second` of video time; a null picture at the end.
    QImage next(double second, double* at)
    {
        const AVRational base = m_format->streams[m_stream]->time_base;
        for (;;) {
            while (avcodec_receive_frame(m_codec, m_frame) == 0) {
                const int64_t pts = m_frame->best_effort_timestamp;
                const double t = pts == AV_NOPTS_VALUE ? 0 : pts * av_q2d(base);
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

private:
    QImage toImage()
    {
        const int w = m_frame->width;
        const int h = m_frame->height;
        m_scale = sws_getCachedContext(m_scale, w, h, AVPixelFormat(m_frame->format), w, h, AV_PIX_FMT_RGB24,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
        QImage image(w, h, QImage::Format_RGB888);
        uint8_t* planes[1] = {image.bits()};
        const int strides[1] = {int(image.bytesPerLine())};
        sws_scale(m_scale, m_frame->data, m_frame->linesize, 0, h, planes, strides);
        return image;
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scale = nullptr;
    int m_stream = -1;
    bool m_ended = false;
};

std::optional<QByteArray> readFile(const QString& path, QTextStream& err)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "track: cannot read " << path << ": " << file.errorString() << "\n";
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

int runTrack(const QStringList& args)
{
    QTextStream err(stderr);
    QString video, models, names, areasFile;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool option = a.startsWith(QLatin1String("--"));
        if (option && i + 1 == args.size())
            return err << kUsage, 2;
        if (a == QLatin1String("--models"))
            models = args[++i];
        else if (a == QLatin1String("--names"))
            names = args[++i];
        else if (a == QLatin1String("--areas"))
            areasFile = args[++i];
        else if (option || !video.isEmpty())
            return err << kUsage, 2;
        else
            video = a;
    }
    if (video.isEmpty() || models.isEmpty())
        return err << kUsage, 2;

    std::vector<PlayArea> areas;
    if (!areasFile.isEmpty()) {
        const auto bytes = readFile(areasFile, err);
        if (!bytes)
            return 1;
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &parse);
        if (!doc.isArray())
            return err << "track: " << areasFile << " is not a JSON list of play areas\n", 1;
        for (const QJsonValue& value : doc.array()) {
            const auto area = playAreaFromJson(value);
            if (!area)
                return err << "track: not a play area: " << QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                           << "\n",
                       1;
            areas.push_back(*area);
        }
    }
    std::optional<QStringList> catalogue;
    if (!names.isEmpty()) {
        const auto bytes = readFile(names, err);
        if (!bytes)
            return 1;
        catalogue = QString::fromUtf8(*bytes).split(u'\n', Qt::SkipEmptyParts);
        for (QString& name : *catalogue)
            name = name.trimmed();
    }

    SecondFrames frames;
    if (const QString error = frames.open(video); !error.isEmpty())
        return err << "track: " << error << "\n", 1;

    auto worker = startRecognitionWorker(WorkerOptions{});
    QEventLoop loop;
    std::optional<ScanResult> answer;
    QString failure;
    const Unsubscribe off = worker->received.on([&](const FromWorker& message) {
        if (const auto* s = std::get_if<StatusMessage>(&message)) {
            if (s->status.state == RecognitionStatus::State::Unavailable ||
                s->status.state == RecognitionStatus::State::Error)
                err << "track: " << s->status.reason << "\n";
        } else if (const auto* r = std::get_if<ScanResultMessage>(&message)) {
            answer = r->result;
            loop.quit();
        } else if (const auto* f = std::get_if<FailedMessage>(&message)) {
            failure = f->error;
            loop.quit();
        }
    });
    worker->post(InitMessage{QUrl::fromLocalFile(QDir(models).absolutePath() + u'/').toString()});
    if (catalogue)
        worker->post(CatalogueMessage{*catalogue});

    QTextStream out(stdout);
    int id = 0;
    int status = 0;
    double at = 0;
    for (double second = 0;; second += 1) {
        QImage frame = frames.next(second, &at);
        if (frame.isNull())
            break;
        answer.reset();
        worker->post(ScanMessage{++id, std::move(frame), id == 1, areas, std::nullopt});
        loop.exec();
        if (!answer) {
            err << "track: " << failure << "\n";
            status = 1;
            break;
        }
        if (!answer->ok) {
            err << "track: " << answer->reason << "\n";
            status = 1;
            break;
        }
        for (const TrackEvent& event : answer->events) {
            QJsonObject line{{"kind", trackEventKindName(event.kind)},
                             {"card", event.card ? QJsonValue(event.card->name) : QJsonValue(QJsonValue::Null)},
                             {"zone", event.kind == TrackEvent::Kind::Zoned ? QJsonValue(zoneName(event.zone))
                                                                             : QJsonValue(QJsonValue::Null)},
                             {"time", std::round(at * 1000) / 1000}};
            if (event.kind == TrackEvent::Kind::Renamed)
                line.insert("from", event.from ? QJsonValue(event.from->name) : QJsonValue(QJsonValue::Null));
            out << QJsonDocument(line).toJson(QJsonDocument::Compact) << "\n";
            out.flush();
        }
    }
    off();
    return status;
}

} // namespace hl::tools
