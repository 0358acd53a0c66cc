/*
 * Runs one model load as a chain of callbacks: start fetches the manifest, onManifest turns it
 * into a file list, fetchNext gets that list one file at a time, and finish builds the sessions
 * and the index. The steps share m_files and m_bytes, where equal positions belong together and
 * the length of m_bytes marks how far the load has come. m_bytes is not cleared between loads, so
 * a loader serves one start. A load that runs to its end calls m_done once, after its last status
 * report.
 */
#include "recognition/worker/modelloader.h"

#include "recognition/worker/workerlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace hl::recognition {

ModelLoader::ModelLoader(QNetworkAccessManager& network, std::optional<DownloadCache> cache, Report report, Done done)
    : m_network(network), m_cache(std::move(cache)), m_report(std::move(report)), m_done(std::move(done))
{
}

// Resolving replaces whatever follows the last slash, so the path /models/ leads to
// /models/manifest.json while /models leads to /manifest.json. The empty progress callback means
// no fraction is reported for the manifest.
void ModelLoader::start(const QUrl& modelsUrl)
{
    m_report(RecognitionStatus::loading(std::nullopt, QStringLiteral("Checking for recognition models")));
    fetchBytes(m_network, modelsUrl.resolved(QUrl(QStringLiteral("manifest.json"))), this, {},
               [this, modelsUrl](std::variant<QByteArray, FetchFailure> outcome) { onManifest(modelsUrl, std::move(outcome)); });
}

void ModelLoader::onManifest(QUrl modelsUrl, std::variant<QByteArray, FetchFailure> outcome)
{
    if (const auto* failure = std::get_if<FetchFailure>(&outcome)) {
        if (failure->notFound)
            unavailable(QString::fromLatin1(kNoModels));
        else
            unavailable(QStringLiteral("Couldn't reach the model server (%1).")
                            .arg(failure->httpStatus ? QStringLiteral("HTTP %1").arg(failure->httpStatus) : failure->message));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(std::get<QByteArray>(outcome), &error);
    // An answer that is not a JSON object ends as unavailable, like a server that can't be
    // reached; an object with a bad field ends as an error below.
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        const QString why = error.error != QJsonParseError::NoError ? QStringLiteral("the manifest is not JSON: ") + error.errorString()
                                                                    : QStringLiteral("the manifest is not a JSON object");
        unavailable(QStringLiteral("Couldn't reach the model server (%1).").arg(why));
        return;
    }
    auto parsed = parseManifest(json.object());
    if (const auto* problem = std::get_if<QString>(&parsed)) {
        fail(*problem);
        return;
    }
    m_manifest = std::get<ModelManifest>(std::move(parsed));
    const auto file = [&](const QString& address, const QString& digest, const char* label, bool required) {
        return File{{modelsUrl.resolved(QUrl(address)), digest, QString::fromLatin1(label)}, required};
    };
    // finish reads the bytes by position: 0 the embedder, 1 the vectors, 2 the cards, 3 the
    // detector if listed. A change of order here must be made there too.
    m_files = {file(m_manifest.embedder.file, m_manifest.embedder.sha256, "recognition model", true),
               file(m_manifest.index.vectors, m_manifest.index.vectorsSha256, "card index", true),
               file(m_manifest.index.cards, m_manifest.index.cardsSha256, "card list", true)};
    if (m_manifest.detector)
        m_files.push_back(file(m_manifest.detector->file, m_manifest.detector->sha256, "card detector", false));
    fetchNext();
}

void ModelLoader::fetchNext()
{
    const std::size_t i = m_bytes.size();
    if (i == m_files.size()) {
        finish();
        return;
    }
    const File& file = m_files[i];
    const double n = double(m_files.size());
    const QString detail = QStringLiteral("Downloading ") + file.file.label;
    auto progress = [this, i, n, detail](std::optional<double> fraction) {
        // Files weigh the same whatever their size: half of the second of four files gives (1 +
        // 0.5) / 4 = 0.375.
        m_report(RecognitionStatus::loading(fraction ? std::optional<double>((double(i) + *fraction) / n) : std::nullopt, detail));
    };
    fetchModelFile(m_network, m_cache, file.file, this, progress, [this, required = file.required](std::variant<QByteArray, QString> outcome) {
        if (auto* problem = std::get_if<QString>(&outcome)) {
            if (required) {
                fail(*problem);
                return;
            }
            qCWarning(lcWorker).noquote() << "card detector unavailable:" << *problem;
            // The empty entry keeps the positions aligned and moves the count on; without it
            // fetchNext would request the same file again.
            m_bytes.emplace_back();
        } else {
            m_bytes.push_back(std::get<QByteArray>(std::move(outcome)));
        }
        // For a cached file this nests inside the previous fetchNext call, at most one level per
        // listed file.
        fetchNext();
    });
}

void ModelLoader::finish()
{
    m_report(RecognitionStatus::loading(1.0, QStringLiteral("Starting the recognition model")));
    const ModelManifest& m = m_manifest;

    auto embedding = OnnxModel::create(m_bytes[0]);
    if (auto* problem = std::get_if<QString>(&embedding)) {
        fail(QStringLiteral("recognition model: ") + *problem);
        return;
    }
    std::unique_ptr<Detector> detector;
    // The manifest is tested first because m_bytes has only three entries when no detector is
    // listed.
    if (m.detector && !m_bytes[3].isEmpty()) {
        auto session = OnnxModel::create(m_bytes[3]);
        if (auto* model = std::get_if<std::unique_ptr<OnnxModel>>(&session))
            detector = std::make_unique<Detector>(std::move(*model), m.detector->input);
        else
            qCWarning(lcWorker).noquote() << "card detector unavailable:" << std::get<QString>(session);
    }

    const QByteArray& vectors = m_bytes[1];
    const QJsonArray cards = QJsonDocument::fromJson(m_bytes[2]).array();
    const qint64 count = m.index.count;
    // The vectors file must hold four bytes per entry plus one per component: 1000 entries of 256
    // values need 4000 + 256000 = 260000 bytes. Counting in qint64 keeps the product from
    // overflowing int. A card list that does not parse becomes an empty array and fails here too,
    // as count is at least 1.
    if (m.index.dim != m.embedder.dim || cards.size() != count || vectors.size() != count * 4 + count * m.index.dim) {
        fail(QString::fromLatin1(kIndexMismatch));
        return;
    }
    auto index = CardIndex::load(vectors, m_bytes[2], m.index.count, m.index.dim);
    if (auto* problem = std::get_if<QString>(&index)) {
        fail(*problem);
        return;
    }

    auto models = std::unique_ptr<LoadedModels>(new LoadedModels{
        m_manifest, OnnxModel::backend(),
        std::make_unique<Embedder>(std::get<std::unique_ptr<OnnxModel>>(std::move(embedding)), m.embedder.input, m.embedder.crop,
                                   m.embedder.dim),
        std::move(detector), std::get<CardIndex>(std::move(index))});
    // Must come before the move into m_done, which leaves models empty.
    m_report(RecognitionStatus::ready(models->backend, m.version, models->index.count(), models->detector != nullptr));
    m_done(std::move(models));
}

void ModelLoader::unavailable(const QString& reason)
{
    m_report(RecognitionStatus::unavailable(reason));
    m_done(nullptr);
}

void ModelLoader::fail(const QString& reason)
{
    m_report(RecognitionStatus::error(reason));
    m_done(nullptr);
}

} // namespace hl::recognition
