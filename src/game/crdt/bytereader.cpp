/*
 * Decodes primitive fields from a borrowed byte buffer, moving one cursor forward as it goes. The
 * larger reads build on the simple ones: a string is a varint length, then raw bytes, then a UTF-8
 * check. A failing read goes through fail(), which keeps the first error and jumps the cursor to
 * the end, so the next byte read finds nothing. Strings are returned as pointers into the buffer,
 * which must outlive them.
 */
#include "game/crdt/bytereader.h"

#include <algorithm>
#include <cstring>

namespace hl::game::crdt {

bool ByteReader::readByte(quint8& out)
{
    if (m_pos == m_end)
        return fail(UpdateError::Truncated);
    out = quint8(*m_pos++);
    return true;
}

bool ByteReader::readVarUint(quint64& out)
{
    // Groups arrive low first: ac 02 gives 0x2c, then 2 << 7, which makes 300.
    quint64 value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (m_pos == m_end)
            return fail(UpdateError::Truncated);
        const quint8 byte = quint8(*m_pos++);
        const quint64 group = byte & 0x7f;
        // The tenth byte may only carry the 64th bit.
        if (shift == 63 && group > 1)
            return fail(UpdateError::BadNumber);
        value |= group << shift;
        if (!(byte & 0x80)) {
            if (byte == 0 && shift > 0)
                return fail(UpdateError::BadNumber); // overlong: a needless zero group
            out = value;
            return true;
        }
    }
    return fail(UpdateError::BadNumber);
}

bool ByteReader::readVarInt(qint64& out)
{
    quint64 zigzag;
    if (!readVarUint(zigzag))
        return false;
    // Undoes the zigzag: 3 becomes 1 ^ -1, which is -2.
    out = qint64(zigzag >> 1) ^ -qint64(zigzag & 1);
    return true;
}

bool ByteReader::readFixed32(quint32& out)
{
    if (remaining() < 4)
        return fail(UpdateError::Truncated);
    const auto* p = reinterpret_cast<const quint8*>(m_pos);
    out = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    m_pos += 4;
    return true;
}

bool ByteReader::readFloat64(double& out)
{
    if (remaining() < 8)
        return fail(UpdateError::Truncated);
    // Built by shifts, so the result does not depend on the host's byte order.
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= quint64(quint8(m_pos[i])) << (8 * i);
    std::memcpy(&out, &bits, sizeof out);
    m_pos += 8;
    return true;
}

bool ByteReader::readBytes(quint64 size, const char*& out)
{
    // Compared unsigned, since a length from the wire may exceed what qsizetype can hold.
    if (size > quint64(remaining()))
        return fail(UpdateError::Truncated);
    out = m_pos;
    m_pos += size;
    return true;
}

bool ByteReader::readString(const char*& data, qsizetype& size)
{
    quint64 length;
    if (!readVarUint(length) || !readBytes(length, data))
        return false;
    size = qsizetype(length);
    if (!isValidUtf8(data, size))
        return fail(UpdateError::BadValue);
    return true;
}

bool ByteReader::readStringAfter(StringRef& last, UpdateError unordered)
{
    StringRef next;
    if (!readString(next.data, next.size))
        return false;
    // Null data marks the start. With a common prefix the shorter string must come first: "ab"
    // then "abc" passes, "ab" twice fails.
    if (last.data) {
        const int c = std::memcmp(last.data, next.data, size_t(std::min(last.size, next.size)));
        if (c > 0 || (c == 0 && last.size >= next.size))
            return fail(unordered);
    }
    last = next;
    return true;
}

bool ByteReader::readCount(quint64& out, qsizetype minElementSize)
{
    if (!readVarUint(out))
        return false;
    // Dividing avoids an overflow of count times size: with 10 bytes left and elements of 4, a
    // count of 3 is refused. minElementSize must not be zero.
    if (out > quint64(remaining()) / quint64(minElementSize))
        return fail(UpdateError::BadSize);
    return true;
}

bool isValidUtf8(const char* data, qsizetype size)
{
    const auto* p = reinterpret_cast<const quint8*>(data);
    const auto* end = p + size;
    while (p < end) {
        // Runs of ASCII are the common case: check eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const quint8 c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        quint32 cp;
        // c0 and c1 could only begin overlong forms, and 80 to bf are continuation bytes, so none
        // of them may lead.
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3f);
        }
        // The lead byte alone cannot rule these out: e0 80 80 would decode to 0.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff))
            || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        p += extra + 1;
    }
    return true;
}

} // namespace hl::game::crdt
