// Binary JSON version 1: the tag table is pinned byte for byte, and the reader refuses every
// form the writer never produces.
#include "game/crdt/bytereader.h"
#include "game/crdt/jsondecoderv1.h"
#include "game/crdt/jsonencoderv1.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hl::game::crdt;

namespace {

// Items run from 0 to n - 1, so up to 64 of them take one byte each. That is why the row for
// range(16) lists c0 to cf after its tag and count.
QJsonArray range(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(i);
    return out;
}

struct Pinned {
    const char* name;
    QJsonValue value;
    // Lowercase, to match what toHex() writes. Null means that only the first byte is checked,
    // against kJsonObject.
    const char* hex;
};

} // namespace

// Fixed bytes catch a change made to writer and reader alike, which a round trip alone would let
// through.
TEST(JsonEncoderV1, PinsTheTagTable)
{
    // The keys are 32 distinct ASCII characters starting at 'A', so none replaces another. 32 is
    // the first count past the short form: 0x20 + 32 would be 0x40, the tag of the empty string.
    QJsonObject members;
    for (int i = 0; i < 32; ++i)
        members.insert(QString(QChar(u'A' + i)), i);
    // The first length past the short form: 0x40 + 64 would be 0x80, which already means the
    // integer -64.
    const QString text64(64, u'x');
    // Rows sit on both sides of each limit. Small integers are one byte, 0xc0 plus the value: 63
    // gives ff and -64 gives 80. Beyond that comes tag 04 with a zigzag varint: 64 becomes 128,
    // written 80 01, and -65 becomes 129, written 81 01. Short strings, arrays and objects add
    // their length or count to 0x40, 0x10 and 0x20, so "life" starts with 44.
    const std::vector<Pinned> cases = {
        {"null", QJsonValue(QJsonValue::Null), "00"},
        {"undefined as null", QJsonValue(QJsonValue::Undefined), "00"},
        {"false", false, "01"},
        {"true", true, "02"},
        {"zero", 0, "c0"},
        {"small positive", 63, "ff"},
        {"small negative", -64, "80"},
        {"-1", -1, "bf"},
        {"64 leaves the small range", 64, "048001"},
        {"-65 leaves the small range", -65, "048101"},
        {"integral double", 7.0, "c7"},
        {"time in ms", 1700000000000.0, "0480a0abfef962"},
        {"2^53 is still an integer", 9007199254740992.0, "048080808080808020"},
        {"past 2^53 is a double", 18014398509481984.0, "030000000000005043"},
        {"fraction", 0.5, "03000000000000e03f"},
        {"negative zero is zero", -0.0, "c0"},
        {"nan is null", std::numeric_limits<double>::quiet_NaN(), "00"},
        {"infinity is null", std::numeric_limits<double>::infinity(), "00"},
        {"empty string", QString(""), "40"},
        {"short string", QString("life"), "446c696665"},
        {"utf-8 string", QString::fromUtf8("\xe2\x88\x92"), "43e28892"},
        {"64 bytes take the long form", text64, "0540" + QByteArray(64, 'x').toHex()},
        {"empty array", QJsonArray{}, "10"},
        {"short array", QJsonArray{1, "a", false}, "13c1416101"},
        {"16 items take the long form", range(16), "0610c0c1c2c3c4c5c6c7c8c9cacbcccdcecf"},
        {"empty object", QJsonObject{}, "20"},
        {"object keys sorted by bytes", QJsonObject{{"b", 1}, {"a", QJsonValue::Null}}, "220161000162c1"},
        {"32 members take the long form", members, nullptr},
        {"nested", QJsonObject{{"k", "tap"}, {"q", QJsonArray{QJsonObject{{"x", 0.25}}}}},
         "22016b4374617001711121017803000000000000d03f"},
    };
    for (const Pinned& c : cases) {
        const QByteArray bytes = JsonEncoderV1::encode(c.value);
        if (c.hex)
            EXPECT_EQ(bytes.toHex().toStdString(), std::string(c.hex)) << c.name;
        else
            EXPECT_EQ(quint8(bytes.at(0)), kJsonObject) << c.name;
        const auto back = JsonDecoderV1::decodeChecked(bytes);
        // Stops the test here, because the next line dereferences the result.
        ASSERT_TRUE(back.has_value()) << c.name;
        // Bytes are compared, not values: undefined, nan and infinity come back as null, so the
        // decoded value can differ from c.value while its encoding may not.
        EXPECT_EQ(JsonEncoderV1::encode(*back), bytes) << c.name << ": decoding and encoding again changes bytes";
    }
}

TEST(JsonEncoderV1, RoundTripsValuesExactly)
{
    // Holds only values the writer keeps as they are, with no nan, infinity or undefined, so the
    // decoded value itself can be compared below.
    const QJsonObject board{
        {"at", 1700000001234.0},
        {"mana", QJsonObject{{"W", 1}, {"U", 0}, {"total", 3}}},
        {"cards", QJsonArray{QJsonObject{{"name", "Sol Ring"}, {"scryfall", QJsonValue::Null}, {"tapped", true},
                                         {"quad", QJsonArray{QJsonArray{0.004, 0.996}, QJsonArray{-0.5, 1e-9}}}}}},
        {"ünïcode ключ", QString::fromUtf8("\xf0\x9f\x83\x8f")},
        {"big", -123456789012345.0},
    };
    const QByteArray bytes = JsonEncoderV1::encode(board);
    const auto back = JsonDecoderV1::decodeChecked(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, QJsonValue(board));
}

TEST(JsonEncoderV1, WritesTooDeepContainersAsNull)
{
    QJsonValue deep = 1;
    // Builds from the inside out: the 1 ends up within kMaxDepth + 5 arrays.
    for (int i = 0; i < JsonEncoderV1::kMaxDepth + 5; ++i)
        deep = QJsonArray{deep};
    const QByteArray bytes = JsonEncoderV1::encode(deep);
    // 0x11 is an array of one item. The first kMaxDepth arrays are written, and the next one
    // becomes the single null byte, which drops the four arrays and the 1 inside it.
    EXPECT_EQ(bytes, QByteArray(JsonEncoderV1::kMaxDepth, char(0x11)) + char(0x00));
    EXPECT_TRUE(JsonDecoderV1::decodeChecked(bytes).has_value());
}

TEST(JsonDecoderV1, RefusesEveryFormTheWriterNeverProduces)
{
    struct Bad {
        const char* name;
        QByteArray bytes;
        // What the reader must report, so that a row can't pass by being refused for another
        // reason.
        UpdateError error;
    };
    // Most rows spell a value that has another, required form. 0402 is zigzag 2, the integer 1,
    // which must be c1; the whole double is 1.0, also c1. The integer past 2^53 decodes to 2^53 +
    // 1, one above the largest pinned integer. An oversized count is BadSize, while an oversized
    // string length is Truncated.
    const std::vector<Bad> cases = {
        {"empty", "", UpdateError::Truncated},
        {"unused tag", QByteArray::fromHex("08"), UpdateError::BadValue},
        {"unused tag 0f", QByteArray::fromHex("0f"), UpdateError::BadValue},
        {"small integer in long form", QByteArray::fromHex("0402"), UpdateError::BadValue},
        {"integer past 2^53", QByteArray::fromHex("048280808080808020"), UpdateError::BadValue},
        {"overlong varint", QByteArray::fromHex("04808000"), UpdateError::BadNumber},
        {"varint past 64 bits", QByteArray::fromHex("04ffffffffffffffffff7f"), UpdateError::BadNumber},
        {"whole double", QByteArray::fromHex("03000000000000f03f"), UpdateError::BadValue},
        {"negative zero double", QByteArray::fromHex("030000000000000080"), UpdateError::BadValue},
        {"infinite double", QByteArray::fromHex("03000000000000f07f"), UpdateError::BadValue},
        {"nan double", QByteArray::fromHex("03000000000000f87f"), UpdateError::BadValue},
        {"short string in long form", QByteArray::fromHex("050161"), UpdateError::BadValue},
        {"invalid utf-8", QByteArray::fromHex("41ff"), UpdateError::BadValue},
        {"overlong utf-8", QByteArray::fromHex("42c080"), UpdateError::BadValue},
        {"utf-8 surrogate", QByteArray::fromHex("43eda080"), UpdateError::BadValue},
        {"past U+10FFFF", QByteArray::fromHex("44f4908080"), UpdateError::BadValue},
        {"cut utf-8 sequence", QByteArray::fromHex("42e288"), UpdateError::BadValue},
        {"short array in long form", QByteArray::fromHex("0601c0"), UpdateError::BadValue},
        {"short object in long form", QByteArray::fromHex("070101" "61c0"), UpdateError::BadValue},
        {"unsorted keys", QByteArray::fromHex("22016200016100"), UpdateError::BadValue},
        {"repeated key", QByteArray::fromHex("22016100016100"), UpdateError::BadValue},
        {"invalid key", QByteArray::fromHex("2101ff00"), UpdateError::BadValue},
        {"array cut short", QByteArray::fromHex("12c1"), UpdateError::Truncated},
        {"string cut short", QByteArray::fromHex("4461"), UpdateError::Truncated},
        {"double cut short", QByteArray::fromHex("03000000"), UpdateError::Truncated},
        {"count larger than the bytes", QByteArray::fromHex("06ffffffff0f"), UpdateError::BadSize},
        {"member count larger than the bytes", QByteArray::fromHex("07ffffffff0fc0"), UpdateError::BadSize},
        {"length larger than the bytes", QByteArray::fromHex("05ffffffff0f"), UpdateError::Truncated},
        {"too deep", QByteArray(JsonEncoderV1::kMaxDepth + 1, char(0x11)) + char(0x00), UpdateError::TooDeep},
    };
    for (const Bad& c : cases) {
        // A new reader for each row, so an error left by one can't be taken for the next one's.
        ByteReader in(c.bytes);
        // decodeChecked gives only an empty result, so the cause is read from the reader after
        // skip. Both must refuse the same bytes.
        EXPECT_FALSE(JsonDecoderV1::skip(in)) << c.name;
        EXPECT_EQ(in.error(), c.error) << c.name;
        EXPECT_FALSE(JsonDecoderV1::decodeChecked(c.bytes).has_value()) << c.name;
    }
    // Each c0 is a complete zero, so only the rule that one value must fill the whole input
    // refuses this.
    EXPECT_FALSE(JsonDecoderV1::decodeChecked(QByteArray::fromHex("c0c0")).has_value()) << "trailing bytes";
    // The deepest nesting accepted, one array fewer than the "too deep" row. The null inside
    // doesn't count as a level.
    EXPECT_TRUE(JsonDecoderV1::decodeChecked(QByteArray(JsonEncoderV1::kMaxDepth, char(0x11)) + char(0x00)));
}
