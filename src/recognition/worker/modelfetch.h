#pragma once

#include "recognition/worker/downloadcache.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

class QNetworkAccessManager;
class QObject;

// Fetching the manifest and the model files over HTTP (or file: addresses), always revalidating with
// the server rather than trusting a cached HTTP copy. Runs on the calling thread's event loop; the
// callbacks run there too, and none runs once `context` is destroyed (a reply still running then
// ends with its network access manager).
namespace hl::recognition {

struct FetchFailure {
    int httpStatus = 0;    // the failure status; 0 when the request failed without one
    bool notFound = false; // 404, or a file: address that does not exist
    QString message;       // the network error's message when there is no status
};

// The fraction of the announced length received so far, or nothing when no length was announced.
using FetchProgress = std::function<void(std::optional<double>)>;

// One GET; progress after each chunk of the body.
void fetchBytes(QNetworkAccessManager& network, const QUrl& url, QObject* context, FetchProgress progress,
                std::function<void(std::variant<QByteArray, FetchFailure>)> done);

struct ModelFile {
    QUrl url; // absolute
    QString sha256;
    QString label; // "recognition model", "card index", ...
};

// One model file through the download cache: the cached bytes when they match the digest (no
// request, no progress), else a download checked against the digest and stored. Failures are
// "{label}: HTTP {status}", the network error's message, or
// "{label}: checksum mismatch (incomplete download?)". A cache that is absent is simply not used.
void fetchModelFile(QNetworkAccessManager& network, const std::optional<DownloadCache>& cache, const ModelFile& file,
                    QObject* context, FetchProgress progress, std::function<void(std::variant<QByteArray, QString>)> done);

} // namespace hl::recognition
