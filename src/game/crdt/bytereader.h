#pragma once

#include "game/crdt/updateerror.h"

#include <QByteArray>
#include <QtGlobal>

namespace hl::game::crdt {

// Reads what ByteWriter writes, from bytes it does not own. Every read checks the bytes that
// remain; the first failure is kept in error() and every later read fails too, so a decoder can
// read a whole section and check once.
class ByteReader {
public:
    ByteReader(const char* data, qsizetype size) : m_begin(data), m_pos(data), m_end(data + size) { }
    explicit ByteReader(const QByteArray& bytes) : ByteReader(bytes.constData(), bytes.size()) { }

    bool readByte(quint8& out);
    // Refuses overlong forms and values above 64 bits, so each number has one encoding.
    bool readVarUint(quint64& out);
    bool readVarInt(qint64& out);
    bool readFixed32(quint32& out);
    bool readFloat64(double& out);
    // Points `out` at the next `size` bytes and moves past them.
    bool readBytes(quint64 size, const char*& out);
    // A length-prefixed byte string that must be UTF-8.
    bool readString(const char*& data, qsizetype& size);

    // A string of a sequence that must increase strictly in byte order, which also rules out
    // repeats. `last` is the one read before (empty at the start) and becomes this one.
    struct StringRef {
        const char* data = nullptr;
        qsizetype size = 0;
    };
    bool readStringAfter(StringRef& last, UpdateError unordered);

    // Reads a count and checks that each of `count` elements of at least `minElementSize` bytes
    // could still fit, so callers may reserve `count` slots without trusting the wire.
    bool readCount(quint64& out, qsizetype minElementSize = 1);

    bool fail(UpdateError error)
    {
        if (m_error == UpdateError::None)
            m_error = error;
        m_pos = m_end;
        return false;
    }

    [[nodiscard]] UpdateError error() const { return m_error; }
    [[nodiscard]] bool ok() const { return m_error == UpdateError::None; }
    [[nodiscard]] qsizetype remaining() const { return m_end - m_pos; }
    [[nodiscard]] qsizetype position() const { return m_pos - m_begin; }
    [[nodiscard]] const char* current() const { return m_pos; }
    [[nodiscard]] bool atEnd() const { return m_pos == m_end; }

private:
    const char* m_begin;
    const char* m_pos;
    const char* m_end;
    UpdateError m_error = UpdateError::None;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool isValidUtf8(const char* data, qsizetype size);

} // namespace hl::game::crdt
