#pragma once

#include "core/clock.h"
#include "core/keyvaluestore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace hl {

// One remembered seat at a table: which peer id this computer used in a room, under which name,
// when its window last renewed it, and whether the player left or was removed.
struct IdentityRecord {
    QString room;
    QString peerId;
    QString name;
    qint64 at = 0;
    bool left = false;
    bool kicked = false;
    QString secret{}; // the seat secret the signaling server binds to the peer id; empty: none yet

    [[nodiscard]] static IdentityRecord fromJson(const QJsonObject& o);
    // `left`, `kicked` and `secret` are written only when set.
    [[nodiscard]] QJsonObject toJson() const;
};

// Lets a player come back to a table under the same peer id, and keeps two windows of the program
// from using one peer id in one room. Windows coordinate only through claim timestamps in the local
// store, which a live window renews every 3000 ms and which lapse 10000 ms after the last renewal.
// The windows may be separate programs: the identities and claims are read from the store as it
// is now and written through at once.
class IdentityStore {
public:
    static constexpr int kMaxIdentities = 6;
    static constexpr qint64 kClaimLifetimeMs = 10000;
    static constexpr qint64 kRenewIntervalMs = 3000;

    // `local` is shared by all windows; `window` lives as long as this window.
    IdentityStore(KeyValueStore& local, KeyValueStore& window, const Clock& clock);

    // The peer id this window uses in `room`: the window's own from before a reload, else an
    // unclaimed remembered one for the room, else a new one. Records the choice for this window.
    QString peerIdForRoom(const QString& room);

    // The seat secret remembered with the peer id's identity, or a new one (32 strong random
    // characters) when it has none; the caller remembers it with the identity it uses.
    [[nodiscard]] QString seatSecretFor(const QString& peerId) const;

    // Puts the record first, dropping older entries of its peer id, keeping at most six.
    void remember(const QJsonObject& record);
    void remember(const IdentityRecord& record) { remember(record.toJson()); }
    // Lays `fields` over the entry of `peerId` and moves it first; nothing when there is none.
    void update(const QString& peerId, const QJsonObject& fields);

    void claim(const QString& peerId);
    void release(const QString& peerId);
    [[nodiscard]] bool isClaimed(const QString& peerId) const;

    // The newest remembered identity that no window claims.
    [[nodiscard]] std::optional<IdentityRecord> lastFreeIdentity() const;

    // Remembered identities, newest first, as stored.
    [[nodiscard]] QJsonArray identities() const;

private:
    void writeIdentities(const QJsonArray& list);

    KeyValueStore& m_local;
    KeyValueStore& m_window;
    const Clock& m_clock;
};

} // namespace hl
