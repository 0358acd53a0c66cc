#pragma once

#include "game/crdt/itemid.h"

#include <QtGlobal>

namespace hl::game::crdt {

class List;

// One integrated list item, owned by the document's store; its value lives in the document's
// value arena. Internal to the library.
struct Item {
    ItemId id;
    ItemId origin;          // the item it was appended after, when hasOrigin
    bool hasOrigin = false;
    List* list = nullptr;
    qsizetype offset = 0;   // value bytes in the arena
    qsizetype size = 0;
    qsizetype index = 0;    // position in its list
    // Scratch marks of the integration scan, standing in for per-scan sets.
    quint64 seenMark = 0;
    quint64 conflictMark = 0;
};

} // namespace hl::game::crdt
