#pragma once

#include "game/crdt/itemid.h"
#include "game/crdt/updateerror.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace hl::game::crdt {

// A checked update, pointing into the bytes it was read from (format in updateencoderv1.h).
struct DecodedUpdate {
    // A stretch of the update's bytes.
    struct Span {
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    struct Run {
        ItemId first;
        quint32 length = 0;
        bool hasOrigin = false;
        ItemId origin;       // of the first item; each later item follows the one before it
        QString list;        // the list, when the first item has no origin
        qsizetype firstValue = 0; // index into values
    };
    struct Entry {
        Span key;
        Stamp stamp;
        bool deleted = false;
        Span value; // empty when deleted
    };
    struct Map {
        QString name;
        Stamp cleared;
        qsizetype firstEntry = 0; // index into entries
        qsizetype entryCount = 0;
    };

    std::vector<Run> runs;
    std::vector<Span> values;
    std::vector<Map> maps;
    std::vector<Entry> entries;
};

class UpdateDecoderV1 {
public:
    // Checks the whole update before anything is kept: every count is compared with the bytes
    // that remain before space is reserved for it, and every value is checked in full.
    [[nodiscard]] static UpdateError decode(const QByteArray& bytes, DecodedUpdate& out);
};

} // namespace hl::game::crdt
