/*
 * Keeps a replicated document of ordered lists and stamped maps, and turns its state into binary
 * updates and back. Local pushes and decoded remote items both end in integrate(), which stores
 * the item, finds its place and records it in the open transaction; an item whose predecessor or
 * origin is absent is held until that arrives. Clocks index the per-client storage, so a client's
 * items must be integrated in clock order without gaps. The outermost transact() or apply() closes
 * the transaction, then emits the update event. The encoders gather borrowed views of items and
 * maps and share one encode().
 */
#include "game/crdt/document.h"

#include "core/randomstrings.h"
#include "game/crdt/transaction.h"
#include "game/crdt/updatedecoderv1.h"
#include "game/crdt/updateencoderv1.h"

#include <algorithm>
#include <utility>

namespace hl::game::crdt {

namespace {

// One kept map write or clear (no key) in a state vector's digest: FNV-1a over the map's name,
// the key and the stamp, then a 64-bit finalizer so that the exclusive or of many stays spread.
quint32 writeDigest(const QByteArray& map, const QByteArray* key, quint64 lamport, bool deleted)
{
    quint64 h = 0xcbf29ce484222325ull;
    auto eat = [&h](quint64 word) {
        for (int i = 0; i < 8; ++i) {
            h ^= (word >> (8 * i)) & 0xff;
            h *= 0x100000001b3ull;
        }
    };
    auto eatBytes = [&](const QByteArray& bytes) {
        // The length goes first, so map "ab" with key "c" and map "a" with key "bc" feed different
        // bytes.
        eat(quint64(bytes.size()));
        for (char c : bytes) {
            h ^= quint8(c);
            h *= 0x100000001b3ull;
        }
    };
    eatBytes(map);
    if (key)
        eatBytes(*key);
    // Two flag bits sit below the time: lamport 5 for a deleted key gives 20 | 2 | 1 = 23. The
    // value is not hashed; the stamp stands for the write. Replicas compare these digests, so they
    // must all hash the same way.
    eat(lamport << 2 | (key ? 2 : 0) | (deleted ? 1 : 0));
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return quint32(h >> 32);
}

} // namespace

Document::Document() : Document(strongRandom32()) { }

Document::Document(ClientId client) : m_client(client) { }

Document::~Document() = default;

// Finds or creates the container of a name, keyed by its UTF-8 bytes. Containers are held by
// pointer, so the reference stays valid when others are added; items keep such a pointer to their
// list.
template<class Container>
Container& Document::container(std::map<QByteArray, std::unique_ptr<Container>>& all, const QString& name)
{
    QByteArray utf8 = name.toUtf8();
    auto it = all.find(utf8);
    if (it == all.end()) {
        // The name as stored, so text that was not valid UTF-16 reads back as it will elsewhere.
        auto made = std::unique_ptr<Container>(new Container(*this, QString::fromUtf8(utf8), utf8));
        it = all.emplace(std::move(utf8), std::move(made)).first;
    }
    return *it->second;
}

// Creates the list on first use; findList() looks without creating.
List& Document::list(const QString& name)
{
    return container(m_lists, name);
}

Map& Document::map(const QString& name)
{
    return container(m_maps, name);
}

const List* Document::findList(const QString& name) const
{
    const auto it = m_lists.find(name.toUtf8());
    return it == m_lists.end() ? nullptr : it->second.get();
}

const Map* Document::findMap(const QString& name) const
{
    const auto it = m_maps.find(name.toUtf8());
    return it == m_maps.end() ? nullptr : it->second.get();
}

// A nested call joins the open transaction, so its changes are reported with the outermost one's
// in a single event. After destroy() the function is not run at all.
void Document::transact(const std::function<void()>& changes)
{
    if (m_destroyed)
        return;
    if (m_transaction) {
        changes();
        return;
    }
    Transaction transaction;
    m_transaction = &transaction;
    changes();
    // Closed before finish(), so a handler that changes the document opens a transaction of its
    // own instead of adding to the one being reported.
    m_transaction = nullptr;
    finish(transaction);
}

// Decodes the whole update before touching the document, so malformed bytes change nothing. Items
// that cannot be placed yet are no error: they are held. Inside an open transaction the changes
// join it and `origin` is not used.
ApplyResult Document::apply(const QByteArray& update, const QString& origin)
{
    if (m_destroyed)
        return {UpdateError::Destroyed};
    DecodedUpdate decoded;
    if (const UpdateError error = UpdateDecoderV1::decode(update, decoded); error != UpdateError::None)
        return {error};
    if (m_transaction) {
        applyDecoded(decoded, update);
        return {};
    }
    Transaction transaction;
    transaction.local = false;
    transaction.origin = origin;
    m_transaction = &transaction;
    applyDecoded(decoded, update);
    m_transaction = nullptr;
    finish(transaction);
    return {};
}

// Replays a decoded update inside the open transaction. The spans in `update` are offsets into
// `bytes`, so the two must belong together.
void Document::applyDecoded(const DecodedUpdate& update, const QByteArray& bytes)
{
    const char* base = bytes.constData();
    for (const DecodedUpdate::Run& run : update.runs) {
        for (quint32 k = 0; k < run.length; ++k) {
            // A run spells out only its first item's origin; each later item follows the one
            // before it. A run from clock 5 with length 3 gives 5 with run.origin, 6 after 5 and 7
            // after 6.
            const ItemId id{run.first.client, run.first.clock + k};
            const bool hasOrigin = k > 0 || run.hasOrigin;
            const ItemId origin = k > 0 ? ItemId{id.client, id.clock - 1} : run.origin;
            const DecodedUpdate::Span& value = update.values[size_t(run.firstValue) + k];
            receive(id, hasOrigin, origin, run.list, QByteArrayView(base + value.offset, value.size));
        }
    }
    for (const DecodedUpdate::Map& decoded : update.maps) {
        Map* map = nullptr;
        // The map is looked up, or created, only once a clear or an entry needs it, so a decoded
        // map with neither creates nothing.
        auto target = [&]() -> Map& {
            if (!map)
                map = &this->map(decoded.name);
            return *map;
        };
        if (!decoded.cleared.isNull()) {
            observe(decoded.cleared);
            if (target().mergeClear(decoded.cleared))
                recordMapClear(*map);
        }
        for (qsizetype e = 0; e < decoded.entryCount; ++e) {
            const DecodedUpdate::Entry& entry = update.entries[size_t(decoded.firstEntry + e)];
            observe(entry.stamp);
            const QByteArray key(base + entry.key.offset, entry.key.size);
            Map::Entry incoming;
            incoming.key = QString::fromUtf8(key);
            incoming.stamp = entry.stamp;
            incoming.deleted = entry.deleted;
            if (!entry.deleted)
                incoming.value = QByteArray(base + entry.value.offset, entry.value.size);
            // Recorded only when merge() returns true, so a write it turns down does not reach the
            // event.
            if (target().merge(key, std::move(incoming)))
                recordMapKey(*map, key);
        }
    }
}

// Takes one remote item: drops it if it is already integrated or held, holds it if something it
// needs is absent, and otherwise integrates it and then whatever waited for it.
void Document::receive(ItemId id, bool hasOrigin, ItemId origin, const QString& listName, QByteArrayView value)
{
    if (has(id) || m_pending.count(id))
        return;
    // Someone else created an item under our id: both replicas chose the same random id. Ours
    // moves, so our next items cannot collide with theirs.
    if (id.client == m_client) {
        // Items stored under the old id stay there. The new id must have no stored items, so its
        // clocks start at 0.
        do
            m_client = strongRandom32();
        while (m_store.count(m_client));
    }
    // Storage is indexed by clock, so an item needs its predecessor even when its origin is
    // present. Clock 0 has none.
    const bool previousMissing = id.clock > 0 && !has({id.client, id.clock - 1});
    if (previousMissing || (hasOrigin && !has(origin))) {
        // Waits for one id at a time, the predecessor first; integrateWaiting() checks the other
        // need later.
        const ItemId missing = previousMissing ? ItemId{id.client, id.clock - 1} : origin;
        // The list's name is kept only without an origin, as otherwise the origin's list is used.
        // The value is copied because the view points into the update's bytes.
        Pending pending{id, hasOrigin, origin, hasOrigin ? QByteArray() : listName.toUtf8(),
                        value.toByteArray()};
        m_pending.emplace(id, std::move(pending));
        m_waiting.emplace(missing, id);
        m_transaction->held.push_back(id);
        return;
    }
    List& target = hasOrigin ? *find(origin)->list : list(listName);
    integrate(id, hasOrigin, origin, target, value);
    integrateWaiting(id);
}

// Releases the items that waited for `integrated`, then those that waited for them. If 4 waits for
// 3 and 5 for 4, integrating 3 releases 4, whose turn on the worklist releases 5.
void Document::integrateWaiting(ItemId integrated)
{
    // A worklist rather than recursion: a long chain of held items must not deepen the stack.
    std::vector<ItemId> ready{integrated};
    while (!ready.empty()) {
        const ItemId done = ready.back();
        ready.pop_back();
        auto [begin, end] = m_waiting.equal_range(done);
        if (begin == end)
            continue;
        // Copied out first, since erasing the range ends its iterators and the loop below may add
        // to m_waiting.
        std::vector<ItemId> waiters;
        for (auto it = begin; it != end; ++it)
            waiters.push_back(it->second);
        m_waiting.erase(begin, end);
        // Lower ids first, so the integration order does not depend on hash order.
        std::sort(waiters.begin(), waiters.end());
        for (ItemId waiter : waiters) {
            // Extracting the node takes the item out of m_pending but keeps its value alive for
            // integrate(), and lets it be put back without a copy.
            auto node = m_pending.extract(waiter);
            if (node.empty())
                continue;
            Pending& pending = node.mapped();
            const bool previousMissing = pending.id.clock > 0 && !has({pending.id.client, pending.id.clock - 1});
            // An item can lack both its predecessor and its origin. When only one has come, it
            // goes back to waiting, now under the id still absent.
            if (previousMissing || (pending.hasOrigin && !has(pending.origin))) {
                const ItemId missing = previousMissing ? ItemId{pending.id.client, pending.id.clock - 1}
                                                       : pending.origin;
                m_waiting.emplace(missing, waiter);
                m_pending.insert(std::move(node));
                continue;
            }
            List& target = pending.hasOrigin ? *find(pending.origin)->list
                                             : list(QString::fromUtf8(pending.list));
            integrate(pending.id, pending.hasOrigin, pending.origin, target, pending.value);
            ready.push_back(waiter);
        }
    }
}

// Stores, places and records an item whose predecessor and origin are already integrated; a
// transaction must be open. Lists keep pointers to the items, which stay valid because the deque
// grows only at its end.
Item* Document::integrate(ItemId id, bool hasOrigin, ItemId origin, List& list, QByteArrayView value)
{
    std::deque<Item>& items = m_store[id.client];
    Q_ASSERT(items.size() == id.clock);
    Item& item = items.emplace_back();
    item.id = id;
    item.hasOrigin = hasOrigin;
    item.origin = origin;
    item.list = &list;
    // An offset instead of a pointer, since appending may move the arena's buffer.
    item.offset = m_arena.size();
    item.size = value.size();
    m_arena.append(value.data(), value.size());
    const qsizetype at = position(list, item);
    list.insert(at, &item);
    m_transaction->integrated.push_back(&item);
    // Keeps the lowest index touched in each list: inserts at 7, 3 and 5 leave 3.
    auto [changed, inserted] = m_transaction->listChangedFrom.try_emplace(&list, at);
    if (!inserted)
        changed->second = std::min(changed->second, at);
    return &item;
}

// Where an item goes among the items already after its origin (YATA with every item appended at
// the end, so no item has a right origin). Siblings - items with the same origin - are ordered by
// id; an item also passes over everything that descends from a sibling it passes. The marks play
// the two sets of the published algorithm: items seen in this scan, and the current conflicts.
qsizetype Document::position(const List& list, const Item& item)
{
    const auto& order = list.m_order;
    const qsizetype end = qsizetype(order.size());
    const qsizetype start = item.hasOrigin ? find(item.origin)->index + 1 : 0;
    // Nothing follows the origin, as with a local push, so the item is appended without a scan.
    if (start == end)
        return end;
    // Raising the counters empties both sets without visiting the items: a mark left by an earlier
    // scan cannot equal the new value.
    const quint64 seen = ++m_seenMark;
    quint64 conflict = ++m_conflictMark;
    qsizetype at = start;
    for (qsizetype i = start; i < end; ++i) {
        Item* other = order[size_t(i)];
        other->seenMark = seen;
        other->conflictMark = conflict;
        const bool sameOrigin = other->hasOrigin == item.hasOrigin && (!item.hasOrigin || other->origin == item.origin);
        if (sameOrigin) {
            // A sibling whose id is not lower stays after the new item, so the search ends here.
            if (!(other->id < item.id))
                break;
            at = i + 1;
            conflict = ++m_conflictMark;
        } else if (other->hasOrigin) {
            const Item* otherOrigin = find(other->origin);
            // An origin that this scan has not met lies before its start, so `other` is not a
            // descendant of a sibling and the search ends.
            if (!otherOrigin || otherOrigin->seenMark != seen)
                break;
            // The origin is in an earlier conflict set, so `other` descends from an item already
            // passed. With (1,0) and its follower (1,1) in the list, a new (2,0) without origin
            // passes (1,0), which sets `at` to 1, then (1,1), which sets it to 2: it lands after
            // the whole chain.
            if (otherOrigin->conflictMark != conflict) {
                at = i + 1;
                conflict = ++m_conflictMark;
            }
        } else {
            break;
        }
    }
    return at;
}

// The clock is the index into the client's deque. Returns null for ids not integrated, held ones
// included.
Item* Document::find(ItemId id)
{
    const auto it = m_store.find(id.client);
    if (it == m_store.end() || id.clock >= it->second.size())
        return nullptr;
    return &it->second[id.clock];
}

const Item* Document::find(ItemId id) const
{
    return const_cast<Document*>(this)->find(id);
}

// Held items do not count as present, since nothing can be placed after them yet.
bool Document::has(ItemId id) const
{
    const auto it = m_store.find(id.client);
    return it != m_store.end() && id.clock < it->second.size();
}

// Appends a value of our own: its clock is the number of items stored under our id, and its origin
// is the list's last item. A transaction must be open.
void Document::pushLocal(List& list, const QByteArray& value)
{
    const ItemId id{m_client, quint32(m_store[m_client].size())};
    const bool hasOrigin = !list.m_order.empty();
    const ItemId origin = hasOrigin ? list.m_order.back()->id : ItemId{};
    integrate(id, hasOrigin, origin, list, value);
}

Stamp Document::nextStamp()
{
    // Saturates rather than leave the range the wire carries; only a peer that sent the largest
    // time on purpose gets us there, and ties are still broken the same way everywhere.
    if (m_lamport < kMaxLamport)
        ++m_lamport;
    return {m_lamport, m_client};
}

// Never lowers the time. At 4, a stamp of 9 gives 9 and the next local write gets 10; a stamp of 3
// changes nothing.
void Document::observe(Stamp stamp)
{
    m_lamport = std::max(m_lamport, stamp.lamport);
}

// Notes the key only; encode() reads the entry later, so several writes to one key are sent once,
// in their latest state.
void Document::recordMapKey(const Map& map, const QByteArray& key)
{
    m_transaction->maps[&map].keys.insert(key);
}

void Document::recordMapClear(const Map& map)
{
    m_transaction->maps[&map].cleared = true;
}

void Document::finish(Transaction& transaction)
{
    if (m_destroyed || !transaction.changed())
        return;
    // destroy() inside a handler clears the handlers, so none runs after it.
    updated.emit(UpdateEvent(*this, transaction));
}

// Empties the document for good: transact() and apply() return early from now on. The List and Map
// objects stay, so references handed out still point at something, but with no content.
void Document::destroy()
{
    m_destroyed = true;
    updated.clear();
    // The orders hold pointers into m_store, so they are emptied before the items go.
    for (auto& [name, list] : m_lists)
        list->m_order.clear();
    for (auto& [name, map] : m_maps) {
        map->m_entries.clear();
        map->m_cleared = {};
        map->m_live = 0;
    }
    m_store.clear();
    m_arena.clear();
    m_arena.squeeze();
    m_pending.clear();
    m_waiting.clear();
}

// The view points into the arena, so it is good only until the next item is integrated or the
// document is destroyed.
QByteArrayView Document::valueOf(const Item& item) const
{
    return QByteArrayView(m_arena.constData() + item.offset, item.size);
}

Document::ItemView Document::viewOf(const Item& item) const
{
    return {item.id, item.hasOrigin, item.origin, &item.list->m_utf8Name, valueOf(item)};
}

Document::ItemView Document::viewOf(const Pending& pending)
{
    return {pending.id, pending.hasOrigin, pending.origin, &pending.list, pending.value};
}

// Gathers all that is known, held items included, so a receiver can place them if it has what they
// need, or hold them too. The views borrow names and values, so they must be used before the
// document changes.
void Document::collectState(std::vector<ItemView>& items, std::vector<MapView>& maps) const
{
    size_t total = m_pending.size();
    for (const auto& [name, list] : m_lists)
        total += list->m_order.size();
    items.reserve(total);
    for (const auto& [name, list] : m_lists)
        for (const Item* item : list->m_order)
            items.push_back(viewOf(*item));
    for (const auto& [id, pending] : m_pending)
        items.push_back(viewOf(pending));
    for (const auto& [name, map] : m_maps) {
        // A map that was only asked for has nothing to send.
        if (map->m_cleared.isNull() && map->m_entries.empty())
            continue;
        MapView view{map.get(), map->m_cleared, {}};
        view.entries.reserve(map->m_entries.size());
        for (const auto& [key, entry] : map->m_entries)
            view.entries.emplace_back(&key, &entry);
        maps.push_back(std::move(view));
    }
}

QByteArray Document::encodeState() const
{
    std::vector<ItemView> items;
    std::vector<MapView> maps;
    collectState(items, maps);
    return encode(items, maps);
}

std::vector<QByteArray> Document::encodeStateParts(qsizetype maxPartBytes) const
{
    std::vector<ItemView> items;
    std::vector<MapView> maps;
    collectState(items, maps);
    return encodeParts(items, maps, maxPartBytes);
}

// Sums up, for each client, the number of integrated items, the ranges held beyond them, and the
// highest time and digest of the map writes kept. encodeDiff() takes such a summary from the other
// side.
StateVector Document::stateVector() const
{
    std::map<ClientId, StateVector::Client> clients;
    for (const auto& [client, items] : m_store)
        if (!items.empty())
            clients[client].items = items.size();
    for (const auto& [id, pending] : m_pending) {
        std::vector<StateVector::Range>& held = clients[id.client].held;
        // Joins consecutive clocks: held 4, 5 and 7 become {4, 2} and {7, 1}. This relies on a
        // client's clocks coming in ascending order.
        if (!held.empty() && held.back().first + held.back().length == id.clock)
            ++held.back().length;
        else
            held.push_back({id.clock, 1});
    }
    for (const auto& [name, map] : m_maps) {
        if (!map->m_cleared.isNull()) {
            StateVector::Client& client = clients[map->m_cleared.client];
            client.lamport = std::max(client.lamport, map->m_cleared.lamport);
            // Exclusive or makes the digest independent of the order in which writes are visited.
            client.digest ^= writeDigest(name, nullptr, map->m_cleared.lamport, false);
        }
        for (const auto& [key, entry] : map->m_entries) {
            StateVector::Client& client = clients[entry.stamp.client];
            client.lamport = std::max(client.lamport, entry.stamp.lamport);
            client.digest ^= writeDigest(name, &key, entry.stamp.lamport, entry.deleted);
        }
    }
    StateVector vector;
    vector.clients.reserve(clients.size());
    for (auto& [id, client] : clients) {
        client.id = id;
        vector.clients.push_back(std::move(client));
    }
    return vector;
}

// Encodes what a replica in state `theirs` lacks, in parts; the result is empty when it lacks
// nothing.
std::vector<QByteArray> Document::encodeDiff(const StateVector& theirs, qsizetype maxPartBytes) const
{
    // Each replica's missing items in clock order: integrated ones, then held ones (a held item
    // never precedes an integrated item of its replica). Runs of one replica stay together.
    std::vector<ClientId> clients;
    for (const auto& [client, items] : m_store)
        clients.push_back(client);
    std::sort(clients.begin(), clients.end());
    std::vector<ItemView> items;
    for (ClientId client : clients) {
        const std::deque<Item>& stored = m_store.at(client);
        const StateVector::Client* known = theirs.find(client);
        // Skips the prefix they have: if they hold 5 of our 8 items, clocks 5, 6 and 7 are looked
        // at, and holds() drops those they keep as held. The minimum covers a peer that has more
        // than we do.
        for (size_t clock = known ? size_t(std::min<quint64>(known->items, stored.size())) : 0; clock < stored.size();
             ++clock)
            if (!theirs.holds(stored[clock].id))
                items.push_back(viewOf(stored[clock]));
    }
    for (const auto& [id, pending] : m_pending)
        if (!theirs.holds(id))
            items.push_back(viewOf(pending));

    // A replica's writes above their newest stamp of it; all of them when they reach the same
    // stamp but keep other writes.
    const StateVector mine = stateVector();
    auto lacks = [&](Stamp stamp) {
        if (stamp.isNull())
            return false;
        const StateVector::Client* known = theirs.find(stamp.client);
        if (!known || stamp.lamport > known->lamport)
            return true;
        // `own` is not null, as the stamp comes from a map that stateVector() has read. Equal
        // times with unequal digests show that the writes differ but not which, so all we keep
        // from that replica goes.
        const StateVector::Client* own = mine.find(stamp.client);
        return own->lamport == known->lamport && own->digest != known->digest;
    };
    std::vector<MapView> maps;
    for (const auto& [name, map] : m_maps) {
        MapView view{map.get(), lacks(map->m_cleared) ? map->m_cleared : Stamp{}, {}};
        for (const auto& [key, entry] : map->m_entries)
            if (lacks(entry.stamp))
                view.entries.emplace_back(&key, &entry);
        if (!view.cleared.isNull() || !view.entries.empty())
            maps.push_back(std::move(view));
    }
    if (items.empty() && maps.empty())
        return {};
    return encodeParts(items, maps, maxPartBytes);
}

// Encodes what one transaction changed, reading items and entries from the document as they are
// now.
QByteArray Document::encode(const Transaction& transaction) const
{
    std::vector<ItemView> items;
    items.reserve(transaction.integrated.size() + transaction.held.size());
    for (const Item* item : transaction.integrated)
        items.push_back(viewOf(*item));
    // Held items that a later part of the same transaction released are among the integrated.
    std::vector<ItemId> held = transaction.held;
    std::sort(held.begin(), held.end());
    for (ItemId id : held)
        if (const auto it = m_pending.find(id); it != m_pending.end())
            items.push_back(viewOf(it->second));
    std::vector<MapView> maps;
    for (const auto& [map, change] : transaction.maps) {
        MapView view{map, change.cleared ? map->m_cleared : Stamp{}, {}};
        for (const QByteArray& key : change.keys)
            if (const auto it = map->m_entries.find(key); it != map->m_entries.end())
                view.entries.emplace_back(&it->first, &it->second);
        maps.push_back(std::move(view));
    }
    // The transaction's maps are keyed by address, so without sorting by name their order could
    // differ from one process to the next.
    std::sort(maps.begin(), maps.end(),
              [](const MapView& a, const MapView& b) { return a.map->m_utf8Name < b.map->m_utf8Name; });
    return encode(items, maps);
}

// Writes one update. The encoder takes the client table up front, so a first pass collects the
// clients that any item, origin or stamp refers to.
QByteArray Document::encode(const std::vector<ItemView>& items, const std::vector<MapView>& maps) const
{
    // The replicas mentioned; there are few, and consecutive items mostly share one.
    std::vector<quint32> clients;
    auto mention = [&clients](quint32 client) {
        if (std::find(clients.begin(), clients.end(), client) == clients.end())
            clients.push_back(client);
    };
    quint32 last = 0;
    // `any` marks the first item, as `last` starts at 0 and would hide a client with that id.
    bool any = false;
    for (const ItemView& item : items) {
        if (!any || item.id.client != last) {
            mention(item.id.client);
            last = item.id.client;
            any = true;
        }
        if (item.hasOrigin && item.origin.client != item.id.client)
            mention(item.origin.client);
    }
    for (const MapView& map : maps) {
        if (!map.cleared.isNull())
            mention(map.cleared.client);
        for (const auto& [key, entry] : map.entries)
            mention(entry->stamp.client);
    }

    // Maximal runs: same replica, consecutive clocks, each item after the one before it.
    std::vector<std::pair<size_t, quint32>> runs;
    for (size_t i = 0; i < items.size();) {
        size_t j = i + 1;
        // Clocks 0, 1 and 2 of one client, where 2 follows another client's item, become runs of 2
        // and 1. applyDecoded() rebuilds the inner origins from this rule, so the conditions here
        // must match it.
        while (j < items.size() && items[j].id.client == items[j - 1].id.client
               && items[j].id.clock == items[j - 1].id.clock + 1 && items[j].hasOrigin
               && items[j].origin == items[j - 1].id)
            ++j;
        runs.emplace_back(i, quint32(j - i));
        i = j;
    }

    UpdateEncoderV1 encoder(std::move(clients));
    encoder.writeRunCount(qsizetype(runs.size()));
    for (const auto& [start, length] : runs) {
        const ItemView& first = items[start];
        encoder.writeRun(first.id, length, first.hasOrigin ? &first.origin : nullptr, *first.list);
        for (size_t k = start; k < start + length; ++k)
            encoder.writeValue(items[k].value);
    }
    encoder.writeMapCount(qsizetype(maps.size()));
    for (const MapView& map : maps) {
        encoder.writeMap(map.map->m_utf8Name, map.cleared, qsizetype(map.entries.size()));
        for (const auto& [key, entry] : map.entries)
            encoder.writeEntry(*key, entry->stamp, entry->deleted, entry->value);
    }
    return encoder.finish();
}

// Splits at estimates that never fall short of the encoded size: every number is counted at its
// longest form and every client as mentioned by every part.
std::vector<QByteArray> Document::encodeParts(const std::vector<ItemView>& items, const std::vector<MapView>& maps,
                                              qsizetype maxPartBytes) const
{
    std::vector<quint32> clients;
    for (const ItemView& item : items) {
        clients.push_back(item.id.client);
        if (item.hasOrigin)
            clients.push_back(item.origin.client);
    }
    for (const MapView& map : maps) {
        // A null clear adds its client too, which can only raise the estimate.
        clients.push_back(map.cleared.client);
        for (const auto& [key, entry] : map.entries)
            clients.push_back(entry->stamp.client);
    }
    std::sort(clients.begin(), clients.end());
    clients.erase(std::unique(clients.begin(), clients.end()), clients.end());

    // Version, client table, run and map counts.
    const qsizetype overhead = 32 + 4 * qsizetype(clients.size());
    // Client, clock, length, origin; the list's name when there is no origin.
    auto itemCost = [](const ItemView& item) {
        return item.value.size() + 32 + (item.hasOrigin ? 0 : item.list->size() + 10);
    };
    // Name, clear stamp, entry count.
    auto mapCost = [](const MapView& map) { return map.map->m_utf8Name.size() + 40; };
    // Key, client, stamp, value.
    auto entryCost = [](const std::pair<const QByteArray*, const Map::Entry*>& entry) {
        return entry.first->size() + entry.second->value.size() + 32;
    };

    // At most and at least the encoded size: values and keys alone.
    qsizetype total = overhead;
    qsizetype payload = 0;
    for (const ItemView& item : items) {
        total += itemCost(item);
        payload += item.value.size();
    }
    for (const MapView& map : maps) {
        total += mapCost(map);
        for (const auto& entry : map.entries) {
            total += entryCost(entry);
            payload += entry.first->size() + entry.second->value.size();
        }
    }
    if (total <= maxPartBytes)
        return {encode(items, maps)};
    // The estimate is generous; what fits goes whole.
    if (payload <= maxPartBytes)
        if (QByteArray whole = encode(items, maps); whole.size() <= maxPartBytes)
            return {whole};

    std::vector<QByteArray> parts;
    std::vector<ItemView> partItems;
    std::vector<MapView> partMaps;
    qsizetype used = overhead;
    auto flush = [&] {
        if (partItems.empty() && partMaps.empty())
            return;
        parts.push_back(encode(partItems, partMaps));
        partItems.clear();
        partMaps.clear();
        used = overhead;
    };
    for (const ItemView& item : items) {
        const qsizetype cost = itemCost(item);
        // With two clients the overhead is 40. At a limit of 200, five items of 50 bytes with
        // origins cost 82 each, so a second would bring a part to 204 and starts a new one. An
        // item too large for the limit still goes out, in a part of its own.
        if (used + cost > maxPartBytes)
            flush();
        partItems.push_back(item);
        used += cost;
    }
    for (const MapView& map : maps) {
        // A map whose entries span parts carries its clear in the first of them only.
        bool open = false;
        Stamp cleared = map.cleared;
        auto openSlice = [&] {
            // The exchange hands the clear to the first slice and leaves a null stamp for later
            // ones.
            partMaps.push_back(MapView{map.map, std::exchange(cleared, Stamp{}), {}});
            used += mapCost(map);
            open = true;
        };
        // A map with only a clear still needs a slice to carry it.
        if (map.entries.empty()) {
            if (used + mapCost(map) > maxPartBytes)
                flush();
            openSlice();
            continue;
        }
        for (const auto& entry : map.entries) {
            const qsizetype cost = entryCost(entry);
            // The map's own cost is charged only when a slice has to be opened. A flush empties
            // partMaps, so the slice must be opened again before back() is used.
            if (used + (open ? 0 : mapCost(map)) + cost > maxPartBytes) {
                flush();
                open = false;
            }
            if (!open)
                openSlice();
            partMaps.back().entries.push_back(entry);
            used += cost;
        }
    }
    flush();
    return parts;
}

} // namespace hl::game::crdt
