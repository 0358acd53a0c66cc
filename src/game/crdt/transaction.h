#pragma once

#include "game/crdt/itemid.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace hl::game::crdt {

struct Item;
class List;
class Map;

// What one transaction changed, kept until its update event has been delivered. Internal.
struct Transaction {
    struct MapChange {
        bool cleared = false;
        std::set<QByteArray> keys;
    };

    bool local = true;
    QString origin;
    std::vector<const Item*> integrated; // in integration order
    std::vector<ItemId> held;            // items parked for a missing predecessor
    std::unordered_map<const List*, qsizetype> listChangedFrom;
    std::map<const Map*, MapChange> maps;

    [[nodiscard]] bool changed() const { return !integrated.empty() || !held.empty() || !maps.empty(); }
};

} // namespace hl::game::crdt
