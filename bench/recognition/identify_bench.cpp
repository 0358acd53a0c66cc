// Card recognition end to end on CPU with the committed demo models, on the held-out scenes the
// model kit rendered (1280 x 720, with ground truth):
//  - identify at the centre of every card at least half visible (outline, two embeds, match, and
//    the name read when the models folder has the name reader), once with the reader and once
//    without it: milliseconds per identify, top-1 by name, confidently wrong answers;
//  - one tracking scan (detector, up to 4 embeds, track update) of each scene.
// Baseline measured in the same run: decoding the scene picture (what getting a frame costs).
// Figures are compared with a camera frame at 15 fps (66.7 ms) and a scan a second (1000 ms).
//
//   bench_identify [MODELS_DIR] [SCENES_DIR]
#include "recognition/worker/recognitionworker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <vector>

using namespace hl::recognition;

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Scene {
    QImage picture;
    QString file;
    QJsonArray cards;
};

// A worker over `folder`, answering one request at a time.
class Worker {
public:
    explicit Worker(const QString& folder) : m_port(startRecognitionWorker(WorkerOptions{}))
    {
        m_off = m_port->received.on([this](const FromWorker& message) {
            m_last = message;
            if (!std::holds_alternative<StatusMessage>(message) && !std::holds_alternative<SampleMessage>(message))
                m_loop.quit();
        });
        m_port->post(InitMessage{QUrl::fromLocalFile(QDir(folder).absolutePath() + u'/').toString()});
    }
    ~Worker() { m_off(); }

    std::optional<FromWorker> ask(ToWorker message)
    {
        m_last.reset();
        m_port->post(std::move(message));
        m_loop.exec();
        return m_last;
    }

private:
    std::unique_ptr<WorkerPort> m_port;
    QEventLoop m_loop;
    std::optional<FromWorker> m_last;
    hl::Unsubscribe m_off;
};

struct IdentifyFigures {
    std::vector<double> ms;
    int asked = 0;
    int right = 0;
    int confidentWrong = 0;
    int read = 0;
};

IdentifyFigures identifyAll(const QString& folder, const std::vector<Scene>& scenes)
{
    Worker worker(folder);
    IdentifyFigures f;
    int id = 0;
    for (const Scene& scene : scenes) {
        for (const QJsonValue& value : scene.cards) {
            const QJsonObject card = value.toObject();
            if (card.value("visible").toDouble() < 0.5)
                continue;
            QPointF centre;
            for (const QJsonValue& p : card.value("quad").toArray())
                centre += QPointF(p[0].toDouble(), p[1].toDouble()) / 4;
            const QPointF point(centre.x() / scene.picture.width(), centre.y() / scene.picture.height());
            QElapsedTimer timer;
            timer.start();
            const auto answer = worker.ask(IdentifyMessage{++id, scene.picture, point, std::nullopt, std::nullopt});
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (id > 1) // the first one warms the sessions up
                f.ms.push_back(ms);
            ++f.asked;
            const auto* result = answer ? std::get_if<ResultMessage>(&*answer) : nullptr;
            if (!result || result->result.candidates.empty())
                continue;
            const Candidate& best = result->result.candidates.front();
            const bool right = best.card.name == card.value("name").toString();
            f.right += right ? 1 : 0;
            f.read += best.read ? 1 : 0;
            f.confidentWrong += !right && result->result.confident ? 1 : 0;
        }
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString models = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(HEARTHLARK_DEMO_MODELS);
    const QString scenesDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(HEARTHLARK_DEMO_SCENES);

    QFile index(QDir(scenesDir).filePath("scenes.json"));
    if (!index.open(QIODevice::ReadOnly)) {
        out << "bench_identify: cannot read " << index.fileName() << "\n";
        return 1;
    }
    std::vector<Scene> scenes;
    std::vector<double> decodeMs;
    for (const QJsonValue& value : QJsonDocument::fromJson(index.readAll()).object().value("scenes").toArray()) {
        const QJsonObject o = value.toObject();
        const QString path = QDir(scenesDir).filePath(o.value("file").toString());
        QElapsedTimer timer;
        timer.start();
        QImage picture = QImage(path).convertToFormat(QImage::Format_RGB888);
        decodeMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        scenes.push_back({std::move(picture), path, o.value("cards").toArray()});
    }

    // The same models without the name reader: a copy of the folder whose manifest lacks it.
    QTemporaryDir noReader;
    for (const QString& name : QDir(models).entryList(QDir::Files))
        QFile::copy(QDir(models).filePath(name), noReader.filePath(name));
    {
        QFile manifest(noReader.filePath("manifest.json"));
        manifest.open(QIODevice::ReadOnly);
        QJsonObject m = QJsonDocument::fromJson(manifest.readAll()).object();
        manifest.close();
        m.remove("reader");
        manifest.open(QIODevice::WriteOnly | QIODevice::Truncate);
        manifest.write(QJsonDocument(m).toJson());
    }

    const IdentifyFigures withReader = identifyAll(models, scenes);
    const IdentifyFigures embedding = identifyAll(noReader.path(), scenes);

    std::vector<double> scanMs;
    {
        Worker worker(models);
        int id = 0;
        for (int round = 0; round < 3; ++round) {
            for (const Scene& scene : scenes) {
                const auto answer = worker.ask(ScanMessage{++id, scene.picture, true, {}, std::nullopt});
                if (const auto* r = answer ? std::get_if<ScanResultMessage>(&*answer) : nullptr; r && r->result.ok)
                    scanMs.push_back(r->result.ms);
            }
        }
    }

    const double decode = median(decodeMs);
    const auto report = [&](const char* label, const IdentifyFigures& f) {
        const double ms = median(f.ms);
        out << label << ": " << f.asked << " cards, top-1 " << f.right << " (" << 100.0 * f.right / std::max(1, f.asked)
            << "%), confidently wrong " << f.confidentWrong << ", named by reading " << f.read << "; median " << ms
            << " ms an identify = " << ms / decode << "x decoding the picture, " << ms / 66.7
            << " of a 15 fps frame\n";
    };
    out << "decoding one 1280x720 scene picture (baseline): median " << decode << " ms\n";
    report("identify, embedding and name reader", withReader);
    report("identify, embedding only         ", embedding);
    const double scan = median(scanMs);
    out << "tracking scan: median " << scan << " ms = " << scan / decode << "x decoding the picture; at one scan a second "
        << scan / 1000 << " of a core\n";
    return 0;
}
