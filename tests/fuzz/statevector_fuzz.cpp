// Reads arbitrary bytes as a state vector received from a peer and answers it. Nothing may crash;
// a refused vector leaves nothing behind; an accepted one encodes back to the same bytes (one
// encoding per vector); the answer to it comes in parts below the bound, each a valid update, and
// the answer to a vector that holds nothing is the whole state.
#include "game/crdt/document.h"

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

// A replica with items of three replicas (some held back), map writes, a deletion and a clear.
void fill(Document& doc)
{
    Document other(0x0b);
    for (int i = 0; i < 3; ++i)
        other.list("events").push(QJsonObject{{"k", "roll"}, {"result", i}});
    other.map("players").set("p1", QJsonObject{{"name", "Ann"}});
    other.map("boards").set("p1", 1);
    other.map("boards").remove("p1");
    other.map("cardCounters").set("c", 2);
    other.map("cardCounters").clear();
    (void)doc.apply(other.encodeState(), "remote");
    Document third(0x0c);
    std::vector<QByteArray> updates;
    auto off = third.updated.on([&updates](const UpdateEvent& event) { updates.push_back(event.update()); });
    for (int i = 0; i < 4; ++i)
        third.list("events").push(i);
    off();
    (void)doc.apply(updates[2], "remote"); // held: waits for clock 1
    (void)doc.apply(updates[3], "remote");
    doc.list("events").push("x");
    doc.map("players").set("p0", true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    StateVector theirs;
    if (StateVector::decode(bytes, theirs) != UpdateError::None) {
        check(theirs.clients.empty());
        return 0;
    }
    check(theirs.encode() == bytes);

    Document doc(0x0a);
    fill(doc);
    const StateVector mine = doc.stateVector();
    (void)mine.includes(theirs);
    (void)theirs.includes(mine);

    constexpr qsizetype kBound = 128;
    const std::vector<QByteArray> parts = doc.encodeDiff(theirs, kBound);
    Document receiver(0x0d);
    for (const QByteArray& part : parts) {
        check(part.size() <= kBound);
        check(receiver.apply(part, "remote").ok());
    }
    if (theirs.clients.empty())
        check(receiver.encodeState() == doc.encodeState());
    return 0;
}
