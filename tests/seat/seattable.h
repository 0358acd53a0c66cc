#pragma once

// A table of real game documents over the in-memory mesh, each player seated with every message
// delivered, and card services over the fixture card database.

#include "cards/carddatabaseclient.h"
#include "cards/cardpicturecache.h"
#include "cards/cardservices.h"
#include "cardtestsupport.h"
#include "core/clock.h"
#include "game/gamedocument.h"
#include "inmemorymesh.h"
#include "support/cardfixtureserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <map>
#include <memory>

namespace hl::test {

class SeatTable {
public:
    static constexpr qint64 kStart = 1'700'000'000'000;

    SeatTable()
        : fixtures(cardFixtures()), cards(network, cardClock, fixtures.url()), pictures(network),
          services({cards, pictures, cardClock, nullptr, nullptr, {}})
    {
    }

    // Players join one after another (id, name) and everything is delivered in between.
    void seat(const QList<std::pair<QString, QString>>& players)
    {
        for (const auto& [id, name] : players) {
            game::test::InMemoryMesh& mesh = hub.add(id);
            docs[id] = std::make_unique<game::GameDocument>(mesh, id, name, clock);
            hub.join(id);
            hub.openAll();
            hub.deliverAll();
        }
    }
    void deliver() { hub.deliverAll(); }
    game::GameDocument& operator[](const QString& id) { return *docs.at(id); }

    [[nodiscard]] QJsonArray events(const QString& id) const
    {
        const auto* list = docs.at(id)->document().findList(QStringLiteral("events"));
        return list ? list->toJson() : QJsonArray();
    }
    [[nodiscard]] QJsonObject lastEvent(const QString& id) const
    {
        const QJsonArray all = events(id);
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }
    // The kind's own fields of the last event: without id, t and by.
    [[nodiscard]] QJsonObject lastFields(const QString& id) const
    {
        QJsonObject event = lastEvent(id);
        for (const char* common : {"id", "t", "by"})
            event.remove(QLatin1String(common));
        return event;
    }

    bool runUntil(const std::function<bool()>& done) { return test::runUntil(cardClock, done); }

    ManualClock clock{kStart};
    game::test::MeshHub hub;
    std::map<QString, std::unique_ptr<game::GameDocument>> docs;

    CardFixtureServer fixtures;
    QNetworkAccessManager network;
    ManualClock cardClock;
    cards::CardDatabaseClient cards;
    cards::CardPictureCache pictures;
    cards::CardServices services;
};

} // namespace hl::test
