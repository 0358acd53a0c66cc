/*
 * Loads the card list once, then answers card lookups from memory and deck and picture requests
 * from disk through routes on a LocalHttpServer. Each route's handler takes what it needs from the
 * request's path, query or body and returns an HttpAnswer, mostly built by json() or error(). The
 * server must be listening before the cards are loaded, because their text is filled in with its
 * port. Answers are sent from the Qt event loop, so a test has to keep that running while it
 * waits.
 */
#pragma once

// Stands in for the card database (Scryfall's JSON interface) and the two deck services
// (Archidekt's and Moxfield's APIs) on loopback, answering from fixture files:
//   cards.json            a list of card objects; "{base}" in the text becomes this server's address
//   archidekt/{id}.json   Archidekt deck documents
//   moxfield/{id}.json    Moxfield deck documents
//   images/card.png       the picture served for every /images/ address
// Tests add or replace routes through server() to answer with failures.

#include "support/localhttpserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace hl::test {

// The route handlers capture this, so the object has to stay where it was built for as long as the
// server can receive requests. The QObject inside the server member already rules out copying.
class CardFixtureServer {
public:
    // The largest accepted batch: 75 identifiers are looked up, 76 get a 422.
    static constexpr int kCollectionLimit = 75;
    static constexpr int kSuggestionLimit = 20;

    // If cards.json cannot be opened the list stays empty and the server still runs, so name and
    // id lookups answer 404.
    explicit CardFixtureServer(const QString& fixtureDir, quint16 port = 0) : m_server(port), m_dir(fixtureDir)
    {
        QFile file(m_dir.filePath(QStringLiteral("cards.json")));
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray text = file.readAll();
            // Done on the raw text before parsing, so addresses at any depth of a card are filled
            // in. The port is already known here, even when 0 was asked for, because m_server is
            // constructed before this body runs.
            text.replace("{base}", base().toUtf8());
            for (const QJsonValue& card : QJsonDocument::fromJson(text).array())
                m_cards.append(card.toObject());
        }
        m_server.route(QStringLiteral("/cards/autocomplete"), [this](const HttpSeen& seen) { return autocomplete(seen); });
        m_server.route(QStringLiteral("/cards/named"), [this](const HttpSeen& seen) { return named(seen); });
        m_server.route(QStringLiteral("/cards/collection"), [this](const HttpSeen& seen) { return collection(seen); });
        // Takes whatever the three exact card paths above do not, since the server looks for an
        // exact path before it tries prefixes.
        m_server.route(QStringLiteral("/cards/*"), [this](const HttpSeen& seen) { return byId(seen); });
        m_server.route(QStringLiteral("/api/decks/*"), [this](const HttpSeen& seen) { return archidekt(seen); });
        m_server.route(QStringLiteral("/v3/decks/all/*"), [this](const HttpSeen& seen) { return moxfield(seen); });
        m_server.route(QStringLiteral("/images/*"), [this](const HttpSeen&) { return picture(); });
    }

    [[nodiscard]] LocalHttpServer& server() { return m_server; }
    [[nodiscard]] const LocalHttpServer& serverConst() const { return m_server; }
    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()); }
    [[nodiscard]] QUrl url() const { return QUrl(base()); }
    [[nodiscard]] const QList<QJsonObject>& cards() const { return m_cards; }
    // Returns an empty object when nothing matches; collection() relies on that to tell a miss
    // from a hit.
    [[nodiscard]] QJsonObject card(const QString& name) const
    {
        for (const QJsonObject& c : m_cards)
            if (matchesName(c, name))
                return c;
        return {};
    }

    static HttpAnswer error(int status, const QString& details)
    {
        // Only 404 gets its own code; 400, 405 and 422 all carry "bad_request" and differ in the
        // status.
        const QJsonObject body{{QStringLiteral("object"), QStringLiteral("error")},
                               {QStringLiteral("code"), status == 404 ? QStringLiteral("not_found") : QStringLiteral("bad_request")},
                               {QStringLiteral("status"), status},
                               {QStringLiteral("details"), details}};
        return {status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {}};
    }
    static HttpAnswer json(const QJsonObject& body)
    {
        return {200, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {}};
    }

private:
    // The query is left out and empty parts are skipped, so "/api/decks/123/?x=1" gives "123". The
    // path is decoded before it is split, so an encoded slash separates parts too.
    static QString lastSegment(const HttpSeen& seen)
    {
        const QString path = QUrl::fromEncoded(seen.target).path(QUrl::FullyDecoded);
        const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        return parts.isEmpty() ? QString() : parts.last();
    }
    static QString query(const HttpSeen& seen, const QString& key)
    {
        return QUrlQuery(QUrl::fromEncoded(seen.target)).queryItemValue(key, QUrl::FullyDecoded);
    }
    // Matches the full name or the name of any one face, ignoring case, so a card named "A // B"
    // with faces A and B is found by "a // b", "a" or "b". A part of a name is not enough.
    static bool matchesName(const QJsonObject& card, const QString& name)
    {
        if (card.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
        for (const QJsonValue& face : card.value(QStringLiteral("card_faces")).toArray())
            if (face.toObject().value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    HttpAnswer autocomplete(const HttpSeen& seen) const
    {
        const QString q = query(seen, QStringLiteral("q"));
        const bool extras = query(seen, QStringLiteral("include_extras")) == QLatin1String("true");
        // Kept apart so that names beginning with the query come before names that merely contain
        // it; within each group the order of cards.json remains.
        QJsonArray starts;
        QJsonArray contains;
        for (const QJsonObject& card : m_cards) {
            if (!extras && card.value(QStringLiteral("layout")).toString() == QLatin1String("token"))
                continue;
            const QString name = card.value(QStringLiteral("name")).toString();
            if (name.startsWith(q, Qt::CaseInsensitive))
                starts.append(name);
            else if (name.contains(q, Qt::CaseInsensitive))
                contains.append(name);
        }
        for (const QJsonValue& name : contains)
            starts.append(name);
        // Cutting from the end drops the weaker matches first: with 15 names that start with the
        // query and 10 that contain it, all 15 and the first 5 of the others remain.
        while (starts.size() > kSuggestionLimit)
            starts.removeLast();
        // Counted after the cut, so the total is never above kSuggestionLimit.
        return json({{QStringLiteral("object"), QStringLiteral("catalog")},
                     {QStringLiteral("total_values"), starts.size()},
                     {QStringLiteral("data"), starts}});
    }

    HttpAnswer named(const HttpSeen& seen) const
    {
        const QString name = query(seen, QStringLiteral("exact"));
        // The first match in file order wins, so the order of cards.json decides between cards
        // that share a name.
        for (const QJsonObject& card : m_cards)
            if (matchesName(card, name))
                return json(card);
        return error(404, QStringLiteral("No cards found matching “%1”").arg(name));
    }

    HttpAnswer byId(const HttpSeen& seen) const
    {
        const QString id = lastSegment(seen);
        for (const QJsonObject& card : m_cards)
            if (card.value(QStringLiteral("id")).toString() == id)
                return json(card);
        return error(404, QStringLiteral("No card found with the given ID or set code and collector number."));
    }

    HttpAnswer collection(const HttpSeen& seen) const
    {
        if (seen.method != "POST")
            return error(405, QStringLiteral("This method requires a POST."));
        // A body that is not JSON, or has no identifiers array, ends up as an empty array here and
        // gets the 400 below.
        const QJsonArray identifiers = QJsonDocument::fromJson(seen.body).object().value(QStringLiteral("identifiers")).toArray();
        if (identifiers.isEmpty())
            return error(400, QStringLiteral("You must provide at least one identifier."));
        if (identifiers.size() > kCollectionLimit)
            return error(422, QStringLiteral("Too many identifiers were sent (the limit is %1).").arg(kCollectionLimit));
        QJsonArray found;
        QJsonArray notFound;
        // Each identifier is answered by itself: a name sent twice returns its card twice. Misses
        // go back exactly as they were sent, so a client can tell which ones failed.
        for (const QJsonValue& identifier : identifiers) {
            const QString name = identifier.toObject().value(QStringLiteral("name")).toString();
            const QJsonObject match = card(name);
            if (match.isEmpty())
                notFound.append(identifier);
            else
                found.append(match);
        }
        return json({{QStringLiteral("object"), QStringLiteral("list")},
                     {QStringLiteral("not_found"), notFound},
                     {QStringLiteral("data"), found}});
    }

    HttpAnswer deckFile(const QString& folder, const QString& id) const
    {
        // Only plain ids name files, so an id cannot reach outside the folder.
        static const QRegularExpression kPlainId(QStringLiteral("^[A-Za-z0-9_-]+$"));
        QFile file(m_dir.filePath(folder + u'/' + id + QStringLiteral(".json")));
        // The id is tested before open(), so a refused id never touches the disk; constructing the
        // QFile above only stores the path. Refused ids and absent files get the same 404.
        if (!kPlainId.match(id).hasMatch() || !file.open(QIODevice::ReadOnly))
            return {404, R"({"detail":"Not found."})", "application/json", {}};
        return {200, file.readAll(), "application/json", {}};
    }
    HttpAnswer archidekt(const HttpSeen& seen) const { return deckFile(QStringLiteral("archidekt"), lastSegment(seen)); }
    HttpAnswer moxfield(const HttpSeen& seen) const { return deckFile(QStringLiteral("moxfield"), lastSegment(seen)); }

    HttpAnswer picture() const
    {
        // Read again for each request, as the deck files are, so a changed fixture shows at once;
        // cards.json is read only at construction.
        QFile file(m_dir.filePath(QStringLiteral("images/card.png")));
        if (!file.open(QIODevice::ReadOnly))
            return {404, "", "text/plain", {}};
        return {200, file.readAll(), "image/png", {}};
    }

    LocalHttpServer m_server;
    QDir m_dir;
    QList<QJsonObject> m_cards;
};

} // namespace hl::test
