/*
 * Compares and serialises summaries of what replicas hold. covers walks a client's integrated
 * items and then its held ranges, and both holds and includes rest on it. Clients are looked up
 * through find, a binary search that needs them sorted by id. encode writes the summary as it
 * stands, with each range start turned into a gap, and decode rebuilds it while checking the order
 * and limits that the lookups and the range walk rely on.
 */
#include "game/crdt/statevector.h"

#include "game/crdt/bytereader.h"
#include "game/crdt/bytewriter.h"

#include <algorithm>

namespace hl::game::crdt {

namespace {

// Whether `client` holds the clocks first .. first + length - 1.
bool covers(const StateVector::Client* client, quint64 first, quint64 length)
{
    if (length == 0)
        return true;
    if (!client)
        return false;
    const quint64 end = first + length;
    // Clocks below `items` are held already, so the walk starts at the first one in doubt. With 5
    // items and a held range of clocks 7 to 9, a question about 3 to 5 starts at 5 and fails
    // because the range begins later; one about 7 to 9 moves `from` to 10 and succeeds.
    quint64 from = std::max(first, client->items);
    if (from >= end)
        return true;
    for (const StateVector::Range& range : client->held) {
        if (range.first + range.length <= from)
            continue;
        // Ranges are in clock order, so no later one can fill this hole.
        if (range.first > from)
            return false;
        from = range.first + range.length;
        if (from >= end)
            return true;
    }
    return false;
}

} // namespace

const StateVector::Client* StateVector::find(quint32 id) const
{
    const auto it = std::lower_bound(clients.begin(), clients.end(), id,
                                     [](const Client& c, quint32 wanted) { return c.id < wanted; });
    return it != clients.end() && it->id == id ? &*it : nullptr;
}

bool StateVector::holds(ItemId id) const
{
    return covers(find(id.client), id.clock, 1);
}

bool StateVector::includes(const StateVector& other) const
{
    for (const Client& theirs : other.clients) {
        const Client* mine = find(theirs.id);
        // A client unknown here counts as Lamport time 0. The digest comparison needs equal times
        // other than 0, so `mine` is not null when its digest is read.
        const quint64 lamport = mine ? mine->lamport : 0;
        if (theirs.lamport > lamport || (theirs.lamport != 0 && theirs.lamport == lamport && theirs.digest != mine->digest)
            || !covers(mine, 0, theirs.items))
            return false;
        for (const Range& range : theirs.held)
            if (!covers(mine, range.first, range.length))
                return false;
    }
    return true;
}

QByteArray StateVector::encode() const
{
    ByteWriter out;
    out.writeByte(kVersion);
    out.writeVarUint(clients.size());
    for (const Client& client : clients) {
        out.writeFixed32(client.id);
        out.writeVarUint(client.items);
        out.writeVarUint(client.lamport);
        if (client.lamport != 0)
            out.writeFixed32(client.digest);
        out.writeVarUint(client.held.size());
        // Each gap counts from the end of what came before, which needs the ranges in clock order.
        // With 5 items and ranges starting at 7 (length 3) and 12 (length 1), the gaps are 7 - 5 =
        // 2 and 12 - 10 = 2.
        quint64 end = client.items;
        for (const Range& range : client.held) {
            out.writeVarUint(range.first - end);
            out.writeVarUint(range.length);
            end = range.first + range.length;
        }
    }
    return out.take();
}

UpdateError StateVector::decode(QByteArrayView bytes, StateVector& out)
{
    out = {};
    ByteReader in(bytes.data(), bytes.size());
    // The reader's own error wins over the one passed in, so a caller can name Truncated after any
    // failed read without hiding a more exact cause. `out` is emptied here, so clients read before
    // the failure do not reach the caller.
    auto fail = [&](UpdateError error) {
        out = {};
        return in.ok() ? error : in.error();
    };
    quint8 version;
    if (!in.readByte(version))
        return fail(UpdateError::Truncated);
    if (version != kVersion)
        return fail(UpdateError::UnsupportedVersion);
    quint64 count;
    // A client is at least its id, items, lamport and range count.
    if (!in.readCount(count, 7))
        return fail(UpdateError::BadSize);
    out.clients.reserve(count);
    for (quint64 c = 0; c < count; ++c) {
        Client client;
        quint64 ranges;
        if (!in.readFixed32(client.id) || !in.readVarUint(client.items) || !in.readVarUint(client.lamport)
            || (client.lamport != 0 && !in.readFixed32(client.digest)) || !in.readCount(ranges, 2))
            return fail(UpdateError::Truncated);
        // Strictly increasing ids rule out duplicates as well and give find the order it searches
        // by.
        if (!out.clients.empty() && client.id <= out.clients.back().id)
            return fail(UpdateError::Unordered);
        if (client.items > kClockLimit || client.lamport > kMaxLamport)
            return fail(UpdateError::BadNumber);
        client.held.reserve(ranges);
        quint64 end = client.items;
        for (quint64 r = 0; r < ranges; ++r) {
            // Gap and length are each held to kClockLimit before they are added to `end`, which is
            // itself within that limit, so the 64-bit sum cannot wrap.
            quint64 gap, length;
            if (!in.readVarUint(gap) || !in.readVarUint(length))
                return fail(UpdateError::Truncated);
            // Ranges are maximal: only the first may start right after the integrated items.
            if (length == 0 || (r > 0 && gap == 0) || gap > kClockLimit || length > kClockLimit
                || end + gap + length > kClockLimit)
                return fail(UpdateError::BadNumber);
            client.held.push_back({end + gap, length});
            end += gap + length;
        }
        out.clients.push_back(std::move(client));
    }
    if (!in.atEnd())
        return fail(UpdateError::TrailingBytes);
    return UpdateError::None;
}

} // namespace hl::game::crdt
