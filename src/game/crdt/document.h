#pragma once

#include "core/emitter.h"
#include "game/crdt/item.h"
#include "game/crdt/itemid.h"
#include "game/crdt/list.h"
#include "game/crdt/map.h"
#include "game/crdt/statevector.h"
#include "game/crdt/updateerror.h"
#include "game/crdt/updateevent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace hl::game::crdt {

struct DecodedUpdate;
struct Transaction;

// One replica of a shared document: named append-only lists and named maps of JSON values.
// Pure data, single-threaded: bytes in through apply(), bytes out through update handlers and
// encodeState(); syncing replicas is the caller's job.
//
// Replicas converge: applying the same updates in any order, with repeats, gives the same list
// order, the same map values and byte-identical encodeState(). An item whose predecessor (the
// item it was appended after, or its replica's previous item) has not arrived is held back and
// integrated when it does; held items are part of the encoded state, so they travel on.
class Document {
public:
    using ClientId = quint32;
    static constexpr qsizetype kNoPartLimit = std::numeric_limits<qsizetype>::max();

    // A replica with a random id from the strong generator.
    Document();
    explicit Document(ClientId client);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Changes only when another replica turns out to use the same id.
    [[nodiscard]] ClientId clientId() const { return m_client; }

    // The container of that name, created empty on first use. Lists and maps have separate names.
    [[nodiscard]] List& list(const QString& name);
    [[nodiscard]] Map& map(const QString& name);
    // The container of that name if it was ever created, else null.
    [[nodiscard]] const List* findList(const QString& name) const;
    [[nodiscard]] const Map* findMap(const QString& name) const;

    // Runs `changes` as one transaction: handlers hear of it once, with one update. Nested calls
    // join the outer transaction.
    void transact(const std::function<void()>& changes);

    // Applies a received update in a transaction of that origin. A malformed update is refused
    // whole and changes nothing.
    [[nodiscard]] ApplyResult apply(const QByteArray& update, const QString& origin);

    // The whole state as one update, the same bytes on every replica with the same content.
    [[nodiscard]] QByteArray encodeState() const;
    // The whole state as updates of at most maxPartBytes each: encodeState() alone when it fits.
    // Each part applies on its own; items whose predecessors come in a later part are held back
    // until it arrives. An item or map entry larger than the bound goes alone in its part.
    [[nodiscard]] std::vector<QByteArray> encodeStateParts(qsizetype maxPartBytes) const;

    // What this replica holds; held-back items count as held.
    [[nodiscard]] StateVector stateVector() const;
    // Everything this replica holds that `theirs` does not, as updates of at most maxPartBytes
    // each (none when they lack nothing): items they neither integrated nor hold back, held items
    // included, and map writes and clears newer than theirs of the same replica.
    [[nodiscard]] std::vector<QByteArray> encodeDiff(const StateVector& theirs,
                                                     qsizetype maxPartBytes = kNoPartLimit) const;

    // After every transaction that changed the document, before transact() or apply() returns.
    // Handlers may write to the document; that is a new transaction.
    Event<UpdateEvent> updated;

    // Drops all content and handlers; later writes and applies do nothing. No handler runs after
    // this returns. Containers handed out stay valid (and empty) until the Document is deleted.
    void destroy();
    [[nodiscard]] bool isDestroyed() const { return m_destroyed; }

    // Items held back for a missing predecessor.
    [[nodiscard]] qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

private:
    friend class List;
    friend class Map;
    friend class UpdateEvent;

    struct Pending {
        ItemId id;
        bool hasOrigin = false;
        ItemId origin;
        QByteArray list; // UTF-8 name, when there is no origin
        QByteArray value;
    };
    // An item as the encoder sees it, integrated or held.
    struct ItemView {
        ItemId id;
        bool hasOrigin;
        ItemId origin;
        const QByteArray* list;
        QByteArrayView value;
    };
    struct MapView {
        const Map* map;
        Stamp cleared;
        std::vector<std::pair<const QByteArray*, const Map::Entry*>> entries;
    };

    // Runs a write inside the current transaction or a new one; nothing after destroy().
    template<class F>
    void change(F&& write)
    {
        if (m_destroyed)
            return;
        if (m_transaction)
            write();
        else
            transact(std::forward<F>(write));
    }

    template<class Container>
    Container& container(std::map<QByteArray, std::unique_ptr<Container>>& all, const QString& name);
    void applyDecoded(const DecodedUpdate& update, const QByteArray& bytes);
    void receive(ItemId id, bool hasOrigin, ItemId origin, const QString& list, QByteArrayView value);
    void integrateWaiting(ItemId integrated);
    Item* integrate(ItemId id, bool hasOrigin, ItemId origin, List& list, QByteArrayView value);
    [[nodiscard]] qsizetype position(const List& list, const Item& item);
    [[nodiscard]] Item* find(ItemId id);
    [[nodiscard]] const Item* find(ItemId id) const;
    [[nodiscard]] bool has(ItemId id) const;
    void pushLocal(List& list, const QByteArray& value);
    [[nodiscard]] Stamp nextStamp();
    void observe(Stamp stamp);
    void recordMapKey(const Map& map, const QByteArray& key);
    void recordMapClear(const Map& map);
    void finish(Transaction& transaction);
    [[nodiscard]] QByteArrayView valueOf(const Item& item) const;
    [[nodiscard]] QByteArray encode(const std::vector<ItemView>& items, const std::vector<MapView>& maps) const;
    [[nodiscard]] std::vector<QByteArray> encodeParts(const std::vector<ItemView>& items,
                                                      const std::vector<MapView>& maps, qsizetype maxPartBytes) const;
    void collectState(std::vector<ItemView>& items, std::vector<MapView>& maps) const;
    [[nodiscard]] QByteArray encode(const Transaction& transaction) const;
    [[nodiscard]] ItemView viewOf(const Item& item) const;
    [[nodiscard]] static ItemView viewOf(const Pending& pending);

    ClientId m_client;
    quint64 m_lamport = 0;
    bool m_destroyed = false;
    Transaction* m_transaction = nullptr;

    // Containers by UTF-8 name, which is also the order the state lists them in.
    std::map<QByteArray, std::unique_ptr<List>> m_lists;
    std::map<QByteArray, std::unique_ptr<Map>> m_maps;

    // Integrated items per replica, indexed by clock; deque keeps their addresses stable.
    std::unordered_map<ClientId, std::deque<Item>> m_store;
    // Every integrated value, back to back.
    QByteArray m_arena;

    std::map<ItemId, Pending> m_pending;
    // Held item ids by the id they wait for.
    std::unordered_multimap<ItemId, ItemId, ItemIdHash> m_waiting;

    quint64 m_seenMark = 0;
    quint64 m_conflictMark = 0;

};

} // namespace hl::game::crdt
