/*
 * Writes a QJsonValue as binary JSON by recursive descent, choosing the single permitted form for
 * each value so that equal content gives equal bytes. writeValue() picks a writer by type, and
 * arrays and objects call back into it one level deeper. The choices made here mirror what
 * JsonDecoderV1::skip() accepts, so a change to a limit or a form has to be made on both sides.
 */
#include "game/crdt/jsonencoderv1.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace hl::game::crdt {

namespace {

// The short tag is 0xc0 + n: -64 gives 0x80, 5 gives 0xc5 and 63 gives 0xff, the last tag there
// is.
void writeInteger(ByteWriter& out, qint64 n)
{
    if (n >= kJsonSmallIntegerMin && n <= kJsonSmallIntegerMax) {
        out.writeByte(quint8(0xc0 + n));
        return;
    }
    out.writeByte(kJsonInteger);
    out.writeVarInt(n);
}

void writeNumber(ByteWriter& out, double d)
{
    if (!std::isfinite(d)) {
        out.writeByte(kJsonNull);
        return;
    }
    // 3.0 is written as the integer 3, and negative zero as 0. The range test also keeps the cast
    // to qint64 defined.
    if (d == std::trunc(d) && std::fabs(d) <= double(kJsonMaxInteger)) {
        writeInteger(out, qint64(d));
        return;
    }
    out.writeByte(kJsonFloat64);
    out.writeFloat64(d);
}

// The limit counts UTF-8 bytes, not characters: 40 times é is 80 bytes and takes the long form.
void writeText(ByteWriter& out, const QByteArray& utf8)
{
    if (utf8.size() <= kJsonShortStringMax) {
        out.writeByte(quint8(kJsonShortString + utf8.size()));
        out.writeBytes(utf8.constData(), utf8.size());
        return;
    }
    out.writeByte(kJsonString);
    out.writeString(utf8);
}

void writeValue(ByteWriter& out, const QJsonValue& value, int depth);

void writeArray(ByteWriter& out, const QJsonArray& array, int depth)
{
    const auto count = array.size();
    if (count <= kJsonShortArrayMax) {
        out.writeByte(quint8(kJsonShortArray + count));
    } else {
        out.writeByte(kJsonArray);
        out.writeVarUint(quint64(count));
    }
    for (const QJsonValue& item : array)
        writeValue(out, item, depth + 1);
}

void writeObject(ByteWriter& out, const QJsonObject& object, int depth)
{
    struct Member {
        QByteArray key;
        QJsonValue value;
    };
    std::vector<Member> members;
    members.reserve(size_t(object.size()));
    bool sorted = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        members.push_back({it.key().toUtf8(), it.value()});
        // The comparison is strict, so equal neighbours also clear the flag and reach the removal
        // of duplicates below.
        if (members.size() > 1 && !(members[members.size() - 2].key < members.back().key))
            sorted = false;
    }
    // QJsonObject orders keys by UTF-16 code units, which differs from byte order only past the
    // BMP; and keys that were not valid UTF-16 can collapse into one replacement text.
    if (!sorted) {
        // U+10000 precedes U+FF61 in UTF-16 (D800 < FF61) but follows it in UTF-8 (F0 > EF). The
        // sort is stable and unique() keeps the first of equal keys, so the member that came first
        // in the QJsonObject wins.
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.key < b.key; });
        members.erase(std::unique(members.begin(), members.end(),
                                  [](const Member& a, const Member& b) { return a.key == b.key; }),
                      members.end());
    }
    // Counted after duplicates are gone, since the count must match the members written, not
    // object.size().
    const auto count = qsizetype(members.size());
    if (count <= kJsonShortObjectMax) {
        out.writeByte(quint8(kJsonShortObject + count));
    } else {
        out.writeByte(kJsonObject);
        out.writeVarUint(quint64(count));
    }
    for (const Member& m : members) {
        out.writeString(m.key);
        writeValue(out, m.value, depth + 1);
    }
}

void writeValue(ByteWriter& out, const QJsonValue& value, int depth)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out.writeByte(value.toBool() ? kJsonTrue : kJsonFalse);
        return;
    case QJsonValue::Double:
        writeNumber(out, value.toDouble());
        return;
    case QJsonValue::String:
        writeText(out, value.toString().toUtf8());
        return;
    case QJsonValue::Array:
        // At depth 64 even an empty container leaves the switch and becomes null, where the
        // decoder would refuse it as TooDeep.
        if (depth >= JsonEncoderV1::kMaxDepth)
            break;
        writeArray(out, value.toArray(), depth);
        return;
    case QJsonValue::Object:
        if (depth >= JsonEncoderV1::kMaxDepth)
            break;
        writeObject(out, value.toObject(), depth);
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    out.writeByte(kJsonNull);
}

} // namespace

void JsonEncoderV1::write(ByteWriter& out, const QJsonValue& value)
{
    writeValue(out, value, 0);
}

QByteArray JsonEncoderV1::encode(const QJsonValue& value)
{
    ByteWriter out;
    write(out, value);
    return out.take();
}

} // namespace hl::game::crdt
