// The order-keeping JSON reader: what it reads agrees with Qt's parser, members come in the order
// of the text, and what is not JSON fails with the reason; and the Moxfield answer read with it.
#include "cards/cardtexts.h"
#include "cards/deckserviceclient.h"
#include "cards/jsonstreamreader.h"
#include "core/json.h"

#include <gtest/gtest.h>

using hl::cards::DeckServiceClient;
using hl::cards::JsonStreamReader;
using hl::cards::ServiceDeck;

namespace {

// The object must already have been entered. No value is read here, so each nextMember call has to
// pass over the value of the member before it. The loop stops both at the closing brace and at a
// failure, so a caller who needs to tell them apart asks failed() afterwards.
QStringList memberKeys(JsonStreamReader& json)
{
    QStringList keys;
    QString key;
    while (json.nextMember(key))
        keys.append(key);
    return keys;
}

// Packs name, commander mark and count into one string per entry, such as "Tymna the Weaver*1" or
// "Island2", so that a single list comparison also checks the order.
QStringList names(const ServiceDeck& deck)
{
    QStringList result;
    for (const auto& entry : deck.deck.entries)
        result.append(entry.name + (entry.commander ? QStringLiteral("*") : QString()) + QString::number(entry.count));
    return result;
}

// Holds the deck when the answer was readable, else the reason as text.
std::variant<ServiceDeck, QString> moxfield(const char* text)
{
    return DeckServiceClient::readMoxfield(QByteArrayView(text));
}

} // namespace

TEST(JsonStreamReader, ReadsWhatQtReads)
{
    // The raw literals leave the escapes for the reader to decode, including a surrogate pair that
    // must become one character, while the last text carries plain UTF-8 bytes. 1e-400 is too
    // small for a double and still reads, unlike 1e999 in the next test. The repeated key must
    // resolve as it does in Qt's parser.
    const char* texts[] = {
        R"({"b":1,"a":[true,false,null,"x\u00e9\ud83d\ude00",-1.5e3,0,0.25,1E+2]})",
        R"("\"\\\/\b\f\n\r\t")",
        " [ ] ",
        "{}",
        " 7 ",
        "-0",
        "1e-400",
        R"({"a":1,"a":2})",
        "\"caf\xc3\xa9\"",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        JsonStreamReader json{QByteArrayView(text)};
        const std::optional<QJsonValue> read = json.readValue();
        // An assertion, because the value is dereferenced below.
        ASSERT_TRUE(read.has_value()) << json.error().toStdString();
        EXPECT_TRUE(json.atEnd());
        EXPECT_EQ(*read, *hl::parseJsonText(QByteArray(text)));
    }
}

TEST(JsonStreamReader, FailsOnWhatIsNotJson)
{
    // An empty error marks a text whose first value may read well and where only the rest is
    // wrong: "01" gives 0 and leaves "1" behind. Byte positions count from 0, so in {"a":1,} the
    // closing brace, found where a key should be, is byte 7.
    const struct {
        QByteArray text;
        const char* error;
    } cases[] = {
        {R"({"a":1,})", "a string expected at byte 7"},
        {"[1 2]", "a comma expected at byte 3"},
        {"01", ""}, // read as 0, then text follows
        {"1.", "a bad number"},
        {"-", "a bad number"},
        {"\"a\x01\"", "a control character in a string"},
        {R"("\ud800")", "a lone surrogate"},
        {R"("\udc00")", "a lone surrogate"},
        {R"("\u12G4")", "a bad \\u escape"},
        {R"("\x")", "a bad escape"},
        {"\"abc", "an unterminated string"},
        {"tru", "an unknown word"},
        {"nul", "an unknown word"},
        {R"({"a" 1})", "a colon expected"},
        {"1e999", "a number out of range"},
        {"<html>", "a value expected at byte 0"},
        {"", "a value expected"},
        {QByteArray(JsonStreamReader::kMaxDepth + 1, '[') + QByteArray(JsonStreamReader::kMaxDepth + 1, ']'), "nested too deeply"},
        {"{} x", ""},
    };
    for (const auto& c : cases) {
        // Cut to 40 bytes so that the deeply nested case does not flood the trace.
        SCOPED_TRACE(c.text.left(40).toStdString());
        JsonStreamReader json{c.text};
        const bool read = json.readValue().has_value();
        // A successful read alone does not make a text valid JSON; a caller must also ask atEnd().
        EXPECT_FALSE(read && json.atEnd());
        if (*c.error) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(json.error().contains(QLatin1String(c.error))) << json.error().toStdString();
        }
    }
    // As deep as the limit is fine.
    const QByteArray deep = QByteArray(JsonStreamReader::kMaxDepth, '[') + QByteArray(JsonStreamReader::kMaxDepth, ']');
    JsonStreamReader json{deep};
    EXPECT_TRUE(json.readValue().has_value());
}

TEST(JsonStreamReader, MembersComeInTheOrderOfTheText)
{
    JsonStreamReader json(QByteArrayView(R"( {"z": 1, "a": {"y": [1, {"q": 2}], "b": 2}, "m": "x"} )"));
    // Peeking consumes nothing, so the object can still be entered on the next line.
    ASSERT_EQ(json.peek(), JsonStreamReader::Type::Object);
    ASSERT_TRUE(json.enterObject());
    QString key;
    ASSERT_TRUE(json.nextMember(key));
    EXPECT_EQ(key, "z");
    ASSERT_TRUE(json.nextMember(key)); // the unread 1 is passed over
    EXPECT_EQ(key, "a");
    ASSERT_TRUE(json.enterObject());
    // Sorted keys would give b before y. The value of y holds an object of its own, whose key q
    // must not show up when that value is skipped.
    EXPECT_EQ(memberKeys(json), (QStringList{"y", "b"})); // leaves the inner object
    ASSERT_TRUE(json.nextMember(key));
    EXPECT_EQ(key, "m");
    EXPECT_EQ(json.readValue(), QJsonValue("x"));
    // Reaching the closing brace also returns false, but without setting failed(); the space after
    // the brace does not keep atEnd() from being true.
    EXPECT_FALSE(json.nextMember(key));
    EXPECT_TRUE(json.atEnd());
    EXPECT_FALSE(json.failed());

    JsonStreamReader array(QByteArrayView("[3, [4], 5]"));
    ASSERT_TRUE(array.enterArray());
    int elements = 0;
    // The inner array counts as one element and is skipped whole, which gives 3.
    while (array.nextElement())
        ++elements;
    EXPECT_EQ(elements, 3);
    EXPECT_TRUE(array.atEnd());

    // The comma is missing only after the value of a, so a is still handed out; the next call
    // finds the fault, returns false and sets failed().
    JsonStreamReader broken(QByteArrayView(R"({"a": 1 "b": 2})"));
    ASSERT_TRUE(broken.enterObject());
    EXPECT_EQ(memberKeys(broken), QStringList{"a"});
    EXPECT_TRUE(broken.failed());
    EXPECT_FALSE(broken.atEnd());
}

TEST(MoxfieldAnswer, CardsInTheOrderOfTheAnswer)
{
    // Card keys out of sorted order, boards out of reading order, a sideboard that is not read.
    const auto read = moxfield(R"({
      "boards": {
        "mainboard": {"cards": {"zz": {"quantity": 1, "card": {"name": "Zodiac Rooster"}},
                                "aa": {"quantity": 2, "card": {"name": "Island"}},
                                "mm": {"quantity": 0, "card": {"name": "Not Played"}},
                                "bb": {"quantity": 1.9, "card": {"name": "Sol Ring"}}}},
        "sideboard": {"cards": {"cc": {"quantity": 1, "card": {"name": "Lightning Bolt"}}}},
        "commanders": {"cards": {"yy": {"quantity": 1, "card": {"name": "Tymna the Weaver"}},
                                 "xx": {"quantity": 1, "card": {"name": "Thrasios, Triton Hero"}}}}
      },
      "name": "Order"
    })");
    // The streamed std::get runs only when the assertion fails, when the variant does hold the
    // text; evaluated on a deck it would throw.
    ASSERT_TRUE(std::holds_alternative<ServiceDeck>(read)) << std::get<QString>(read).toStdString();
    const ServiceDeck& deck = std::get<ServiceDeck>(read);
    EXPECT_EQ(deck.name, "Order");
    // Commanders lead although their board comes last in the text, while within a board the cards
    // keep the order of the text: zz before aa, yy before xx. A quantity of 0 drops the card and
    // 1.9 is cut to 1.
    EXPECT_EQ(names(deck), (QStringList{"Tymna the Weaver*1", "Thrasios, Triton Hero*1", "Zodiac Rooster1", "Island2", "Sol Ring1"}));
    EXPECT_EQ(deck.deck.commanders, (QStringList{"Tymna the Weaver", "Thrasios, Triton Hero"}));
}

TEST(MoxfieldAnswer, ShapesAndFailures)
{
    const QString notADeck = hl::cards::texts::notADeck();
    // A repeated key replaces the whole earlier value and merges nothing: a second, empty
    // mainboard leaves no cards, and a second boards that is a number makes the answer no deck at
    // all. The unreadable card stands first in its own board but is reported with 1, so the
    // position counts from 0 across the boards.
    const struct {
        const char* name;
        const char* text;
        QString reason; // empty: a deck
        QStringList cards;
    } cases[] = {
        {"later boards win", R"({"boards":{"mainboard":{"cards":{"a":{"quantity":1,"card":{"name":"A"}}}}},
                                "boards":{"mainboard":{"cards":{"b":{"quantity":1,"card":{"name":"B"}}}}}})", {}, {"B1"}},
        {"later board wins", R"({"boards":{"mainboard":{"cards":{"a":{"quantity":1,"card":{"name":"A"}}}},"mainboard":{}}})", {}, {}},
        {"a board that is no object", R"({"boards":{"mainboard":[1,2]}})", {}, {}},
        {"boards that are no object", R"({"boards":[]})", notADeck, {}},
        {"no boards", R"({"name":"X"})", notADeck, {}},
        {"later boards that are no object", R"({"boards":{},"boards":5})", notADeck, {}},
        {"an array", "[]", notADeck, {}},
        {"a number", "5", notADeck, {}},
        {"unreadable second card", R"({"boards":{"commanders":{"cards":{"a":{"quantity":1,"card":{"name":"A"}}}},
                                       "mainboard":{"cards":{"b":{"quantity":"1","card":{"name":"B"}}}}}})",
         hl::cards::texts::unreadableCard(1), {}},
        {"no JSON", "<html>", "a value expected at byte 0", {}},
        {"text after it", R"({"boards":{}} {})", "text after the answer", {}},
        {"cut short", R"({"boards":{"mainboard":{"cards":{"a":{"quantity":1,)", "a string expected", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = moxfield(c.text);
        if (c.reason.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<ServiceDeck>(read)) << std::get<QString>(read).toStdString();
            EXPECT_EQ(names(std::get<ServiceDeck>(read)), c.cards);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(read));
            // Only the start is compared, since a reason may go on, for instance with the byte
            // position.
            EXPECT_TRUE(std::get<QString>(read).startsWith(c.reason)) << std::get<QString>(read).toStdString();
        }
    }
}
