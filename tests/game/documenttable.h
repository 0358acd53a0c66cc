#pragma once

// Players with real game documents at one in-memory table, Ann ("a"), Bob ("b") and Cat ("c") by
// default, joined a second apart in that order; every message is delivered at once.

#include "core/clock.h"
#include "game/gamedocument.h"
#include "inmemorymesh.h"

#include <QStringList>

#include <map>
#include <memory>

namespace hl::game::test {

class DocumentTable {
public:
    explicit DocumentTable(const QStringList& ids = {"a", "b", "c"})
    {
        const std::map<QString, QString> names = {{"a", "Ann"}, {"b", "Bob"}, {"c", "Cat"}};
        for (const QString& id : ids) {
            InMemoryMesh& mesh = hub.add(id);
            docs[id] = std::make_unique<GameDocument>(mesh, id, names.at(id), clock);
            hub.join(id);
            hub.openAll();
            hub.deliverAll();
            clock.advance(1000);
        }
    }

    GameDocument& operator[](const QString& id) { return *docs.at(id); }

    ManualClock clock{1'700'000'000'000};
    MeshHub hub;
    std::map<QString, std::unique_ptr<GameDocument>> docs;
};

} // namespace hl::game::test
