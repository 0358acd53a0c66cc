#pragma once

#include "game/crdt/bytewriter.h"
#include "game/crdt/itemid.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace hl::game::crdt {

// Update format, version 1: the bytes peers exchange, both for the changes of one transaction
// and for a whole document.
//
// An update names the replicas it mentions once, in a table, and then refers to them by index:
//
//   update   := version:byte (1)  clients  runs  maps
//   clients  := count, then count client ids as 4-byte little-endian words, strictly increasing
//   runs     := count, then count runs
//   run      := client  clock  length (at least 1)  origin  value x length
//               Items (client, clock), (client, clock + 1) ... of one list, each following the
//               one before it; origin is what the first item follows:
//   origin   := 0, then the list's name (string): the item was appended to an empty list
//             | 1: the item (client, clock - 1)
//             | 2 + i, then clock: the item (clients[i], clock)
//   maps     := count, then count maps, names strictly increasing in byte order
//   map      := name (string)  cleared  entries
//   cleared  := 0: never cleared | lamport, then client: every write stamped at or below this
//               stamp is void
//   entries  := count, then count entries, keys strictly increasing in byte order
//   entry    := key (string)  client  lamport x 2 + deleted  value (absent when deleted)
//
// "count", "client", "clock", "length", "lamport" are unsigned LEB128 numbers (client is an index
// into the table), a string is a byte length and UTF-8 bytes, a value is binary JSON version 1
// (jsonencoderv1.h). Lamport times run from 1 to 2^53 - 1.
//
// A document's whole state lists its lists by name and, in each, every item in list order as
// maximal runs; then items still waiting for a predecessor, by id; then every map that holds
// anything, with its live values and the deletions that must still beat older writes. Values
// that were overwritten, and everything a clear voided, are gone from it. Replicas that hold the
// same items and writes therefore encode the same bytes.
class UpdateEncoderV1 {
public:
    static constexpr quint8 kVersion = 1;
    static constexpr quint64 kOriginNone = 0;
    static constexpr quint64 kOriginPrevious = 1;
    static constexpr quint64 kOriginClient = 2;

    // Starts an update that mentions exactly these replicas (any order, repeats allowed).
    explicit UpdateEncoderV1(std::vector<quint32> clients);

    void writeRunCount(qsizetype count) { m_out.writeVarUint(quint64(count)); }
    // Starts a run; its `length` values follow through writeValue. `list` is the list's UTF-8
    // name, used only when the first item has no origin.
    void writeRun(ItemId first, quint32 length, const ItemId* origin, const QByteArray& list);
    // A stored value, already binary JSON version 1.
    void writeValue(QByteArrayView value) { m_out.writeBytes(value.data(), value.size()); }

    void writeMapCount(qsizetype count) { m_out.writeVarUint(quint64(count)); }
    void writeMap(const QByteArray& name, Stamp cleared, qsizetype entryCount);
    void writeEntry(const QByteArray& key, Stamp stamp, bool deleted, QByteArrayView value);

    [[nodiscard]] QByteArray finish() { return m_out.take(); }

private:
    [[nodiscard]] quint64 clientIndex(quint32 client) const;

    std::vector<quint32> m_clients;
    ByteWriter m_out;
};

} // namespace hl::game::crdt
