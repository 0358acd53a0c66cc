/*
 * Encodes numbers low part first, using shifts so that the output does not depend on the host's
 * byte order.
 */
#include "game/crdt/bytewriter.h"

#include <cstring>

namespace hl::game::crdt {

void ByteWriter::writeVarUint(quint64 value)
{
    // Ten groups of 7 bits cover 64 bits; 300 is written as ac 02.
    char buffer[10];
    int n = 0;
    while (value >= 0x80) {
        buffer[n++] = char(quint8(value) | 0x80);
        value >>= 7;
    }
    buffer[n++] = char(value);
    m_bytes.append(buffer, n);
}

void ByteWriter::writeFixed32(quint32 value)
{
    const char buffer[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    m_bytes.append(buffer, 4);
}

void ByteWriter::writeFloat64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char buffer[8];
    for (int i = 0; i < 8; ++i)
        buffer[i] = char(bits >> (8 * i));
    m_bytes.append(buffer, 8);
}

} // namespace hl::game::crdt
