/*
 * Fetches card data over HTTP, one request at a time with a minimum gap between starts. Single
 * lookups go through sharedGet, which keeps one cache entry per path, so callers asking for the
 * same path share one request and later callers get the stored value. Name batches are posts that
 * skip the cache but use the same queue. Jobs pass from enqueue through pump and start to
 * onReplyFinished, whose finish callback hands the result back. Callbacks can destroy the client,
 * so the code checks its lifetime after running them.
 */
#include "cards/carddatabaseclient.h"

#include "cards/cardtexts.h"
#include "core/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

#include <set>

Q_LOGGING_CATEGORY(lcCards, "hearthlark.cards")

namespace hl::cards {

// What one finished request produced.
struct CardDatabaseClient::Raw {
    bool ok = false;
    QJsonValue json;
    QString error;
};

// One request in or passing through the pacing queue. A job whose `finish` was cleared has been
// given up; its answer, if any, goes nowhere.
struct CardDatabaseClient::Job {
    QByteArray method;
    QString path;
    QByteArray body;
    std::function<void(const Raw&)> finish;
    // Set by start and cleared when the reply finishes, so a non-null value means the request is
    // on the network.
    QNetworkReply* reply = nullptr;
};

// A cached GET: pending (a job and its waiters) or finished (a value).
struct CardDatabaseClient::Entry {
    // One caller of the shared request. An empty guard could mean no context was given or that the
    // context has died; guarded tells the two apart, and an answer is dropped just in the second
    // case.
    struct Waiter {
        quint64 id;
        Guard guard;
        bool guarded;
        Callback<QJsonValue> done;
        Unsubscribe unwatch;
    };
    std::shared_ptr<Job> job;
    // Set on success alone; a failed entry leaves the cache, so the next call for that path asks
    // again.
    std::optional<QJsonValue> value;
    std::vector<Waiter> waiters;
};

// Progress of one cardsByNames call across its requests: next is the index of the first name in
// the batch being sent, and result grows with each answer.
struct CardDatabaseClient::BatchRun {
    QStringList names;
    qsizetype next = 0;
    CardsByNames result;
    Guard guard;
    bool guarded;
    Callback<CardsByNames> done;
};

namespace {

// encodeURIComponent: everything but letters, digits and -_.!~*'() is percent-encoded.
QString uriComponent(const QString& text)
{
    // For example "Fire // Ice" becomes "Fire%20%2F%2F%20Ice", so a slash in a name or id cannot
    // split the path.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

bool isHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

QUrl CardDatabaseClient::defaultBaseUrl()
{
    // A stand-in service (the fixture server, for demos without internet) can be named at start.
    const QUrl override(qEnvironmentVariable("HEARTHLARK_CARD_DATABASE_URL"));
    // An unset variable gives an invalid URL and falls through to the default, as does an address
    // with another scheme or no host.
    if (isHttpAddress(override))
        return override;
    return QUrl(QStringLiteral("https://api.scryfall.com"));
}

QByteArray CardDatabaseClient::userAgent()
{
    return QByteArrayLiteral("Hearthlark/0.1 (https://hearthlark.app)");
}

CardDatabaseClient::CardDatabaseClient(QNetworkAccessManager& network, Clock& clock, QUrl baseUrl)
    : m_network(network), m_clock(clock), m_baseUrl(std::move(baseUrl))
{
}

CardDatabaseClient::~CardDatabaseClient()
{
    // abort emits finished at once, so the lifetime that the reply's connection is tied to is
    // closed before the abort below.
    m_lifetime.close();
    if (m_timer)
        m_clock.cancel(m_timer);
    // A cancel signal can outlive the client, and its watcher holds a bare this; without this a
    // later cancel would call into a destroyed client.
    for (auto& [path, entry] : m_cache)
        for (auto& waiter : entry->waiters)
            if (waiter.unwatch)
                waiter.unwatch();
    if (m_current && m_current->reply) {
        QNetworkReply* reply = m_current->reply;
        reply->abort();
        reply->deleteLater();
    }
}

QString CardDatabaseClient::suggestPath(const QString& trimmedText, bool includeExtras)
{
    QString path = QStringLiteral("/cards/autocomplete?q=") + uriComponent(trimmedText);
    if (includeExtras)
        path += QStringLiteral("&include_extras=true");
    return path;
}

QString CardDatabaseClient::namedPath(const QString& name)
{
    return QStringLiteral("/cards/named?exact=") + uriComponent(name);
}

QString CardDatabaseClient::idPath(const QString& id)
{
    return QStringLiteral("/cards/") + uriComponent(id);
}

QString CardDatabaseClient::cardNamesPath()
{
    return QStringLiteral("/catalog/card-names");
}

// Pending entries are in the cache too but do not count.
int CardDatabaseClient::cachedAnswers() const
{
    int count = 0;
    for (const auto& [path, entry] : m_cache)
        count += entry->value.has_value() ? 1 : 0;
    return count;
}

// Answers known without a request come through here. The guard is tested inside the posted
// function, since the context may die before it runs.
void CardDatabaseClient::post(Guard guard, bool guarded, std::function<void()> fn)
{
    m_lifetime.post([guard = std::move(guard), guarded, fn = std::move(fn)] {
        if (!guarded || guard)
            fn();
    });
}

void CardDatabaseClient::suggestNames(const QString& text, const CancelSignal& cancel, bool includeExtras,
                                      const QObject* context, Callback<QStringList> done)
{
    const QString trimmed = text.trimmed();
    // Too little text is answered with an empty list, as a success and without a request.
    if (trimmed.size() < kMinSuggestLength) {
        post(context, context != nullptr, [done] { done(Answer<QStringList>::success({})); });
        return;
    }
    // The signal's address is used during this call alone; the watch keeps its own link to the
    // shared switch.
    sharedGet(suggestPath(trimmed, includeExtras), &cancel, context, [done](const Answer<QJsonValue>& answer) {
        if (!answer.ok()) {
            done(answer.template unsuccessful<QStringList>());
            return;
        }
        QStringList names;
        // Entries that are not strings are skipped, and an answer without a data array gives an
        // empty list.
        for (const QJsonValue& name : answer.value->toObject().value(QStringLiteral("data")).toArray())
            if (name.isString())
                names.append(name.toString());
        done(Answer<QStringList>::success(names));
    });
}

namespace {

Callback<QJsonValue> asCard(Callback<QJsonObject> done)
{
    return [done = std::move(done)](const Answer<QJsonValue>& answer) {
        if (answer.ok())
            done(Answer<QJsonObject>::success(answer.value->toObject()));
        else
            done(answer.template unsuccessful<QJsonObject>());
    };
}

} // namespace

void CardDatabaseClient::cardByName(const QString& name, const QObject* context, Callback<QJsonObject> done)
{
    sharedGet(namedPath(name), nullptr, context, asCard(std::move(done)));
}

void CardDatabaseClient::cardById(const QString& id, const QObject* context, Callback<QJsonObject> done)
{
    sharedGet(idPath(id), nullptr, context, asCard(std::move(done)));
}

// Joins the caller to the cache entry for this path. A finished entry answers from its value, a
// pending one gains a waiter, and an unknown path gets a new entry with a queued job. Two calls
// for the same card before the answer arrives thus cost one request.
void CardDatabaseClient::sharedGet(const QString& path, const CancelSignal* cancel, const QObject* context,
                                   Callback<QJsonValue> done)
{
    const bool guarded = context != nullptr;
    // A switch that was already thrown never calls its watchers, so this case has to be answered
    // here.
    if (cancel && cancel->isCancelled()) {
        post(context, guarded, [done] { done(Answer<QJsonValue>::cancellation()); });
        return;
    }
    std::shared_ptr<Entry> entry;
    if (auto it = m_cache.find(path); it != m_cache.end()) {
        entry = it->second;
        if (entry->value) {
            post(context, guarded, [done, value = *entry->value] { done(Answer<QJsonValue>::success(value)); });
            return;
        }
    } else {
        entry = std::make_shared<Entry>();
        m_cache[path] = entry;
        auto job = std::make_shared<Job>();
        job->method = "GET";
        job->path = path;
        // The entry owns the job and the job owns this function; a strong pointer to the entry
        // would close a cycle and keep both alive.
        job->finish = [this, path, weak = std::weak_ptr<Entry>(entry)](const Raw& raw) {
            if (auto e = weak.lock())
                finishEntry(path, e, raw);
        };
        entry->job = job;
        enqueue(job);
    }
    // The id lets dropWaiter find this caller later, when its position in the list may have
    // changed.
    const quint64 id = m_nextWaiterId++;
    Entry::Waiter waiter{id, context, guarded, std::move(done), {}};
    if (cancel)
        waiter.unwatch = cancel->watch(
            [this, path, weak = std::weak_ptr<Entry>(entry), id] { dropWaiter(path, weak, id); });
    entry->waiters.push_back(std::move(waiter));
}

// Runs when a caller's signal is thrown. That caller alone gets a cancellation; the request goes
// on while others still wait for it.
void CardDatabaseClient::dropWaiter(const QString& path, const std::weak_ptr<Entry>& weakEntry, quint64 waiterId)
{
    const auto entry = weakEntry.lock();
    if (!entry)
        return;
    auto it = std::find_if(entry->waiters.begin(), entry->waiters.end(),
                           [waiterId](const Entry::Waiter& w) { return w.id == waiterId; });
    if (it == entry->waiters.end())
        return;
    Entry::Waiter waiter = std::move(*it);
    entry->waiters.erase(it);
    post(waiter.guard, waiter.guarded, [done = waiter.done] { done(Answer<QJsonValue>::cancellation()); });

    // A request nobody waits for any more is given up and leaves nothing in the cache.
    if (entry->waiters.empty() && entry->job) {
        // The path may hold a different entry by now, so it is erased only if it is still this
        // one.
        if (auto c = m_cache.find(path); c != m_cache.end() && c->second == entry)
            m_cache.erase(c);
        // The local copy keeps the job alive through the abort, which reenters onReplyFinished.
        const auto job = std::move(entry->job);
        cancelJob(job);
    }
}

void CardDatabaseClient::finishEntry(const QString& path, const std::shared_ptr<Entry>& entry, const Raw& raw)
{
    // Without a job the entry counts as finished, so dropWaiter will not try to cancel it.
    entry->job.reset();
    if (raw.ok) {
        entry->value = raw.json;
    } else if (auto c = m_cache.find(path); c != m_cache.end() && c->second == entry) {
        m_cache.erase(c);
    }
    const auto alive = m_lifetime.watch();
    // The list is emptied and the watches are removed before any callback runs. A callback may ask
    // for the same path again or throw another caller's signal, and neither may change the list
    // being walked.
    auto waiters = std::move(entry->waiters);
    entry->waiters.clear();
    for (auto& waiter : waiters)
        if (waiter.unwatch)
            waiter.unwatch();
    const Answer<QJsonValue> answer = raw.ok ? Answer<QJsonValue>::success(raw.json) : Answer<QJsonValue>::failure(raw.error);
    for (auto& waiter : waiters) {
        // The previous callback may have destroyed the client.
        if (alive.expired())
            return;
        if (!waiter.guarded || waiter.guard)
            waiter.done(answer);
    }
}

// Names are trimmed, then empty and repeated ones dropped, keeping the first order; case counts as
// a difference. " Opt", "Opt" and "" leave one name, "Opt".
void CardDatabaseClient::cardsByNames(const QStringList& names, const QObject* context, Callback<CardsByNames> done)
{
    auto run = std::make_shared<BatchRun>();
    std::set<QString> seen;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && seen.insert(trimmed).second)
            run->names.append(trimmed);
    }
    run->guard = context;
    run->guarded = context != nullptr;
    run->done = std::move(done);
    if (run->names.isEmpty()) {
        post(run->guard, run->guarded, [run] { run->done(Answer<CardsByNames>::success({})); });
        return;
    }
    sendBatch(run);
}

// Sends the names from run->next on and queues the following batch when the answer is in. If
// kBatchSize were 2, five names would go out from indexes 0, 2 and 4; next then becomes 6, which
// is past the end, and done runs.
void CardDatabaseClient::sendBatch(const std::shared_ptr<BatchRun>& run)
{
    QJsonArray identifiers;
    for (const QString& name : run->names.mid(run->next, kBatchSize))
        identifiers.append(QJsonObject{{QStringLiteral("name"), name}});
    auto job = std::make_shared<Job>();
    job->method = "POST";
    job->path = QStringLiteral("/cards/collection");
    job->body = QJsonDocument(QJsonObject{{QStringLiteral("identifiers"), identifiers}}).toJson(QJsonDocument::Compact);
    job->finish = [this, run](const Raw& raw) {
        // Checked per batch, so the remaining batches are not sent for a context that has died.
        if (run->guarded && !run->guard)
            return;
        // One failed batch fails the whole call, and the cards found so far are not delivered.
        if (!raw.ok) {
            run->done(Answer<CardsByNames>::failure(raw.error));
            return;
        }
        const QJsonObject answer = raw.json.toObject();
        for (const QJsonValue& card : answer.value(QStringLiteral("data")).toArray())
            if (card.isObject())
                run->result.found.append(card.toObject());
        for (const QJsonValue& missing : answer.value(QStringLiteral("not_found")).toArray()) {
            const QJsonValue name = missing.toObject().value(QStringLiteral("name"));
            if (name.isString())
                run->result.notFound.append(name.toString());
        }
        run->next += kBatchSize;
        if (run->next < run->names.size())
            sendBatch(run);
        else
            run->done(Answer<CardsByNames>::success(run->result));
    };
    enqueue(job);
}

namespace {

// The names of a catalogue answer ({"data": [names]}), or of the cache file's record
// ({"fetchedAt": ms, "names": [names]}).
QStringList namesIn(const QJsonValue& list)
{
    QStringList names;
    for (const QJsonValue& name : list.toArray())
        if (name.isString() && !name.toString().trimmed().isEmpty())
            names.append(name.toString());
    return names;
}

struct CachedCatalogue {
    qint64 fetchedAt = 0;
    QStringList names;
};

// A missing or unreadable file, a record without a numeric time and an empty name list all count
// as no cache.
std::optional<CachedCatalogue> readCatalogue(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue at = record.value(QStringLiteral("fetchedAt"));
    QStringList names = namesIn(record.value(QStringLiteral("names")));
    if (!at.isDouble() || names.isEmpty())
        return std::nullopt;
    return CachedCatalogue{qint64(at.toDouble()), std::move(names)};
}

// Best effort: a failure is logged and the caller still gets its names. QSaveFile replaces the old
// file at commit, so a failed write leaves the earlier catalogue in place.
void writeCatalogue(const QString& path, qint64 fetchedAt, const QStringList& names)
{
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // JSON numbers are doubles, which hold millisecond times exactly up to 2^53.
    const QJsonObject record{{QStringLiteral("fetchedAt"), double(fetchedAt)},
                             {QStringLiteral("names"), QJsonArray::fromStringList(names)}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        qCInfo(lcCards) << "card name catalogue not cached:" << path << file.errorString();
}

} // namespace

QString CardDatabaseClient::defaultCatalogueFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/card-names.json");
}

// Prefers a fresh file, then the network, then a file that is too old. The file is read during the
// call itself.
void CardDatabaseClient::cardNames(const QString& cacheFile, const QObject* context, Callback<QStringList> done)
{
    const std::optional<CachedCatalogue> cached = readCatalogue(cacheFile);
    const qint64 now = m_clock.nowMs();
    // A time in the future, as after the clock was set back, counts as stale; otherwise the file
    // could stay fresh far beyond the maximum age.
    if (cached && cached->fetchedAt <= now && now - cached->fetchedAt < kCatalogueMaxAgeMs) {
        post(context, context != nullptr, [done, names = cached->names] { done(Answer<QStringList>::success(names)); });
        return;
    }
    sharedGet(cardNamesPath(), nullptr, context, [this, cacheFile, cached, done](const Answer<QJsonValue>& answer) {
        if (answer.ok()) {
            const QStringList names = namesIn(answer.value->toObject().value(QStringLiteral("data")));
            if (!names.isEmpty()) {
                writeCatalogue(cacheFile, m_clock.nowMs(), names);
                done(Answer<QStringList>::success(names));
                return;
            }
        }
        // Old names are preferred to an error, both when the request failed and when its list was
        // empty.
        if (cached)
            done(Answer<QStringList>::success(cached->names));
        else if (answer.ok())
            done(Answer<QStringList>::failure(texts::emptyCatalogue()));
        else
            done(answer.template unsuccessful<QStringList>());
    });
}

// Adds up the mana of the counted cards, one cardById per card, and answers when the last has
// settled. A failed card adds nothing but still counts down: with three cards of which one has no
// id and one fails, pending goes 3, 2, 1, 0 and the sum, a success, covers one card.
void CardDatabaseClient::manaOfBoard(const QJsonArray& board, const QObject* context, Callback<ManaSummary> done)
{
    struct Tally {
        qsizetype pending = 0;
        ManaSummary summary;
        Callback<ManaSummary> done;
    };
    const QList<QJsonObject> cards = manaCountedCards(board);
    auto tally = std::make_shared<Tally>();
    // Set to the full number before the loop, so no early answer can bring it to zero.
    tally->pending = cards.size();
    tally->done = std::move(done);
    if (cards.isEmpty()) {
        post(context, context != nullptr, [tally] { tally->done(Answer<ManaSummary>::success({})); });
        return;
    }
    const auto settle = [tally] {
        if (--tally->pending == 0)
            tally->done(Answer<ManaSummary>::success(tally->summary));
    };
    for (const QJsonObject& ref : cards) {
        const QString id = ref.value(QStringLiteral("id")).toString();
        const QString face = ref.value(QStringLiteral("face")).toString();
        if (id.isEmpty()) {
            // Nothing to fetch: counts as a failed fetch.
            post(context, context != nullptr, settle);
            continue;
        }
        cardById(id, context, [tally, face, settle](const Answer<QJsonObject>& answer) {
            if (answer.ok())
                if (const auto mana = manaOfCard(*answer.value, face))
                    tally->summary.add(*mana);
            settle();
        });
    }
}

void CardDatabaseClient::enqueue(const std::shared_ptr<Job>& job)
{
    m_queue.push_back(job);
    pump();
}

// A waiting job simply leaves the queue. A running one has already left it and is aborted.
void CardDatabaseClient::cancelJob(const std::shared_ptr<Job>& job)
{
    // Cleared before the abort, which emits finished at once; onReplyFinished then frees the slot
    // and goes on with the queue, but delivers nothing.
    job->finish = nullptr;
    if (job == m_current) {
        if (job->reply)
            job->reply->abort();
        return;
    }
    std::erase(m_queue, job);
}

// Starts the next job if none is running and the gap has passed, otherwise leaves it queued.
// Calling it at any time is harmless: a running job or a set timer makes it return, and both lead
// back here.
void CardDatabaseClient::pump()
{
    if (m_current || m_timer || m_queue.empty())
        return;
    const qint64 now = m_clock.nowMs();
    if (m_lastStart) {
        // The gap runs from start to start. If kSpacingMs were 100, with the last start at 1000
        // and now at 1040, the timer would be set for 60 ms.
        const qint64 wait = *m_lastStart + kSpacingMs - now;
        if (wait > 0) {
            m_timer = m_clock.callAfter(wait, [this] {
                m_timer = 0;
                pump();
            });
            return;
        }
    }
    const auto job = m_queue.front();
    m_queue.pop_front();
    m_lastStart = now;
    start(job);
}

void CardDatabaseClient::start(const std::shared_ptr<Job>& job)
{
    m_current = job;
    QByteArray base = m_baseUrl.toEncoded();
    // The paths begin with a slash, so those at the end of the base are cut to avoid a double one.
    while (base.endsWith('/'))
        base.chop(1);
    // The path is already percent-encoded and is parsed as such, so its escapes are not encoded a
    // second time.
    QNetworkRequest request(QUrl::fromEncoded(base + job->path.toUtf8()));
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setTransferTimeout(kTransferTimeoutMs);
    if (job->method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        job->reply = m_network.post(request, job->body);
    } else {
        job->reply = m_network.get(request);
    }
    // The connection holds the job, which therefore lives until its reply is done even when its
    // entry has let go of it.
    QObject::connect(job->reply, &QNetworkReply::finished, m_lifetime.context(), [this, job] { onReplyFinished(job); });
    requestStarted.emit(job->path);
}

void CardDatabaseClient::onReplyFinished(const std::shared_ptr<Job>& job)
{
    QNetworkReply* reply = job->reply;
    // The reply and the slot are released before any callback, so a callback can queue a new
    // request and cancelJob cannot touch a finished reply.
    job->reply = nullptr;
    if (m_current == job)
        m_current.reset();
    if (!reply)
        return;
    reply->deleteLater();

    Raw raw;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no response came, so the network error text is used.
    if (!status.isValid()) {
        raw.error = reply->errorString();
    } else {
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &parseError);
        const bool parsed = parseError.error == QJsonParseError::NoError;
        const int code = status.toInt();
        if (code < 200 || code > 299) {
            // An error body may explain itself: a 404 with a details text reports that text, and
            // one without it gets a general message for the code.
            const QJsonValue details = parsed ? doc.object().value(QStringLiteral("details")) : QJsonValue();
            raw.error = details.isString() && !details.toString().isEmpty() ? details.toString() : texts::scryfallError(code);
        } else if (!parsed) {
            raw.error = parseError.errorString();
        } else {
            raw.ok = true;
            raw.json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        }
    }
    // A job that was given up has no finish, and its abort is not logged as a failure.
    if (!raw.ok && job->finish)
        qCInfo(lcCards) << "card database request failed:" << job->path << raw.error;

    const auto alive = m_lifetime.watch();
    requestFinished.emit(job->path);
    if (alive.expired())
        return;
    // Moved to a local so the function stays alive while it runs and cannot run twice.
    if (const auto finish = std::move(job->finish))
        finish(raw);
    if (alive.expired())
        return;
    // If finish has already started or scheduled the next job, this call does nothing.
    pump();
}

} // namespace hl::cards
