#pragma once

#include "game/crdt/bytewriter.h"

#include <QByteArray>
#include <QJsonValue>

namespace hl::game::crdt {

// Binary JSON, version 1: how every list item and map value is stored and sent.
//
// A value is one tag byte, sometimes followed by a payload:
//
//   tag         value                payload
//   0x00        null                 -
//   0x01        false                -
//   0x02        true                 -
//   0x03        number               IEEE 754 double, 8 bytes little-endian
//   0x04        integer              zigzag varuint
//   0x05        string               varuint byte length, UTF-8 bytes
//   0x06        array                varuint count, the values
//   0x07        object               varuint count, then per member: varuint key length, UTF-8
//                                    key, value; keys strictly increasing in byte order
//   0x10..0x1f  array of 0..15       the values
//   0x20..0x3f  object of 0..31      the members as for 0x07
//   0x40..0x7f  string of 0..63 B    the UTF-8 bytes
//   0x80..0xff  integer -64..63      - (value = tag - 0xc0)
//   0x08..0x0f  unused
//
// Every value has exactly one encoding, so equal values give equal bytes on every peer: numbers
// that are whole and within +-2^53 are integers (the short form when it fits), other finite
// numbers are doubles, a number that is not finite is written as null (JSON has no such number),
// lengths and counts take the short form whenever it fits, object keys are sorted by their UTF-8
// bytes. Text that is not valid UTF-16 is written with replacement characters. Containers nest
// at most kMaxDepth deep; a deeper container is written as null.
inline constexpr quint8 kJsonNull = 0x00;
inline constexpr quint8 kJsonFalse = 0x01;
inline constexpr quint8 kJsonTrue = 0x02;
inline constexpr quint8 kJsonFloat64 = 0x03;
inline constexpr quint8 kJsonInteger = 0x04;
inline constexpr quint8 kJsonString = 0x05;
inline constexpr quint8 kJsonArray = 0x06;
inline constexpr quint8 kJsonObject = 0x07;
inline constexpr quint8 kJsonShortArray = 0x10;
inline constexpr quint8 kJsonShortObject = 0x20;
inline constexpr quint8 kJsonShortString = 0x40;
inline constexpr quint8 kJsonSmallInteger = 0x80;
inline constexpr int kJsonShortArrayMax = 15;
inline constexpr int kJsonShortObjectMax = 31;
inline constexpr int kJsonShortStringMax = 63;
inline constexpr int kJsonSmallIntegerMin = -64;
inline constexpr int kJsonSmallIntegerMax = 63;
inline constexpr qint64 kJsonMaxInteger = qint64(1) << 53;

class JsonEncoderV1 {
public:
    static constexpr int kMaxDepth = 64;

    static void write(ByteWriter& out, const QJsonValue& value);
    [[nodiscard]] static QByteArray encode(const QJsonValue& value);
};

} // namespace hl::game::crdt
