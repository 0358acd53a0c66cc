#pragma once

#include "game/crdt/itemid.h"
#include "game/crdt/updateerror.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace hl::game::crdt {

// What a replica holds, in a few bytes: for each replica whose work it has, how many of that
// replica's items it integrated, which later ones it holds back for a missing predecessor, and
// the newest of that replica's map writes it keeps with a digest of all of them. Another replica
// answers it with what is missing (Document::encodeDiff).
//
// Items are told exactly. Map writes are told by their newest stamp: over the mesh's ordered
// channels a replica that keeps a write of another has every earlier write of it too, or
// something newer on the same key, so the writes above that stamp are all it can lack. The digest
// catches what order alone cannot promise (parts of a diff lost midway, updates that overtook
// each other): equal stamps with different digests ask for all of that replica's writes.
//
// Format, version 1:
//
//   vector  := version:byte (1)  count  client x count
//   client  := id (4-byte little-endian word; ids strictly increasing)  items  lamport  [digest]
//              held
//   items   := the replica's items 0 .. items - 1 are integrated
//   lamport := the largest Lamport time among the replica's map writes and clears still kept
//              (0: none)
//   digest  := 4-byte little-endian word, only when lamport is not 0: the exclusive or of one
//              hash per kept write of the replica (Document::stateVector)
//   held    := count, then count ranges of the replica's items held back, in clock order:
//   range   := gap  length (at least 1); the range starts `gap` clocks after the end of the one
//              before it (the first: after `items`); only the first gap may be 0
//
// Every number but the id is unsigned LEB128; no clock reaches 2^32. A replica with nothing to
// tell is left out, so replicas that hold the same content encode the same bytes.
class StateVector {
public:
    static constexpr quint8 kVersion = 1;
    // One past the largest clock.
    static constexpr quint64 kClockLimit = quint64(1) << 32;

    struct Range {
        quint64 first = 0;
        quint64 length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    struct Client {
        quint32 id = 0;
        quint64 items = 0;
        quint64 lamport = 0;
        quint32 digest = 0; // 0 when lamport is 0
        std::vector<Range> held; // in clock order, apart from each other and from the items
        friend bool operator==(const Client&, const Client&) = default;
    };

    // By id, strictly increasing.
    std::vector<Client> clients;

    [[nodiscard]] const Client* find(quint32 id) const;
    // Whether the item is integrated or held back here.
    [[nodiscard]] bool holds(ItemId id) const;
    // Whether this vector holds everything `other` holds, as far as vectors tell: also false when
    // both keep writes of a replica up to the same stamp but not the same ones.
    [[nodiscard]] bool includes(const StateVector& other) const;

    [[nodiscard]] QByteArray encode() const;
    // Checks the whole vector; sizes are compared with the bytes that remain before anything is
    // reserved. On failure `out` is empty.
    [[nodiscard]] static UpdateError decode(QByteArrayView bytes, StateVector& out);

    friend bool operator==(const StateVector&, const StateVector&) = default;
};

} // namespace hl::game::crdt
