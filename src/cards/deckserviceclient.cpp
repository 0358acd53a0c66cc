/*
 * Fetches a deck from one of the two services and turns the answer into entries with counts and
 * commander flags. fetch builds the API address from the link's id, starts the request through
 * HostHttp and handles the outcome in one finished handler, which a timeout reaches as well.
 * Depending on the service the body goes to readArchidekt or readMoxfield; both return either the
 * deck or a text saying why it could not be read. The API base addresses come from Config, and
 * Config::scope adds address patterns for bases that differ from the defaults.
 */
#include "cards/deckserviceclient.h"

#include "cards/cardtexts.h"
#include "cards/decktext.h"
#include "cards/jsonstreamreader.h"
#include "core/clock.h"
#include "core/hosthttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace hl::cards {

namespace {

// A quantity as a count: whole, at most DeckText::kMaxCount; nothing when it is not a number.
std::optional<int> readQuantity(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double q = value.toDouble();
    if (!std::isfinite(q))
        return std::nullopt;
    // Rounds down and clamps while still a double, so the conversion to int cannot overflow: 2.7
    // gives 2, -3 gives 0. Callers treat 0 as "not in the deck", which differs from the empty
    // result for an unreadable quantity.
    return int(std::clamp(std::floor(q), 0.0, double(DeckText::kMaxCount)));
}

QString readName(const QJsonObject& object)
{
    return object.value(QStringLiteral("name")).toString();
}

// Why the reader stopped: its failure, or text after the answer.
QString readerFailure(const JsonStreamReader& json)
{
    return json.failed() ? json.error() : QStringLiteral("text after the answer");
}

// The API address named in the variable, or the default: only an http or https address with a
// host and without user info, its path normalized and without a trailing slash.
QUrl apiFromEnvironment(const char* variable, const QUrl& fallback)
{
    const QUrl url = QUrl(qEnvironmentVariable(variable), QUrl::StrictMode)
                         .adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const QString scheme = url.scheme().toLower();
    // An unset variable gives an empty URL, which has no host and so ends in the fallback.
    const bool usable = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty()
                     && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    return usable ? url : fallback;
}

// The base address as text with no trailing slash.
QString baseText(const QUrl& api)
{
    QString base = api.toString();
    // Callers append paths that begin with a slash, so a base ending in one would put a double
    // slash in the address.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

} // namespace

DeckServiceClient::Config DeckServiceClient::Config::fromEnvironment()
{
    const Config defaults;
    return {apiFromEnvironment(kArchidektVariable, defaults.archidektApi), apiFromEnvironment(kMoxfieldVariable, defaults.moxfieldApi)};
}

QList<HttpScopePattern> DeckServiceClient::Config::scope() const
{
    const Config defaults;
    QList<HttpScopePattern> scope = HostHttp::deckScope();
    // The path here must stay in step with deckAddress: a changed base is requested under this
    // same /api/decks/ path, and Moxfield likewise below.
    if (archidektApi != defaults.archidektApi)
        scope.append(HttpScopePattern::parse(baseText(archidektApi) + QStringLiteral("/api/decks/*")));
    if (moxfieldApi != defaults.moxfieldApi)
        scope.append(HttpScopePattern::parse(baseText(moxfieldApi) + QStringLiteral("/v3/decks/all/*")));
    return scope;
}

DeckServiceClient::DeckServiceClient(HostHttp& http, Clock& clock, Config config)
    : m_http(http), m_clock(clock), m_config(std::move(config))
{
}

DeckServiceClient::DeckServiceClient(HostHttp& http, Clock& clock) : DeckServiceClient(http, clock, Config::fromEnvironment())
{
}

DeckServiceClient::~DeckServiceClient() = default;

QUrl DeckServiceClient::deckAddress(const DeckLink& link) const
{
    const QString base = baseText(link.kind == DeckLink::Kind::Archidekt ? m_config.archidektApi : m_config.moxfieldApi);
    // Encoding keeps the id within one path segment. For id 42 the Archidekt address ends in
    // "/api/decks/42/", while the Moxfield form has no closing slash.
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(link.id));
    return QUrl(link.kind == DeckLink::Kind::Archidekt ? base + QStringLiteral("/api/decks/") + id + u'/'
                                                       : base + QStringLiteral("/v3/decks/all/") + id);
}

void DeckServiceClient::fetch(const DeckLink& link, const QObject* context, Callback<ServiceDeck> done)
{
    const QPointer<const QObject> guard(context);
    // A null guard alone cannot tell "no context was given" from "the context is gone". Without a
    // context the answer is always delivered; with one, only while it lives.
    const bool guarded = context != nullptr;
    const auto deliver = [guard, guarded, done](const Answer<ServiceDeck>& answer) {
        if (!guarded || guard)
            done(answer);
    };

    const auto started = m_http.start({"GET", deckAddress(link), {{"Accept", "application/json"}}, {}});
    if (const QString* refusal = std::get_if<QString>(&started)) {
        // The refusal is posted through m_lifetime instead of being delivered from here directly.
        m_lifetime.post([deliver, text = texts::couldNotReadDeck(*refusal)] { deliver(Answer<ServiceDeck>::failure(text)); });
        return;
    }

    QNetworkReply* reply = std::get<QNetworkReply*>(started);
    // The reply and the connection below both hang on this context object: when it is destroyed,
    // Qt deletes the reply and drops the handler that uses `this`.
    reply->setParent(m_lifetime.context());
    // abort() makes the reply emit finished, so a timeout ends in the handler below. The QPointer
    // covers a reply deleted before the timer fires.
    const Clock::TimerId timeout = m_clock.callAfter(kTimeoutMs, [reply = QPointer<QNetworkReply>(reply)] {
        if (reply)
            reply->abort();
    });
    const DeckLink::Kind kind = link.kind;
    QObject::connect(reply, &QNetworkReply::finished, m_lifetime.context(), [this, reply, kind, timeout, deliver] {
        m_clock.cancel(timeout);
        // Deferred, because the reply is the sender of the signal being handled and is still read
        // below.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status no HTTP answer came, as when the connection fails, and the network
        // error is the only reason to report. Error statuses are told apart further down.
        if (!status.isValid()) {
            deliver(Answer<ServiceDeck>::failure(texts::couldNotReadDeck(reply->errorString())));
            return;
        }
        const int code = status.toInt();
        if (code < 200 || code > 299) {
            QString text;
            // For Moxfield each status outside 200 to 299 gives the same text; for Archidekt a 404
            // is told apart from the rest.
            if (kind == DeckLink::Kind::Moxfield)
                text = texts::moxfieldRefuses();
            else
                text = code == 404 ? texts::noArchidektDeck() : texts::archidektAnswered(code);
            deliver(Answer<ServiceDeck>::failure(text));
            return;
        }
        const QByteArray body = reply->readAll();
        std::variant<ServiceDeck, QString> read;
        if (kind == DeckLink::Kind::Moxfield) {
            read = readMoxfield(body);
        } else {
            QJsonParseError parseError{};
            const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                deliver(Answer<ServiceDeck>::failure(texts::couldNotReadDeck(parseError.errorString())));
                return;
            }
            // A parsed document may also be an array; it is passed on so that readArchidekt
            // refuses it as not being a deck.
            read = readArchidekt(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
        }
        if (const QString* reason = std::get_if<QString>(&read))
            deliver(Answer<ServiceDeck>::failure(texts::couldNotReadDeck(*reason)));
        else
            deliver(Answer<ServiceDeck>::success(std::get<ServiceDeck>(std::move(read))));
    });
}

std::variant<ServiceDeck, QString> DeckServiceClient::readArchidekt(const QJsonValue& answer)
{
    const QJsonObject deck = answer.toObject();
    const QJsonValue cards = deck.value(QStringLiteral("cards"));
    if (!answer.isObject() || !cards.isArray())
        return texts::notADeck();

    QSet<QString> excluded;
    for (const QJsonValue& category : deck.value(QStringLiteral("categories")).toArray()) {
        const QJsonObject c = category.toObject();
        // Compared with an explicit false, since toBool() would also give false for a missing
        // member and exclude categories that say nothing.
        if (c.value(QStringLiteral("includedInDeck")) == QJsonValue(false))
            excluded.insert(readName(c));
    }

    ServiceDeck result{readName(deck), {}};
    const QJsonArray list = cards.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject card = list[i].toObject();
        const QJsonValue name = card.value(QStringLiteral("card")).toObject().value(QStringLiteral("oracleCard")).toObject().value(QStringLiteral("name"));
        const auto count = readQuantity(card.value(QStringLiteral("quantity")));
        // One unreadable card fails the whole deck, so the player never gets a silently shortened
        // list. The text gets the card's zero-based position in the answer.
        if (!name.isString() || !count)
            return texts::unreadableCard(i);

        bool skip = false;
        bool commander = false;
        for (const QJsonValue& category : card.value(QStringLiteral("categories")).toArray()) {
            const QString categoryName = category.toString();
            // One excluded category is enough to leave the card out, even when its other
            // categories belong to the deck.
            skip = skip || excluded.contains(categoryName);
            // Matches part of the name in any case, so a category called "My Commanders" marks its
            // cards too.
            commander = commander || categoryName.contains(QLatin1String("commander"), Qt::CaseInsensitive);
        }
        // A card whose count is not positive is not in the deck.
        if (skip || *count < 1 || name.toString().trimmed().isEmpty())
            continue;
        result.deck.entries.append({name.toString(), *count, commander});
        if (commander)
            result.deck.commanders.append(name.toString());
    }
    return result;
}

std::variant<ServiceDeck, QString> DeckServiceClient::readMoxfield(QByteArrayView answer)
{
    // This order is also the order of the resulting entries, and kCommanders must remain the index
    // of "commanders" in it. Boards with other names are ignored.
    static const QString kBoards[] = {QStringLiteral("commanders"), QStringLiteral("companions"), QStringLiteral("mainboard")};
    constexpr qsizetype kCommanders = 0;

    // The members of each board's `cards`, in the answer's order. As with any JSON object, a
    // member given twice counts as the last one given.
    std::optional<std::array<QList<QJsonValue>, std::size(kBoards)>> boards;
    ServiceDeck result;
    JsonStreamReader json(answer);
    QString key;
    if (json.peek() != JsonStreamReader::Type::Object) {
        // Another JSON value is no deck; anything else is no JSON at all.
        const bool isJson = json.skipValue() && json.atEnd();
        return isJson ? texts::notADeck() : readerFailure(json);
    }
    json.enterObject();
    // The nested loops share `key`. That works because each loop refills it through nextMember
    // before testing it again. Values passed over with `continue` are left for nextMember to step
    // over.
    while (json.nextMember(key)) {
        if (key == QLatin1String("name")) {
            result.name = json.readValue().value_or(QJsonValue()).toString();
        } else if (key == QLatin1String("boards")) {
            // Drops what an earlier "boards" member gave. If the last one is not an object,
            // `boards` stays empty and the answer is refused as not being a deck.
            boards.reset();
            if (json.peek() != JsonStreamReader::Type::Object)
                continue;
            boards.emplace();
            json.enterObject();
            while (json.nextMember(key)) {
                // An unknown board name gives the array's size, one past the last valid index.
                const auto board = std::find(std::begin(kBoards), std::end(kBoards), key) - std::begin(kBoards);
                if (board == qsizetype(std::size(kBoards)))
                    continue;
                QList<QJsonValue>& cards = (*boards)[size_t(board)];
                // Cleared before the type check, so a repeated board that is not an object leaves
                // no cards from the earlier one.
                cards.clear();
                if (json.peek() != JsonStreamReader::Type::Object)
                    continue;
                json.enterObject();
                while (json.nextMember(key)) {
                    if (key != QLatin1String("cards"))
                        continue;
                    cards.clear();
                    if (json.peek() != JsonStreamReader::Type::Object)
                        continue;
                    json.enterObject();
                    while (json.nextMember(key))
                        if (const std::optional<QJsonValue> card = json.readValue())
                            cards.append(*card);
                }
            }
        }
    }
    // A syntax error merely ends the loops above, so this one check catches it along with text
    // after the answer. It must come before the cards are used, which may be incomplete.
    if (!json.atEnd())
        return readerFailure(json);
    if (!boards)
        return texts::notADeck();

    // Counts through all boards and includes cards skipped below. With one commander and no
    // companions, an unreadable first mainboard card is reported as index 1.
    qsizetype index = 0;
    // Entries are built only now, so commanders come first even when the answer lists the
    // mainboard before them.
    for (size_t board = 0; board < boards->size(); ++board) {
        const bool commander = board == kCommanders;
        for (const QJsonValue& card : (*boards)[board]) {
            const QJsonObject entry = card.toObject();
            const QJsonValue name = entry.value(QStringLiteral("card")).toObject().value(QStringLiteral("name"));
            const auto count = readQuantity(entry.value(QStringLiteral("quantity")));
            if (!name.isString() || !count)
                return texts::unreadableCard(index);
            ++index;
            // Cards with a quantity below one or a blank name are left out without failing the
            // import.
            if (*count < 1 || name.toString().trimmed().isEmpty())
                continue;
            result.deck.entries.append({name.toString(), *count, commander});
            if (commander)
                result.deck.commanders.append(name.toString());
        }
    }
    return result;
}

} // namespace hl::cards
