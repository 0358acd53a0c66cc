#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace hl::game::crdt {

// Appends the primitive fields of the binary formats: single bytes, unsigned LEB128 numbers
// (7 bits a byte, low group first, shortest form), zigzag signed numbers, fixed little-endian
// 32-bit words and IEEE 754 doubles.
class ByteWriter {
public:
    void reserve(qsizetype size) { m_bytes.reserve(size); }
    void writeByte(quint8 byte) { m_bytes.append(char(byte)); }
    void writeVarUint(quint64 value);
    // Zigzag: 0, -1, 1, -2 ... become 0, 1, 2, 3 ... so small magnitudes stay short.
    void writeVarInt(qint64 value) { writeVarUint((quint64(value) << 1) ^ quint64(value >> 63)); }
    void writeFixed32(quint32 value);
    void writeFloat64(double value);
    void writeBytes(const char* data, qsizetype size) { m_bytes.append(data, size); }
    // A length-prefixed byte string.
    void writeString(const QByteArray& utf8)
    {
        writeVarUint(quint64(utf8.size()));
        m_bytes.append(utf8);
    }

    [[nodiscard]] qsizetype size() const { return m_bytes.size(); }
    [[nodiscard]] const QByteArray& bytes() const { return m_bytes; }
    [[nodiscard]] QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

} // namespace hl::game::crdt
