// Update format version 1: the layout is pinned byte for byte, and every malformed or truncated
// update is refused whole, leaving the document as it was.
#include "game/crdt/document.h"
#include "game/crdt/updatedecoderv1.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace hl::game::crdt;

namespace {

// Every byte string here goes through this, so spaces only group fields for the reader.
// QByteArray::fromHex skips characters that are not hex digits instead of failing, so a typo in a
// table shortens the bytes without any error at this point.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A document with items of two replicas, map values, a deletion and a clear.
Document& fill(Document& doc, Document& other)
{
    // Fills `doc` with its own writes and then all of `other`, and returns `doc`; `other` never
    // receives anything back. Each side starts the list "events" without knowing the other's item,
    // so the merged state holds runs of two clients.
    doc.list("events").push(QJsonObject{{"k", "life"}, {"d", -3}});
    other.list("events").push(QJsonObject{{"k", "play"}, {"name", "Sol Ring"}});
    doc.map("players").set("p1", QJsonObject{{"name", "Ann"}, {"joinedAt", 1700000000000.0}});
    other.map("players").set("p2", QJsonObject{{"name", "Bob"}});
    // Setting and then removing leaves a deletion entry for the key, while the set and clear of
    // "cardCounters" below leave a clear stamp and no entry. Both forms have to be in the encoded
    // state for the tests that use it.
    other.map("boards").set("p2", QJsonObject{{"at", 5}});
    other.map("boards").remove("p2");
    other.map("cardCounters").set("c1", 1);
    other.map("cardCounters").clear();
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile in a
    // function that returns a reference.
    EXPECT_TRUE(doc.apply(other.encodeState(), "remote").ok());
    return doc;
}

} // namespace

TEST(UpdateEncoderV1, PinsTheLayoutOfAWholeState)
{
    // Four different bytes in the id make its byte order visible: 0x11223344 is written as 44 33
    // 22 11.
    Document doc(0x11223344);
    doc.transact([&] {
        // The push takes no Lamport time, so the map write after it is still the replica's first.
        // Its stamp is twice the Lamport time, plus 1 for a deletion: 2 x 1 + 0 gives the 02 after
        // "p1".
        doc.list("events").push(QJsonObject{{"k", "life"}});
        doc.map("players").set("p1", QJsonObject{{"name", "A"}});
    });
    const QByteArray expected = hex(
        "01"                       // version
        "01 44332211"              // one client
        "01"                       // one run
        "00 00 01"                 //   client 0, clock 0, one item
        "00 06 6576656e7473"       //   no origin: starts the list "events"
        "21 01 6b 44 6c696665"     //   {"k": "life"}
        "01"                       // one map
        "07 706c6179657273"        //   "players"
        "00"                       //   never cleared
        "01"                       //   one entry
        "02 7031 00 02"            //   "p1", client 0, lamport 1
        "21 04 6e616d65 41 41");   //   {"name": "A"}
    EXPECT_EQ(doc.encodeState().toHex(' '), expected.toHex(' '));
}

TEST(UpdateEncoderV1, PinsOriginsRunsDeletionsAndClears)
{
    Document a(0x0a);
    Document b(0x0b);
    // Two separate transactions, yet one run in the expected bytes: "y" directly follows "x" from
    // the same client, so only the first item's origin is written.
    a.list("events").push("x");
    a.list("events").push("y");
    // Must come before b's push: "z" then gets a's clock 1 as its origin. Without it, "z" would
    // start the list itself and the second run would look different.
    ASSERT_TRUE(b.apply(a.encodeState(), "remote").ok());
    b.list("events").push("z");
    // These four calls take Lamport times 1 to 4 in order, across both maps. The overwritten set
    // of "k" at 1 and the cleared set of "a" at 3 leave no trace; only the deletion at 2 and the
    // clear at 4 are encoded.
    b.map("m").set("k", 1);
    b.map("m").remove("k");
    b.map("n").set("a", 1);
    b.map("n").clear();
    const QByteArray expected = hex(
        "01"
        "02 0a000000 0b000000"     // clients, increasing
        "02"                       // two runs
        "00 00 02 00 06 6576656e7473 4178 4179" // a's two items: one run from the list's start
        "01 00 01 02 01 417a"      // b's item follows (clients[0], clock 1)
        "02"                       // two maps, by name
        "01 6d 00 01 01 6b 01 05"  // "m": "k" deleted by client 1 at lamport 2 (2 x 2 + 1)
        "01 6e 04 01 00");         // "n": cleared by client 1 at lamport 4, no entries left
    EXPECT_EQ(b.encodeState().toHex(' '), expected.toHex(' '));
}

TEST(UpdateEncoderV1, EmptyDocumentIsFourBytes)
{
    Document doc(1);
    (void)doc.list("events");
    (void)doc.map("players");
    // Asking for a list or map by name does not put it in the state, and a client that has written
    // nothing is not in the client table. What remains is the version and three zero counts:
    // clients, runs and maps.
    EXPECT_EQ(doc.encodeState(), hex("01 00 00 00"));
}

TEST(UpdateDecoderV1, RefusesMalformedUpdatesWholeAndChangesNothing)
{
    // `error` is the exact code expected, so a case also pins which check refuses the bytes first.
    struct Bad {
        const char* name;
        QByteArray bytes;
        UpdateError error;
    };
    // Counts are checked against the bytes left before anything is read, hence BadSize and not
    // Truncated for the client id cut short. The limits are tried at the first value outside: an
    // entry's stamp of 2^54 halves to Lamport 2^53, while a clear's Lamport time is not doubled
    // and is written as 2^53 directly.
    const std::vector<Bad> cases = {
        {"empty", {}, UpdateError::Truncated},
        {"unknown version", hex("02 00 00 00"), UpdateError::UnsupportedVersion},
        {"trailing bytes", hex("01 00 00 00 00"), UpdateError::TrailingBytes},
        {"clients out of order", hex("01 02 0b000000 0a000000 00 00"), UpdateError::Unordered},
        {"client named twice", hex("01 02 0a000000 0a000000 00 00"), UpdateError::Unordered},
        {"client count past the bytes", hex("01 ffffffff0f"), UpdateError::BadSize},
        {"client id cut short", hex("01 01 0a00"), UpdateError::BadSize},
        {"run count past the bytes", hex("01 00 ffffffff0f"), UpdateError::BadSize},
        {"client index outside the table", hex("01 01 0a000000 01 05 00 01 01 c0 00"), UpdateError::BadReference},
        {"empty run", hex("01 01 0a000000 01 00 00 00 01 c0 00"), UpdateError::BadSize},
        {"run past the last clock", hex("01 01 0a000000 01 00 ffffffff0f 02 01 c0 c0 00"), UpdateError::BadSize},
        {"previous of clock 0", hex("01 01 0a000000 01 00 00 01 01 c0 00"), UpdateError::BadReference},
        {"origin after its own item", hex("01 01 0a000000 01 00 03 01 02 05 c0 00"), UpdateError::BadReference},
        {"origin on itself", hex("01 01 0a000000 01 00 03 01 02 03 c0 00"), UpdateError::BadReference},
        {"origin client outside the table", hex("01 01 0a000000 01 00 00 01 03 00 c0 00"), UpdateError::BadReference},
        {"origin clock past 32 bits", hex("01 02 0a000000 0b000000 01 00 00 01 03 8080808010 c0 00"), UpdateError::BadNumber},
        {"list name not utf-8", hex("01 01 0a000000 01 00 00 01 00 01 ff c0 00"), UpdateError::BadValue},
        {"value with an unused tag", hex("01 01 0a000000 01 00 00 01 00 01 65 08 00"), UpdateError::BadValue},
        {"value cut short", hex("01 01 0a000000 01 00 00 01 00 01 65 12 c0"), UpdateError::Truncated},
        {"map count past the bytes", hex("01 00 00 ffffffff0f"), UpdateError::BadSize},
        {"maps out of order", hex("01 00 00 02 016e 00 00 016d 00 00"), UpdateError::Unordered},
        {"map named twice", hex("01 00 00 02 016d 00 00 016d 00 00"), UpdateError::Unordered},
        {"entries out of order", hex("01 01 0a000000 00 01 016d 00 02 016b 00 02 c0 016a 00 04 c0"), UpdateError::Unordered},
        {"key written twice", hex("01 01 0a000000 00 01 016d 00 02 016b 00 02 c0 016b 00 04 c0"), UpdateError::Unordered},
        {"key not utf-8", hex("01 01 0a000000 00 01 016d 00 01 01c0 00 02 c0"), UpdateError::BadValue},
        {"entry count past the bytes", hex("01 01 0a000000 00 01 016d 00 ffffffff0f"), UpdateError::BadSize},
        {"lamport zero", hex("01 01 0a000000 00 01 016d 00 01 016b 00 00 c0"), UpdateError::BadNumber},
        {"deletion at lamport zero", hex("01 01 0a000000 00 01 016d 00 01 016b 00 01"), UpdateError::BadNumber},
        {"lamport past 2^53 - 1", hex("01 01 0a000000 00 01 016d 00 01 016b 00 8080808080808020 c0"), UpdateError::BadNumber},
        {"entry client outside the table", hex("01 01 0a000000 00 01 016d 00 01 016b 01 02 c0"), UpdateError::BadReference},
        {"clear client outside the table", hex("01 01 0a000000 00 01 016d 03 02 00"), UpdateError::BadReference},
        {"clear past 2^53 - 1", hex("01 01 0a000000 00 01 016d 8080808080808010 00 00"), UpdateError::BadNumber},
        {"entry value malformed", hex("01 01 0a000000 00 01 016d 00 01 016b 00 02 0402"), UpdateError::BadValue},
    };
    Document source(7);
    Document doc(8);
    // The document must hold something of each kind, or a refused update that had wiped or altered
    // part of it could go unnoticed.
    fill(doc, source);
    const QByteArray before = doc.encodeState();
    int events = 0;
    // Subscribed after the fill, so that the fill's own transactions are not counted.
    const auto off = doc.updated.on([&](const UpdateEvent&) { ++events; });
    for (const Bad& c : cases) {
        DecodedUpdate decoded;
        // Decoding alone and applying to a document have to report the same code, so callers of
        // either can rely on it.
        EXPECT_EQ(UpdateDecoderV1::decode(c.bytes, decoded), c.error) << c.name;
        const ApplyResult result = doc.apply(c.bytes, "remote");
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        // Compared after each case, so a failure names the update that changed the document
        // instead of showing up only at the end.
        EXPECT_EQ(doc.encodeState(), before) << c.name;
    }
    EXPECT_EQ(events, 0);
    // The handler refers to the local `events`, which is destroyed before `doc`, so it is detached
    // first.
    off();
}

TEST(UpdateDecoderV1, RefusesEveryTruncationAndChangesNothing)
{
    Document source(7);
    Document full(8);
    // `fill` returns `full`, so these bytes carry the writes of clients 7 and 8, with the deletion
    // and the clear.
    const QByteArray update = fill(full, source).encodeState();

    Document target(9);
    // The target's own content gives the comparison something to lose; an empty target would only
    // show that nothing was added.
    target.list("events").push("mine");
    target.map("players").set("p9", 1);
    const QByteArray before = target.encodeState();
    int events = 0;
    const auto off = target.updated.on([&](const UpdateEvent&) { ++events; });
    // Runs from the empty prefix to one byte short of the whole. No cut can pass as a shorter
    // valid update, because the counts ahead of each section say how much must follow.
    for (qsizetype n = 0; n < update.size(); ++n) {
        const ApplyResult result = target.apply(update.left(n), "remote");
        EXPECT_FALSE(result.ok()) << "prefix of " << n << " bytes";
        EXPECT_EQ(target.encodeState(), before) << "prefix of " << n << " bytes";
    }
    EXPECT_EQ(events, 0);
    // The uncut update goes into the same target, which shows that the refusals came from the cuts
    // and left the document able to accept it.
    EXPECT_TRUE(target.apply(update, "remote").ok());
    // One applied update raises one event, however many items and map writes it brings.
    EXPECT_EQ(events, 1);
    off();
}
