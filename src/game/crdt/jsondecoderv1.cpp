/*
 * Checks binary JSON and turns it into QJsonValues in two separate passes over the same bytes.
 * skip() walks one value by recursive descent without building anything, and leaves the reason for
 * a refusal in the reader. decode() starts a fresh reader and lets Builder repeat the walk without
 * judging the form, so the bytes must have passed skip() first; decodeChecked() runs both in that
 * order.
 */
#include "game/crdt/jsondecoderv1.h"

#include "game/crdt/jsonencoderv1.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace hl::game::crdt {

namespace {

bool skipValue(ByteReader& in, int depth);

// The key outlives each turn of the loop, so readStringAfter() has the previous key to compare
// with; a smaller or equal key fails with BadValue.
bool skipMembers(ByteReader& in, quint64 count, int depth)
{
    ByteReader::StringRef key;
    for (quint64 i = 0; i < count; ++i)
        if (!in.readStringAfter(key, UpdateError::BadValue) || !skipValue(in, depth + 1))
            return false;
    return true;
}

bool skipItems(ByteReader& in, quint64 count, int depth)
{
    for (quint64 i = 0; i < count; ++i)
        if (!skipValue(in, depth + 1))
            return false;
    return true;
}

bool skipText(ByteReader& in, quint64 size)
{
    const char* data;
    if (!in.readBytes(size, data))
        return false;
    if (!isValidUtf8(data, qsizetype(size)))
        return in.fail(UpdateError::BadValue);
    return true;
}

// Tags are tested from the highest range down, so most tests need no upper bound and a subtraction
// gives the length: 0x45 is past 0x40, so 5 bytes of text follow. Only tags below 0x10 reach the
// switch.
bool skipValue(ByteReader& in, int depth)
{
    quint8 tag;
    if (!in.readByte(tag))
        return false;
    if (tag >= kJsonSmallInteger)
        return true;
    if (tag >= kJsonShortString)
        return skipText(in, tag - kJsonShortString);
    const bool container = (tag >= kJsonShortArray && tag < kJsonShortString) || tag == kJsonArray
        || tag == kJsonObject;
    // Tested before any child is visited, which bounds the recursion here and later in Builder.
    // The outermost container has depth 0, so 64 nested ones pass and the 65th fails, even when
    // empty.
    if (container && depth >= JsonEncoderV1::kMaxDepth)
        return in.fail(UpdateError::TooDeep);
    if (tag >= kJsonShortObject)
        return skipMembers(in, tag - kJsonShortObject, depth);
    if (tag >= kJsonShortArray)
        return skipItems(in, tag - kJsonShortArray, depth);
    switch (tag) {
    case kJsonNull:
    case kJsonFalse:
    case kJsonTrue:
        return true;
    case kJsonFloat64: {
        double d;
        if (!in.readFloat64(d))
            return false;
        // A whole number in range must come as an integer, so 2.0 and negative zero are refused
        // while 0.5 passes; so does 2^53 + 2, which is too large for the integer form.
        if (!std::isfinite(d) || (d == std::trunc(d) && std::fabs(d) <= double(kJsonMaxInteger)))
            return in.fail(UpdateError::BadValue);
        return true;
    }
    case kJsonInteger: {
        qint64 n;
        if (!in.readVarInt(n))
            return false;
        // 63 has a one-byte tag of its own and is refused here; 64 is the smallest positive number
        // this form may carry.
        if ((n >= kJsonSmallIntegerMin && n <= kJsonSmallIntegerMax) || n > kJsonMaxInteger
            || n < -kJsonMaxInteger)
            return in.fail(UpdateError::BadValue);
        return true;
    }
    case kJsonString: {
        quint64 size;
        if (!in.readVarUint(size))
            return false;
        // A length of 63 fits the short form, so accepting it here would give the same text two
        // encodings.
        if (size <= quint64(kJsonShortStringMax))
            return in.fail(UpdateError::BadValue);
        return skipText(in, size);
    }
    case kJsonArray: {
        quint64 count;
        if (!in.readCount(count, 1))
            return false;
        if (count <= quint64(kJsonShortArrayMax))
            return in.fail(UpdateError::BadValue);
        return skipItems(in, count, depth);
    }
    case kJsonObject: {
        quint64 count;
        // A member takes at least two bytes, its key length and its value's tag, where an array
        // element takes at least one; hence 2 here and 1 above.
        if (!in.readCount(count, 2))
            return false;
        if (count <= quint64(kJsonShortObjectMax))
            return in.fail(UpdateError::BadValue);
        return skipMembers(in, count, depth);
    }
    default:
        return in.fail(UpdateError::BadValue);
    }
}

// Builds from checked bytes; the reads cannot fail there, and if they did the value would only
// come out short, never read out of bounds.
class Builder {
public:
    explicit Builder(ByteReader& in) : m_in(in) { }

    QJsonValue value()
    {
        quint8 tag = 0;
        if (!m_in.readByte(tag))
            return {};
        if (tag >= kJsonSmallInteger)
            return QJsonValue(qint64(int(tag) - 0xc0));
        if (tag >= kJsonShortString)
            return text(tag - kJsonShortString);
        if (tag >= kJsonShortObject)
            return object(tag - kJsonShortObject);
        if (tag >= kJsonShortArray)
            return array(tag - kJsonShortArray);
        switch (tag) {
        case kJsonFalse:
            return false;
        case kJsonTrue:
            return true;
        case kJsonFloat64: {
            double d = 0;
            m_in.readFloat64(d);
            return d;
        }
        case kJsonInteger: {
            qint64 n = 0;
            m_in.readVarInt(n);
            return QJsonValue(n);
        }
        case kJsonString: {
            quint64 size = 0;
            m_in.readVarUint(size);
            return text(size);
        }
        case kJsonArray: {
            quint64 count = 0;
            m_in.readCount(count, 1);
            return array(count);
        }
        case kJsonObject: {
            quint64 count = 0;
            m_in.readCount(count, 2);
            return object(count);
        }
        // 0x00 lands here; in checked bytes no other tag can.
        default:
            return QJsonValue(QJsonValue::Null);
        }
    }

private:
    QString string(quint64 size)
    {
        const char* data = nullptr;
        if (!m_in.readBytes(size, data))
            return {};
        return QString::fromUtf8(data, qsizetype(size));
    }

    QJsonValue text(quint64 size) { return string(size); }

    QJsonValue array(quint64 count)
    {
        QJsonArray out;
        for (quint64 i = 0; i < count && m_in.ok(); ++i)
            out.append(value());
        return out;
    }

    QJsonValue object(quint64 count)
    {
        QJsonObject out;
        for (quint64 i = 0; i < count && m_in.ok(); ++i) {
            quint64 size = 0;
            const char* key = nullptr;
            if (!m_in.readVarUint(size) || !m_in.readBytes(size, key))
                break;
            // Keys are short and nearly always ASCII: that form spares a QString per member.
            if (isAscii(key, qsizetype(size)))
                out.insert(QLatin1StringView(key, qsizetype(size)), value());
            else
                out.insert(QString::fromUtf8(key, qsizetype(size)), value());
        }
        return out;
    }

    // Latin-1 and UTF-8 agree only below 0x80: the two UTF-8 bytes of é, C3 A9, would become two
    // characters in a Latin-1 view.
    static bool isAscii(const char* data, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i)
            if (quint8(data[i]) >= 0x80)
                return false;
        return true;
    }

    ByteReader& m_in;
};

} // namespace

bool JsonDecoderV1::skip(ByteReader& reader)
{
    return skipValue(reader, 0);
}

QJsonValue JsonDecoderV1::decode(const char* data, qsizetype size)
{
    ByteReader in(data, size);
    return Builder(in).value();
}

std::optional<QJsonValue> JsonDecoderV1::decodeChecked(const QByteArray& bytes)
{
    ByteReader in(bytes);
    // Without atEnd() a valid value followed by stray bytes would be accepted. This reader has
    // moved past the value by then, so decode() reads again from the start with its own.
    if (!skip(in) || !in.atEnd())
        return std::nullopt;
    return decode(bytes);
}

} // namespace hl::game::crdt
