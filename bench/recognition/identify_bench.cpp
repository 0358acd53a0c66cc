// Card recognition end to end on CPU with the committed demo models, on the held-out scenes the
// model kit rendered (1280 x 720, with ground truth), each card at least half visible clicked at
// its centre, identify called as the worker calls it:
//  - once with the detector's corners as they come and once as shipped (corners refined, nearby
//    outlines tried), each without and with the name reader: median milliseconds per identify;
//  - the cards named three ways: the embedding match alone, the name reader alone (its read of
//    the outline identify used, matched in the index's names) and both joined; top-1 by name, the
//    share confident and the share confidently wrong, over every click and over the clicks whose
//    outline was found (the outline and the card on top at the click overlap by half or more);
//  - the name reader alone on the true outlines (what it can do when the outline is right);
//  - one tracking scan (detector, up to 4 embeds, track update) of each scene, through the worker.
// Baseline measured in the same run: decoding the scene picture (what getting a frame costs).
// Figures are compared with a camera frame at 15 fps (66.7 ms) and a scan a second (1000 ms).
//
//   bench_identify [MODELS_DIR] [SCENES_DIR]   (more scenes: tools/models/make-scenes OUT --jpeg)
#include "recognition/worker/identify.h"
#include "recognition/worker/modelmanifest.h"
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
#include <QLineF>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <numeric>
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

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Card {
    QString name;
    Quad truth{}; // picture pixels, corners as printed
    QPointF centre;
    // The card lying on top at the centre (itself, or one covering it there).
    QString topName;
    Quad topTruth{};
};

struct Scene {
    QImage picture;
    std::vector<Card> cards; // at least half visible
};

// Area of a simple polygon (shoelace), positive when clockwise on screen.
double area(const std::vector<QPointF>& polygon)
{
    double sum = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

// Intersection over union of two convex quads (Sutherland-Hodgman clipping).
double overlap(const Quad& a, const Quad& b)
{
    std::vector<QPointF> clipped(a.begin(), a.end());
    std::vector<QPointF> clip(b.begin(), b.end());
    if (area(clipped) < 0)
        std::reverse(clipped.begin(), clipped.end());
    if (area(clip) < 0)
        std::reverse(clip.begin(), clip.end());
    for (size_t i = 0; i < clip.size() && !clipped.empty(); ++i) {
        const QPointF e0 = clip[i], e1 = clip[(i + 1) % clip.size()];
        const auto inside = [&](QPointF p) { return (e1.x() - e0.x()) * (p.y() - e0.y()) - (e1.y() - e0.y()) * (p.x() - e0.x()) >= 0; };
        const auto cut = [&](QPointF p, QPointF q) {
            const double a1 = (e1.x() - e0.x()) * (p.y() - e0.y()) - (e1.y() - e0.y()) * (p.x() - e0.x());
            const double a2 = (e1.x() - e0.x()) * (q.y() - e0.y()) - (e1.y() - e0.y()) * (q.x() - e0.x());
            return p + (q - p) * (a1 / (a1 - a2));
        };
        std::vector<QPointF> next;
        for (size_t j = 0; j < clipped.size(); ++j) {
            const QPointF p = clipped[j], q = clipped[(j + 1) % clipped.size()];
            if (inside(q)) {
                if (!inside(p))
                    next.push_back(cut(p, q));
                next.push_back(q);
            } else if (inside(p)) {
                next.push_back(cut(p, q));
            }
        }
        clipped = std::move(next);
    }
    const double both = clipped.size() >= 3 ? std::abs(area(clipped)) : 0;
    const double either = std::abs(area({a.begin(), a.end()})) + std::abs(area({b.begin(), b.end()})) - both;
    return either > 0 ? both / either : 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The models of a folder, loaded as the worker loads them (without the download cache).
std::variant<std::unique_ptr<LoadedModels>, QString> loadModels(const QString& folder)
{
    const QDir dir(folder);
    auto parsed = parseManifest(QJsonDocument::fromJson(fileBytes(dir.filePath("manifest.json"))).object());
    if (auto* problem = std::get_if<QString>(&parsed))
        return *problem;
    const ModelManifest manifest = std::get<ModelManifest>(parsed);
    auto embedder = OnnxModel::create(fileBytes(dir.filePath(manifest.embedder.file)));
    if (auto* problem = std::get_if<QString>(&embedder))
        return *problem;
    auto index = CardIndex::load(fileBytes(dir.filePath(manifest.index.vectors)), fileBytes(dir.filePath(manifest.index.cards)),
                                 manifest.index.count, manifest.index.dim);
    if (auto* problem = std::get_if<QString>(&index))
        return *problem;
    std::unique_ptr<Detector> detector;
    if (manifest.detector) {
        auto model = OnnxModel::create(fileBytes(dir.filePath(manifest.detector->file)));
        if (auto* problem = std::get_if<QString>(&model))
            return *problem;
        detector = std::make_unique<Detector>(std::get<std::unique_ptr<OnnxModel>>(std::move(model)), manifest.detector->input);
    }
    std::unique_ptr<NameReader> reader;
    if (manifest.reader) {
        auto loaded = NameReader::load(fileBytes(dir.filePath(manifest.reader->file)),
                                       NameReader::characterLines(fileBytes(dir.filePath(manifest.reader->characters))));
        if (auto* problem = std::get_if<QString>(&loaded))
            return QStringLiteral("name reader: ") + *problem;
        reader = std::get<std::unique_ptr<NameReader>>(std::move(loaded));
    }
    return std::unique_ptr<LoadedModels>(new LoadedModels{
        manifest, OnnxModel::backend(),
        std::make_unique<Embedder>(std::get<std::unique_ptr<OnnxModel>>(std::move(embedder)), manifest.embedder.input,
                                   manifest.embedder.crop, manifest.embedder.dim),
        std::move(detector), std::get<CardIndex>(std::move(index)), std::move(reader)});
}

// Mean distance of the outline's corners to the true ones, the card upright or upside down.
double cornerError(const Quad& found, const Quad& truth)
{
    double best = 1e9;
    for (int turn : {0, 2}) {
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += QLineF(found[size_t(i)], truth[size_t((i + turn) % 4)]).length();
        best = std::min(best, sum / 4);
    }
    return best;
}

struct Tally {
    int asked = 0;
    int right = 0;
    int confident = 0;
    int confidentWrong = 0;
    void add(bool isRight, bool isConfident)
    {
        ++asked;
        right += isRight ? 1 : 0;
        confident += isConfident ? 1 : 0;
        confidentWrong += isConfident && !isRight ? 1 : 0;
    }
    QString text() const
    {
        const double n = std::max(1, asked);
        return QStringLiteral("top-1 %1/%2 (%3%), confident %4%, confidently wrong %5 (%6%)")
            .arg(right)
            .arg(asked)
            .arg(100.0 * right / n, 0, 'f', 1)
            .arg(100.0 * confident / n, 0, 'f', 1)
            .arg(confidentWrong)
            .arg(100.0 * confidentWrong / n, 0, 'f', 2);
    }
};

struct Figures {
    Tally embedding, reader, both;
    // The cards on top at the click whose outline was found (intersection over union at least 0.5).
    Tally foundEmbedding, foundReader, foundBoth;
    int outlined = 0;
    std::vector<double> cornerPx;
    std::vector<double> msWithReader, msWithout;
    std::vector<double> msWhenRead; // the identifies that ran the reader
    int readsAsked = 0; // identifies that ran the reader
};

bool firstIs(const IdentifyResult& result, const QString& name)
{
    return !result.candidates.empty() && result.candidates.front().card.name == name;
}

Figures measure(const LoadedModels& models, const TitleNamer& namer, const std::vector<Scene>& scenes, const IdentifySteps& steps)
{
    Figures f;
    RecentSizes recent;
    bool warm = false;
    for (const Scene& scene : scenes) {
        const double w = scene.picture.width();
        const double h = scene.picture.height();
        for (const Card& card : scene.cards) {
            const QPointF point(card.centre.x() / w, card.centre.y() / h);
            QElapsedTimer timer;
            timer.start();
            auto alone = identifyCard(models, recent, scene.picture, point, std::nullopt, std::nullopt, nullptr, steps);
            const double msWithout = msSince(timer);
            timer.restart();
            IdentifyTrace trace;
            auto joined = identifyCard(models, recent, scene.picture, point, std::nullopt, std::nullopt, &namer, steps, &trace);
            const double msWith = msSince(timer);
            if (warm) {
                f.msWithout.push_back(msWithout);
                f.msWithReader.push_back(msWith);
            }
            warm = true;
            const auto* embedded = std::get_if<IdentifyResult>(&alone);
            const auto* both = std::get_if<IdentifyResult>(&joined);
            if (!embedded || !both) {
                f.embedding.add(false, false);
                f.reader.add(false, false);
                f.both.add(false, false);
                continue;
            }
            f.outlined += embedded->finder == Finder::Detector ? 1 : 0;
            const Quad quadPx = scaledQuad(embedded->quad, w, h);
            f.cornerPx.push_back(cornerError(quadPx, card.truth));
            f.embedding.add(firstIs(*embedded, card.name), embedded->confident);
            f.both.add(firstIs(*both, card.name), both->confident);
            const bool found = overlap(quadPx, card.topTruth) >= 0.5;
            if (found) {
                f.foundEmbedding.add(firstIs(*embedded, card.topName), embedded->confident);
                f.foundBoth.add(firstIs(*both, card.topName), both->confident);
            }
            f.readsAsked += trace.bandsRead > 0 ? 1 : 0;
            if (trace.bandsRead > 0 && warm)
                f.msWhenRead.push_back(msWith);
            const auto read = namer.catalogue().match(models.reader->readTitle(scene.picture, quadPx).text);
            f.reader.add(read && read->name == card.name, read && isSureRead(*read));
            if (found)
                f.foundReader.add(read && read->name == card.topName, read && isSureRead(*read));
        }
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(HEARTHLARK_DEMO_MODELS);
    const QString scenesDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(HEARTHLARK_DEMO_SCENES);

    const QByteArray index = fileBytes(QDir(scenesDir).filePath("scenes.json"));
    if (index.isEmpty()) {
        out << "bench_identify: cannot read " << QDir(scenesDir).filePath("scenes.json") << "\n";
        return 1;
    }
    std::vector<Scene> scenes;
    std::vector<double> decodeMs;
    for (const QJsonValue& value : QJsonDocument::fromJson(index).object().value("scenes").toArray()) {
        const QJsonObject o = value.toObject();
        QElapsedTimer timer;
        timer.start();
        QImage picture = QImage(QDir(scenesDir).filePath(o.value("file").toString())).convertToFormat(QImage::Format_RGB888);
        decodeMs.push_back(msSince(timer));
        Scene scene{std::move(picture), {}};
        // Every card of the scene in drawing order (later ones lie on top).
        std::vector<Card> all;
        std::vector<bool> halfVisible;
        for (const QJsonValue& c : o.value("cards").toArray()) {
            const QJsonObject card = c.toObject();
            Card entry{card.value("name").toString(), {}, {}, {}, {}};
            const QJsonArray quad = card.value("quad").toArray();
            for (int i = 0; i < 4 && i < quad.size(); ++i) {
                entry.truth[size_t(i)] = QPointF(quad[i][0].toDouble(), quad[i][1].toDouble());
                entry.centre += entry.truth[size_t(i)] / 4;
            }
            all.push_back(entry);
            halfVisible.push_back(card.value("visible").toDouble() >= 0.5);
        }
        for (size_t i = 0; i < all.size(); ++i) {
            if (!halfVisible[i])
                continue;
            Card entry = all[i];
            entry.topName = entry.name;
            entry.topTruth = entry.truth;
            for (size_t j = i + 1; j < all.size(); ++j)
                if (quadContains(all[j].truth, entry.centre)) {
                    entry.topName = all[j].name;
                    entry.topTruth = all[j].truth;
                }
            scene.cards.push_back(entry);
        }
        scenes.push_back(std::move(scene));
    }

    auto loaded = loadModels(folder);
    if (auto* problem = std::get_if<QString>(&loaded)) {
        out << "bench_identify: " << *problem << "\n";
        return 1;
    }
    const LoadedModels& models = *std::get<std::unique_ptr<LoadedModels>>(loaded);
    if (!models.reader || !models.detector) {
        out << "bench_identify: needs the detector and the name reader (scripts/install-name-reader)\n";
        return 1;
    }
    const TitleNamer namer(models.index.cards());

    // What the reader does with the true outlines.
    Tally readerTruth;
    for (const Scene& scene : scenes)
        for (const Card& card : scene.cards) {
            const auto read = namer.catalogue().match(models.reader->readTitle(scene.picture, card.truth).text);
            readerTruth.add(read && read->name == card.name, read && isSureRead(*read));
        }

    IdentifySteps asTheyCome;
    asTheyCome.refineCorners = false;
    asTheyCome.nearbyOutlines = false;
    const IdentifySteps shipped;
    const Figures plain = measure(models, namer, scenes, asTheyCome);
    const Figures refined = measure(models, namer, scenes, shipped);

    std::vector<double> scanMs;
    {
        auto port = startRecognitionWorker(WorkerOptions{});
        QEventLoop loop;
        std::optional<FromWorker> last;
        const hl::Unsubscribe off = port->received.on([&](const FromWorker& message) {
            last = message;
            if (!std::holds_alternative<StatusMessage>(message) && !std::holds_alternative<SampleMessage>(message))
                loop.quit();
        });
        port->post(InitMessage{QUrl::fromLocalFile(QDir(folder).absolutePath() + u'/').toString()});
        int id = 0;
        for (int round = 0; round < 3; ++round)
            for (const Scene& scene : scenes) {
                last.reset();
                port->post(ScanMessage{++id, scene.picture, true, {}, std::nullopt});
                loop.exec();
                if (const auto* r = last ? std::get_if<ScanResultMessage>(&*last) : nullptr; r && r->result.ok)
                    scanMs.push_back(r->result.ms);
            }
        off();
    }

    const double decode = median(decodeMs);
    int cards = 0;
    for (const Scene& scene : scenes)
        cards += int(scene.cards.size());
    out << scenes.size() << " scenes, " << cards << " cards at least half visible\n";
    out << "decoding one scene picture (baseline): median " << decode << " ms\n";
    out << "name reader alone on the true outlines: " << readerTruth.text() << "\n";
    const auto report = [&](const char* label, const Figures& f) {
        out << label << ": outlined by the detector " << f.outlined << ", corner error mean "
            << std::accumulate(f.cornerPx.begin(), f.cornerPx.end(), 0.0) / std::max<size_t>(1, f.cornerPx.size())
            << " px, median " << median(f.cornerPx) << " px\n";
        out << "  every card clicked at its centre, named right when the first candidate is that card:\n";
        out << "    embedding alone: " << f.embedding.text() << "\n";
        out << "    reader alone:    " << f.reader.text() << "\n";
        out << "    both joined:     " << f.both.text() << "\n";
        out << "  outline found (the card on top at the click, intersection over union >= 0.5):\n";
        out << "    embedding alone: " << f.foundEmbedding.text() << "\n";
        out << "    reader alone:    " << f.foundReader.text() << "\n";
        out << "    both joined:     " << f.foundBoth.text() << "\n";
        const double with = median(f.msWithReader);
        const double without = median(f.msWithout);
        out << "  identify median " << with << " ms with the reader (" << with / decode << "x decoding, " << with / 66.7
            << " of a 15 fps frame; the reader ran in " << f.readsAsked << " of " << f.both.asked << "), " << without
            << " ms without it (" << without / decode << "x decoding, " << without / 66.7 << " of a frame)\n";
        const double reading = median(f.msWhenRead);
        out << "  identifies that read the title: median " << reading << " ms (" << reading / decode << "x decoding, "
            << reading / 66.7 << " of a frame)\n";
    };
    report("detector corners as they come", plain);
    report("detector corners refined", refined);
    const double scan = median(scanMs);
    out << "tracking scan: median " << scan << " ms = " << scan / decode << "x decoding the picture; at one scan a second "
        << scan / 1000 << " of a core\n";
    return 0;
}
