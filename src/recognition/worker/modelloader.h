#pragma once

#include "recognition/worker/cardindex.h"
#include "recognition/worker/cardmodels.h"
#include "recognition/worker/modelfetch.h"
#include "recognition/worker/modelmanifest.h"
#include "recognition/worker/recognitiontypes.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace hl::recognition {

// What a successful load keeps for the worker's life.
struct LoadedModels {
    ModelManifest manifest;
    QString backend;
    std::unique_ptr<Embedder> embedder;
    std::unique_ptr<Detector> detector; // none when the server has none or it failed to start
    CardIndex index;
};

// Loads the models from a models address: fetches "manifest.json" (revalidating), then the
// embedding model, the card vectors, the card list and the optional detector through the download
// cache, starts the sessions and reads the index, reporting every step as a RecognitionStatus.
// Ends with the models, or without them after reporting "unavailable" or "error". Lives on one
// thread with an event loop; destroying it abandons the load without calling `done`.
class ModelLoader : public QObject {
public:
    using Report = std::function<void(const RecognitionStatus&)>;
    using Done = std::function<void(std::unique_ptr<LoadedModels>)>; // null: ended without models

    ModelLoader(QNetworkAccessManager& network, std::optional<DownloadCache> cache, Report report, Done done);

    void start(const QUrl& modelsUrl);

    static constexpr const char* kNoModels = "No recognition models have been published on the server yet.";
    static constexpr const char* kIndexMismatch = "index doesn't match the model";

private:
    struct File {
        ModelFile file;
        bool required = true;
    };

    void onManifest(QUrl modelsUrl, std::variant<QByteArray, FetchFailure> outcome);
    void fetchNext();
    void finish();
    void unavailable(const QString& reason);
    void fail(const QString& reason);

    QNetworkAccessManager& m_network;
    std::optional<DownloadCache> m_cache;
    Report m_report;
    Done m_done;

    ModelManifest m_manifest;
    std::vector<File> m_files;
    std::vector<QByteArray> m_bytes; // per file; empty for a detector that failed
};

} // namespace hl::recognition
