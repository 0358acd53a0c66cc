/*
 * Downloads pictures by address and keeps their bytes in memory, with one request shared by
 * everyone who asks meanwhile. fetch() answers from kept bytes, joins the waiters of a pending
 * entry, or creates an entry and sends a request; finish() then stores the bytes or forgets the
 * entry, and answers the waiters. Successful entries are not evicted, so memory grows with the
 * number of different addresses.
 */
#include "cards/cardpicturecache.h"

#include "cards/carddatabaseclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace hl::cards {

// An entry without bytes means its request is still running. `guarded` tells a caller that gave no
// context from one whose context has died, since the guard is null in both cases.
struct CardPictureCache::Entry {
    struct Waiter {
        QPointer<const QObject> guard;
        bool guarded;
        Callback<QByteArray> done;
    };
    std::optional<QByteArray> bytes;
    std::vector<Waiter> waiters;
};

CardPictureCache::CardPictureCache(QNetworkAccessManager& network)
    : m_network(network)
{
}

CardPictureCache::~CardPictureCache() = default;

bool CardPictureCache::isFetchable(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

int CardPictureCache::cachedPictures() const
{
    int count = 0;
    for (const auto& [address, entry] : m_entries)
        count += entry->bytes ? 1 : 0;
    return count;
}

void CardPictureCache::fetch(const QString& address, const QObject* context, Callback<QByteArray> done)
{
    const QPointer<const QObject> guard(context);
    const bool guarded = context != nullptr;
    // Used where the answer is known at once, so that these callers too hear back only after
    // fetch() has returned. It holds its own copy of `done`, unaffected by the moves below.
    const auto later = [this, guard, guarded, done](Answer<QByteArray> answer) {
        m_lifetime.post([guard, guarded, done, answer = std::move(answer)] {
                if (!guarded || guard)
                    done(answer);
            });
    };
    if (!isFetchable(address)) {
        later(Answer<QByteArray>::failure(QStringLiteral("not a web address: %1").arg(address)));
        return;
    }
    if (auto it = m_entries.find(address); it != m_entries.end()) {
        if (it->second->bytes)
            later(Answer<QByteArray>::success(*it->second->bytes));
        else
            it->second->waiters.push_back({guard, guarded, std::move(done)});
        return;
    }

    auto entry = std::make_shared<Entry>();
    entry->waiters.push_back({guard, guarded, std::move(done)});
    // Registered before the request is sent, so a second fetch of the address joins this entry.
    m_entries[address] = entry;

    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::UserAgentHeader, CardDatabaseClient::userAgent());
    request.setTransferTimeout(CardDatabaseClient::kTransferTimeoutMs);
    QNetworkReply* reply = m_network.get(request);
    reply->setParent(m_lifetime.context());
    // The size is checked as data arrives; exactly 16 MiB still passes. Aborting ends the reply
    // with an error, so the handler below reports a failure.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, m_lifetime.context(), [this, reply, address, entry] {
        reply->deleteLater();
        // A missing status reads as 0 and counts as a failure.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
            finish(address, entry, Answer<QByteArray>::failure(reply->errorString()));
        else
            finish(address, entry, Answer<QByteArray>::success(reply->readAll()));
    });
    fetchStarted.emit(address);
}

void CardPictureCache::finish(const QString& address, const std::shared_ptr<Entry>& entry, const Answer<QByteArray>& answer)
{
    if (answer.ok())
        entry->bytes = *answer.value;
    else if (auto it = m_entries.find(address); it != m_entries.end() && it->second == entry)
        m_entries.erase(it);
    // The list is detached before any callback runs, because a callback may fetch the same address
    // again. After a failure the entry is already erased, so that call starts a new request. Each
    // guard is tested just before its call, as an earlier callback may have destroyed a later
    // context.
    const auto waiters = std::move(entry->waiters);
    entry->waiters.clear();
    for (const auto& waiter : waiters)
        if (!waiter.guarded || waiter.guard)
            waiter.done(answer);
}

} // namespace hl::cards
