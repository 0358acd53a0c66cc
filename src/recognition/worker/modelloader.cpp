#include "recognition/worker/modelloader.h"

#include "recognition/worker/workerlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace hl::recognition {

namespace {

// How a failing optional file is logged; loading goes on without it.
constexpr const char* kNoDetector = "card detector unavailable:";
constexpr const char* kNoReader = "name reader unavailable:";

} // namespace

ModelLoader::ModelLoader(QNetworkAccessManager& network, std::optional<DownloadCache> cache, Report report, Done done)
    : m_network(network), m_cache(std::move(cache)), m_report(std::move(report)), m_done(std::move(done))
{
}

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
    const auto file = [&](const QString& address, const QString& digest, const char* label, const char* unavailable) {
        return File{{modelsUrl.resolved(QUrl(address)), digest, QString::fromLatin1(label)}, unavailable};
    };
    m_files = {file(m_manifest.embedder.file, m_manifest.embedder.sha256, "recognition model", nullptr),
               file(m_manifest.index.vectors, m_manifest.index.vectorsSha256, "card index", nullptr),
               file(m_manifest.index.cards, m_manifest.index.cardsSha256, "card list", nullptr)};
    if (m_manifest.detector) {
        m_detectorAt = m_files.size();
        m_files.push_back(file(m_manifest.detector->file, m_manifest.detector->sha256, "card detector", kNoDetector));
    }
    if (m_manifest.reader) {
        m_readerAt = m_files.size();
        m_files.push_back(file(m_manifest.reader->file, m_manifest.reader->sha256, "name reader", kNoReader));
        m_charactersAt = m_files.size();
        m_files.push_back(file(m_manifest.reader->characters, m_manifest.reader->charactersSha256, "name reader", kNoReader));
    }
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
        m_report(RecognitionStatus::loading(fraction ? std::optional<double>((double(i) + *fraction) / n) : std::nullopt, detail));
    };
    fetchModelFile(m_network, m_cache, file.file, this, progress, [this, unavailable = file.unavailable](std::variant<QByteArray, QString> outcome) {
        if (auto* problem = std::get_if<QString>(&outcome)) {
            if (!unavailable) {
                fail(*problem);
                return;
            }
            qCWarning(lcWorker).noquote() << unavailable << *problem;
            m_bytes.emplace_back();
        } else {
            m_bytes.push_back(std::get<QByteArray>(std::move(outcome)));
        }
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
    if (const QByteArray bytes = optionalBytes(m_detectorAt); !bytes.isEmpty()) {
        auto session = OnnxModel::create(bytes);
        if (auto* model = std::get_if<std::unique_ptr<OnnxModel>>(&session))
            detector = std::make_unique<Detector>(std::move(*model), m.detector->input);
        else
            qCWarning(lcWorker).noquote() << kNoDetector << std::get<QString>(session);
    }
    std::unique_ptr<NameReader> reader;
    const QByteArray readerBytes = optionalBytes(m_readerAt);
    const QByteArray characters = optionalBytes(m_charactersAt);
    if (!readerBytes.isEmpty() && !characters.isEmpty()) {
        auto loaded = NameReader::load(readerBytes, NameReader::characterLines(characters));
        if (auto* loadedReader = std::get_if<std::unique_ptr<NameReader>>(&loaded))
            reader = std::move(*loadedReader);
        else
            qCWarning(lcWorker).noquote() << kNoReader << std::get<QString>(loaded);
    }

    const QByteArray& vectors = m_bytes[1];
    const QJsonArray cards = QJsonDocument::fromJson(m_bytes[2]).array();
    const qint64 count = m.index.count;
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
        std::move(detector), std::get<CardIndex>(std::move(index)), std::move(reader)});
    m_report(RecognitionStatus::ready(models->backend, m.version, models->index.count(), models->detector != nullptr));
    m_done(std::move(models));
}

QByteArray ModelLoader::optionalBytes(std::optional<std::size_t> at) const
{
    return at && *at < m_bytes.size() ? m_bytes[*at] : QByteArray();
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
