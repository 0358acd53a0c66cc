#include "cards/deckserviceclient.h"

#include "cards/cardtexts.h"
#include "cards/decktext.h"
#include "core/clock.h"
#include "core/hosthttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSet>

#include <cmath>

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
    return int(std::clamp(std::floor(q), 0.0, double(DeckText::kMaxCount)));
}

QString readName(const QJsonObject& object)
{
    return object.value(QStringLiteral("name")).toString();
}

} // namespace

DeckServiceClient::DeckServiceClient(HostHttp& http, Clock& clock, Config config)
    : m_http(http), m_clock(clock), m_config(std::move(config))
{
}

DeckServiceClient::DeckServiceClient(HostHttp& http, Clock& clock) : DeckServiceClient(http, clock, Config())
{
}

DeckServiceClient::~DeckServiceClient() = default;

QUrl DeckServiceClient::deckAddress(const DeckLink& link) const
{
    const QUrl& api = link.kind == DeckLink::Kind::Archidekt ? m_config.archidektApi : m_config.moxfieldApi;
    QString base = api.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(link.id));
    return QUrl(link.kind == DeckLink::Kind::Archidekt ? base + QStringLiteral("/api/decks/") + id + u'/'
                                                       : base + QStringLiteral("/v3/decks/all/") + id);
}

void DeckServiceClient::fetch(const DeckLink& link, const QObject* context, Callback<ServiceDeck> done)
{
    const QPointer<const QObject> guard(context);
    const bool guarded = context != nullptr;
    const auto deliver = [guard, guarded, done](const Answer<ServiceDeck>& answer) {
        if (!guarded || guard)
            done(answer);
    };

    const auto started = m_http.start({"GET", deckAddress(link), {{"Accept", "application/json"}}, {}});
    if (const QString* refusal = std::get_if<QString>(&started)) {
        m_lifetime.post([deliver, text = texts::couldNotReadDeck(*refusal)] { deliver(Answer<ServiceDeck>::failure(text)); });
        return;
    }

    QNetworkReply* reply = std::get<QNetworkReply*>(started);
    reply->setParent(m_lifetime.context());
    const Clock::TimerId timeout = m_clock.callAfter(kTimeoutMs, [reply = QPointer<QNetworkReply>(reply)] {
        if (reply)
            reply->abort();
    });
    const DeckLink::Kind kind = link.kind;
    QObject::connect(reply, &QNetworkReply::finished, m_lifetime.context(), [this, reply, kind, timeout, deliver] {
        m_clock.cancel(timeout);
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            deliver(Answer<ServiceDeck>::failure(texts::couldNotReadDeck(reply->errorString())));
            return;
        }
        const int code = status.toInt();
        if (code < 200 || code > 299) {
            QString text;
            if (kind == DeckLink::Kind::Moxfield)
                text = texts::moxfieldRefuses();
            else
                text = code == 404 ? texts::noArchidektDeck() : texts::archidektAnswered(code);
            deliver(Answer<ServiceDeck>::failure(text));
            return;
        }
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            deliver(Answer<ServiceDeck>::failure(texts::couldNotReadDeck(parseError.errorString())));
            return;
        }
        const QJsonValue body = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        auto read = kind == DeckLink::Kind::Archidekt ? readArchidekt(body) : readMoxfield(body);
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
        if (c.value(QStringLiteral("includedInDeck")) == QJsonValue(false))
            excluded.insert(readName(c));
    }

    ServiceDeck result{readName(deck), {}};
    const QJsonArray list = cards.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject card = list[i].toObject();
        const QJsonValue name = card.value(QStringLiteral("card")).toObject().value(QStringLiteral("oracleCard")).toObject().value(QStringLiteral("name"));
        const auto count = readQuantity(card.value(QStringLiteral("quantity")));
        if (!name.isString() || !count)
            return texts::unreadableCard(i);

        bool skip = false;
        bool commander = false;
        for (const QJsonValue& category : card.value(QStringLiteral("categories")).toArray()) {
            const QString categoryName = category.toString();
            skip = skip || excluded.contains(categoryName);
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

std::variant<ServiceDeck, QString> DeckServiceClient::readMoxfield(const QJsonValue& answer)
{
    const QJsonObject deck = answer.toObject();
    const QJsonValue boards = deck.value(QStringLiteral("boards"));
    if (!answer.isObject() || !boards.isObject())
        return texts::notADeck();

    ServiceDeck result{readName(deck), {}};
    qsizetype index = 0;
    for (const QString& board : {QStringLiteral("commanders"), QStringLiteral("companions"), QStringLiteral("mainboard")}) {
        const bool commander = board == QLatin1String("commanders");
        const QJsonObject cards = boards.toObject().value(board).toObject().value(QStringLiteral("cards")).toObject();
        for (auto it = cards.begin(); it != cards.end(); ++it, ++index) {
            const QJsonObject entry = it.value().toObject();
            const QJsonValue name = entry.value(QStringLiteral("card")).toObject().value(QStringLiteral("name"));
            const auto count = readQuantity(entry.value(QStringLiteral("quantity")));
            if (!name.isString() || !count)
                return texts::unreadableCard(index);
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
