#pragma once

#include "cards/answer.h"
#include "cards/cancelsignal.h"
#include "cards/manaanalysis.h"
#include "core/emitter.h"
#include "core/lifetime.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace hl {
class Clock;
}

namespace hl::cards {

// What a bulk name lookup found, and the names the card database did not know.
struct CardsByNames {
    QList<QJsonObject> found;
    QStringList notFound;
};

// The one client of the card database (Scryfall's JSON interface) for the whole run. Every request
// goes through one pacing queue: one in flight, starts at least kSpacingMs apart, failures not
// stopping it. GET answers are shared while pending and kept for the run once they succeed; a
// failure or cancellation forgets them so a later call asks again.
//
// Every call answers through its callback on the GUI thread, always after the call has returned,
// and never once `context` (when given) or the client is destroyed.
class CardDatabaseClient : public Emitter {
public:
    Event<QString> requestStarted; // the request path, when a request leaves the queue
    Event<QString> requestFinished; // the path, when its answer is in

    static constexpr qint64 kSpacingMs = 110;
    static constexpr int kBatchSize = 75;
    static constexpr int kMinSuggestLength = 2;
    // A stalled answer fails after this long instead of holding the queue for good.
    static constexpr int kTransferTimeoutMs = 30000;

    [[nodiscard]] static QUrl defaultBaseUrl();
    [[nodiscard]] static QByteArray userAgent();

    // `baseUrl` is the service's API address; requests append their paths to it.
    CardDatabaseClient(QNetworkAccessManager& network, Clock& clock, QUrl baseUrl = defaultBaseUrl());
    ~CardDatabaseClient() override;

    [[nodiscard]] const QUrl& baseUrl() const { return m_baseUrl; }

    // Card names completing the text; none, without a request, for a trimmed text shorter than two
    // characters. Throwing `cancel` answers this caller with a cancellation and, once no caller
    // waits for the request any more, drops it from the queue or aborts it, leaving no cache entry.
    void suggestNames(const QString& text, const CancelSignal& cancel, bool includeExtras,
                      const QObject* context, Callback<QStringList> done);
    void cardByName(const QString& name, const QObject* context, Callback<QJsonObject> done);
    void cardById(const QString& id, const QObject* context, Callback<QJsonObject> done);
    // Trimmed, blank and repeated names dropped, in batches of kBatchSize sent one after another;
    // a failed batch fails the whole call.
    void cardsByNames(const QStringList& names, const QObject* context, Callback<CardsByNames> done);
    // Every card name the card database knows (its catalogue), for reading card titles. A good
    // answer is also written to `cacheFile` (unless empty) with the time it came; a copy there
    // younger than kCatalogueMaxAgeMs answers without a request, and an older one answers when the
    // request fails, so the names are known offline after one fetch.
    void cardNames(const QString& cacheFile, const QObject* context, Callback<QStringList> done);
    // card-names.json in the program's cache folder.
    [[nodiscard]] static QString defaultCatalogueFile();
    static constexpr qint64 kCatalogueMaxAgeMs = 24 * 60 * 60 * 1000;
    // The untapped mana of a scan's board: every counted card fetched by id, failures left out.
    void manaOfBoard(const QJsonArray& board, const QObject* context, Callback<ManaSummary> done);

    // The request path (after the base address) of each lookup, which is also its cache key.
    [[nodiscard]] static QString suggestPath(const QString& trimmedText, bool includeExtras);
    [[nodiscard]] static QString namedPath(const QString& name);
    [[nodiscard]] static QString idPath(const QString& id);
    [[nodiscard]] static QString cardNamesPath();

    [[nodiscard]] int cachedAnswers() const;

private:
    struct Job;
    struct Entry;
    struct Raw;
    struct BatchRun;

    using Guard = QPointer<const QObject>;

    // Queues `path` as a shared, cached GET.
    void sharedGet(const QString& path, const CancelSignal* cancel, const QObject* context,
                   Callback<QJsonValue> done);
    void finishEntry(const QString& path, const std::shared_ptr<Entry>& entry, const Raw& raw);
    void dropWaiter(const QString& path, const std::weak_ptr<Entry>& weakEntry, quint64 waiterId);
    void sendBatch(const std::shared_ptr<BatchRun>& run);

    void enqueue(const std::shared_ptr<Job>& job);
    void cancelJob(const std::shared_ptr<Job>& job);
    void pump();
    void start(const std::shared_ptr<Job>& job);
    void onReplyFinished(const std::shared_ptr<Job>& job);

    // Calls fn later on the GUI thread unless the client or the guard is gone by then.
    void post(Guard guard, bool guarded, std::function<void()> fn);

    QNetworkAccessManager& m_network;
    Clock& m_clock;
    QUrl m_baseUrl;

    std::map<QString, std::shared_ptr<Entry>> m_cache;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::shared_ptr<Job> m_current;
    std::optional<qint64> m_lastStart;
    quint64 m_timer = 0;
    quint64 m_nextWaiterId = 1;
    Lifetime m_lifetime;
};

} // namespace hl::cards
