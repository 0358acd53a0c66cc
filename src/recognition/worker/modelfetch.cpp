/*
 * Gathers downloads in memory and, for model files, checks the digest before handing the bytes on.
 * fetchBytes makes the request and collects chunks in a buffer shared by its two reply handlers;
 * fetchModelFile puts the cache lookup before it and the digest check and cache write after it.
 * The outcome arrives through done, as either the bytes or a failure.
 */
#include "recognition/worker/modelfetch.h"

#include "recognition/worker/workerlog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace hl::recognition {

namespace {

// No value means either a 2xx status or no status at all, as with file: addresses and broken
// connections, so a caller must still look at reply->error().
std::optional<int> failureStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    const int code = status.toInt();
    if (code >= 200 && code < 300)
        return std::nullopt;
    return code;
}

} // namespace

void fetchBytes(QNetworkAccessManager& network, const QUrl& url, QObject* context, FetchProgress progress,
                std::function<void(std::variant<QByteArray, FetchFailure>)> done)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    QNetworkReply* reply = network.get(request);
    auto body = std::make_shared<QByteArray>();

    QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, body, progress] {
        if (failureStatus(reply))
            return;
        body->append(reply->readAll());
        if (!progress)
            return;
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // 300 of 1200 announced bytes report 0.25; the cap holds the value at 1 if the body
        // outgrows the announced length.
        if (known && length > 0)
            progress(std::min(1.0, double(body->size()) / double(length)));
        else
            progress(std::nullopt);
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, body, done = std::move(done)] {
        reply->deleteLater();
        // Checked before error(), because Qt also sets an error for statuses such as 404 or 500
        // and the number would be lost.
        if (const auto status = failureStatus(reply)) {
            done(FetchFailure{*status, *status == 404, {}});
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            done(FetchFailure{0, reply->error() == QNetworkReply::ContentNotFoundError, reply->errorString()});
            return;
        }
        // Picks up bytes not yet taken by a readyRead call.
        body->append(reply->readAll());
        done(std::move(*body));
    });
}

void fetchModelFile(QNetworkAccessManager& network, const std::optional<DownloadCache>& cache, const ModelFile& file,
                    QObject* context, FetchProgress progress, std::function<void(std::variant<QByteArray, QString>)> done)
{
    const QString key = DownloadCache::keyFor(file.url.toString(QUrl::FullyEncoded), file.sha256);
    // A hit calls done before fetchModelFile returns, so callers must be ready for it to run
    // inside their own call.
    if (cache) {
        if (auto bytes = cache->read(key, file.sha256)) {
            done(std::move(*bytes));
            return;
        }
    }
    fetchBytes(network, file.url, context, std::move(progress),
               [cache, key, file, done = std::move(done)](std::variant<QByteArray, FetchFailure> outcome) {
                   if (const auto* failure = std::get_if<FetchFailure>(&outcome)) {
                       done(failure->httpStatus ? QStringLiteral("%1: HTTP %2").arg(file.label).arg(failure->httpStatus)
                                                : failure->message);
                       return;
                   }
                   QByteArray bytes = std::get<QByteArray>(std::move(outcome));
                   if (sha256Hex(bytes) != file.sha256) {
                       done(file.label + QStringLiteral(": checksum mismatch (incomplete download?)"));
                       return;
                   }
                   // Stored only after the digest matched, so a truncated download is not kept; a
                   // failed store is just logged and the bytes are still delivered.
                   if (cache && !cache->store(key, bytes))
                       qCInfo(lcWorker) << "couldn't keep a model file in the download cache:" << key;
                   done(std::move(bytes));
               });
}

} // namespace hl::recognition
