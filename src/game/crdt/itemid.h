#pragma once

#include <QtGlobal>

#include <compare>
#include <cstddef>
#include <functional>

namespace hl::game::crdt {

// Names one list item on every replica: the replica that created it and that replica's count
// of items created before it. Each replica's clocks run 0, 1, 2 ... without gaps.
struct ItemId {
    quint32 client = 0;
    quint32 clock = 0;

    friend bool operator==(ItemId, ItemId) = default;
    friend auto operator<=>(ItemId, ItemId) = default;
};

struct ItemIdHash {
    std::size_t operator()(ItemId id) const noexcept
    {
        return std::hash<quint64>{}(quint64(id.client) << 32 | id.clock);
    }
};

// Orders map writes and clears: a Lamport time, then the writing replica. A replica stamps each
// write above every stamp it has seen, so a write made after seeing another one wins over it,
// and concurrent writes are ordered the same way everywhere.
struct Stamp {
    quint64 lamport = 0; // 0: no stamp
    quint32 client = 0;

    [[nodiscard]] bool isNull() const { return lamport == 0; }
    friend bool operator==(const Stamp&, const Stamp&) = default;
    friend auto operator<=>(const Stamp&, const Stamp&) = default;
};

// The largest Lamport time the wire carries (2^53 - 1, exact in every JSON number type).
inline constexpr quint64 kMaxLamport = (quint64(1) << 53) - 1;

} // namespace hl::game::crdt
