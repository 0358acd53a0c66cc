// Applies arbitrary bytes as a received document update, and reads them as one binary JSON
// value. Nothing may crash; a refused update must leave the document exactly as it was; an
// accepted one must survive a round trip through the whole state; an accepted value must encode
// back to the same bytes (one encoding per value).
#include "game/crdt/document.h"
#include "game/crdt/jsondecoderv1.h"
#include "game/crdt/jsonencoderv1.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace hl::game::crdt;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads everything the game reads, so values are built from what was accepted.
void readAll(Document& doc)
{
    for (const char* name : {"events", "e"})
        (void)doc.list(name).toJson();
    for (const char* name : {"players", "cardCounters", "virtualCards", "boards", "m", "n"})
        (void)doc.map(name).toJson();
}

// A replica that already holds items of two replicas and map writes.
void fill(Document& doc)
{
    Document other(0x0b);
    other.list("events").push(QJsonObject{{"k", "life"}, {"d", -1}});
    other.map("players").set("p1", QJsonObject{{"name", "Ann"}});
    other.map("boards").set("p1", 1);
    other.map("boards").remove("p1");
    (void)doc.apply(other.encodeState(), "remote");
    doc.list("events").push("x");
    doc.map("cardCounters").set("c", 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    for (bool filled : {false, true}) {
        Document doc(0x0a);
        if (filled)
            fill(doc);
        const QByteArray before = doc.encodeState();
        const ApplyResult result = doc.apply(bytes, "remote");
        if (!result.ok()) {
            check(doc.encodeState() == before);
            continue;
        }
        readAll(doc);
        const QByteArray state = doc.encodeState();
        // Applying the same bytes again changes nothing.
        check(doc.apply(bytes, "remote").ok());
        check(doc.encodeState() == state);
        // The whole state rebuilds the same document.
        Document copy(0x0c);
        check(copy.apply(state, "remote").ok());
        check(copy.encodeState() == state);
        check(copy.list("events").toJson() == doc.list("events").toJson());
        check(copy.map("players").toJson() == doc.map("players").toJson());
        // Local writes on top of any accepted state still make acceptable updates.
        doc.list("events").push(1);
        doc.map("players").set("p", true);
        check(copy.apply(doc.encodeState(), "remote").ok());
    }

    if (const auto value = JsonDecoderV1::decodeChecked(bytes))
        check(JsonEncoderV1::encode(*value) == bytes);
    return 0;
}
