#pragma once

#include "game/crdt/bytereader.h"

#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace hl::game::crdt {

// Reads binary JSON version 1 (the format is described in jsonencoderv1.h). Checking and
// building are separate: a document checks every value of an update before it keeps any of
// them, and builds QJsonValues only when a value is read.
class JsonDecoderV1 {
public:
    // Checks one value at the reader's position and moves past it. Refuses unknown tags,
    // non-canonical forms, invalid UTF-8, unsorted or repeated keys, and nesting past
    // JsonEncoderV1::kMaxDepth; the reason is left in the reader.
    static bool skip(ByteReader& reader);

    // Builds the value of bytes that skip() accepted.
    [[nodiscard]] static QJsonValue decode(const char* data, qsizetype size);
    [[nodiscard]] static QJsonValue decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

    // Checks and builds exactly one value filling all of `bytes`.
    [[nodiscard]] static std::optional<QJsonValue> decodeChecked(const QByteArray& bytes);
};

} // namespace hl::game::crdt
