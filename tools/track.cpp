// track: runs the recognition worker and its track table over a video file at one scan a second
// of video time, with the models of a folder, and prints every change tracking would put into the
// game log as one JSON line: {"kind", "card", "zone", "time"} (time in seconds of video).
#include "recognition/worker/recognitionworker.h"
#include "tools/commands.h"
#include "tools/videofile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

namespace hl::tools {

namespace {

using namespace hl::recognition;

constexpr const char* kUsage =
    "usage: hearthlark-tool track VIDEO --models DIR [--names FILE] [--areas FILE]\n"
    "  --names: card names the name reader may read, one a line\n"
    "  --areas: play areas as JSON, [{\"mode\": \"graveyard\", \"rect\": [x0, y0, x1, y1]}, ...]\n";

// A file that can't be opened gives nullopt, while an empty one gives an empty array, so the
// callers test the optional and not the size.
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

// Returns 2 for wrong arguments, 1 when an input or a scan fails, and 0 once the video has run out
// of frames.
int runTrack(const QStringList& args)
{
    QTextStream err(stderr);
    QString video, models, names, areasFile;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool option = a.startsWith(QLatin1String("--"));
        // Each known option takes the next argument as its value, so an option in last place is
        // refused here, before args[++i] could read past the end.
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
        // Text that doesn't parse gives a null document, so broken JSON and JSON of another shape
        // both end here. An empty list passes and leaves areas empty.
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
    // Stays unset without --names, which differs from an empty list: an empty names file still
    // posts a catalogue.
    std::optional<QStringList> catalogue;
    if (!names.isEmpty()) {
        const auto bytes = readFile(names, err);
        if (!bytes)
            return 1;
        catalogue = QString::fromUtf8(*bytes).split(u'\n', Qt::SkipEmptyParts);
        // Trimming also takes off the "\r" that lines ending in CRLF keep after the split.
        for (QString& name : *catalogue)
            name = name.trimmed();
    }

    VideoFileFrames frames;
    if (const QString error = frames.open(video); !error.isEmpty())
        return err << "track: " << error << "\n", 1;

    // The worker's scans are timed by the video (cards that left are remembered for 15 s of it).
    std::atomic<qint64> scanTime{0};
    // The clock reads scanTime by reference, so scanTime is declared before the worker and
    // outlives it.
    auto worker = startRecognitionWorker(WorkerOptions{{}, [&scanTime] { return scanTime.load(); }});
    QEventLoop loop;
    std::optional<ScanResult> answer;
    QString failure;
    // A status is only printed. A scan result or a failure ends the wait in loop.exec() below, and
    // answer stays empty after a failure.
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
    // absolutePath() gives no slash at the end, so one is added to make the URL name a folder,
    // under which relative names resolve.
    worker->post(InitMessage{QUrl::fromLocalFile(QDir(models).absolutePath() + u'/').toString()});
    if (catalogue)
        worker->post(CatalogueMessage{*catalogue});

    QTextStream out(stdout);
    int id = 0;
    int status = 0;
    double at = 0;
    // The loop has no end time of its own: a null frame stops it. The frame found can lie later
    // than second: at 30000/1001 frames a second, asking for 1 gives frame 30, at 1.001.
    for (double second = 0;; second += 1) {
        QImage frame = frames.next(second, &at);
        if (frame.isNull())
            break;
        // Cleared so that a failed scan can't be mistaken for the answer to the one before.
        answer.reset();
        // Set before the scan is posted, so that the worker's clock already shows this frame's
        // time, such as 1001 ms for 1.001 s.
        scanTime = qint64(std::llround(at * 1000));
        // Braced initializers run from left to right, so id == 1 sees the raised id and is true
        // for the first scan only.
        worker->post(ScanMessage{++id, std::move(frame), id == 1, areas, std::nullopt});
        // Blocks until the handler quits the loop, so one scan is under way at a time and a slow
        // scan skips no video.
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
            // The time is that of the scanned frame, rounded to milliseconds, so events from one
            // scan share it. Card and zone are written as null where they don't apply, which keeps
            // both keys on every line.
            QJsonObject line{{"kind", trackEventKindName(event.kind)},
                             {"card", event.card ? QJsonValue(event.card->name) : QJsonValue(QJsonValue::Null)},
                             {"zone", event.kind == TrackEvent::Kind::Zoned ? QJsonValue(zoneName(event.zone))
                                                                             : QJsonValue(QJsonValue::Null)},
                             {"time", std::round(at * 1000) / 1000}};
            if (event.kind == TrackEvent::Kind::Renamed)
                line.insert("from", event.from ? QJsonValue(event.from->name) : QJsonValue(QJsonValue::Null));
            out << QJsonDocument(line).toJson(QJsonDocument::Compact) << "\n";
            // Flushed line by line, so a program reading the pipe gets each event as it's found.
            out.flush();
        }
    }
    // The handler refers to loop, answer and failure, which are destroyed before the worker, so
    // it's removed while they still exist. Failures inside the scan loop break instead of
    // returning, to pass through here.
    off();
    return status;
}

} // namespace hl::tools
