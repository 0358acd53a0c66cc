/*
 * Remembers which peer id belongs to which room, so that a user can come back under the same one.
 * The local store holds a capped list of identity records, latest remembered first, and a
 * timestamp per claimed peer id; the window store holds one pair of room and peer id. A claim
 * marks an id as in use until it is released or grows too old, and lookups in the list pass over
 * claimed ids.
 */
#include "core/identitystore.h"

#include "core/json.h"
#include "core/randomstrings.h"
#include "core/settingkeys.h"

namespace hl {

namespace {
const QString kRoom = QStringLiteral("room");
const QString kPeerId = QStringLiteral("peerId");
const QString kName = QStringLiteral("name");
const QString kAt = QStringLiteral("at");
const QString kLeft = QStringLiteral("left");
const QString kKicked = QStringLiteral("kicked");
const QString kSecret = QStringLiteral("secret");
constexpr int kSecretLength = 32;
} // namespace

IdentityRecord IdentityRecord::fromJson(const QJsonObject& o)
{
    IdentityRecord r;
    r.room = o.value(kRoom).toString();
    r.peerId = o.value(kPeerId).toString();
    r.name = o.value(kName).toString();
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
    r.at = qint64(o.value(kAt).toDouble());
    r.left = o.value(kLeft).toBool();
    r.kicked = o.value(kKicked).toBool();
    r.secret = o.value(kSecret).toString();
    return r;
}

QJsonObject IdentityRecord::toJson() const
{
    QJsonObject o{{kRoom, room}, {kPeerId, peerId}, {kName, name}, {kAt, double(at)}};
    // False flags and an empty secret are left out; fromJson reads a missing key as false or
    // empty, so a record survives the round trip.
    if (left)
        o.insert(kLeft, true);
    if (kicked)
        o.insert(kKicked, true);
    if (!secret.isEmpty())
        o.insert(kSecret, secret);
    return o;
}

IdentityStore::IdentityStore(KeyValueStore& local, KeyValueStore& window, const Clock& clock)
    : m_local(local), m_window(window), m_clock(clock)
{
}

QJsonArray IdentityStore::identities() const
{
    m_local.sync();
    const auto text = m_local.read(settings::kTableIdentities);
    if (!text)
        return {};
    const auto value = parseJsonText(*text);
    // Text that is not a JSON array counts as an empty list, and the next remember then replaces
    // it.
    return value && value->isArray() ? value->toArray() : QJsonArray{};
}

void IdentityStore::writeIdentities(const QJsonArray& list)
{
    m_local.write(settings::kTableIdentities, jsonText(list));
    m_local.sync();
}

QString IdentityStore::peerIdForRoom(const QString& room)
{
    QString peerId;
    // The window's own id comes first and skips the claim check: a claim stores only a time, not
    // its holder, so the window's own claim would rule the id out.
    if (const auto text = m_window.read(settings::kWindowPeer)) {
        const auto value = parseJsonText(*text);
        const QJsonObject peer = value ? value->toObject() : QJsonObject{};
        if (peer.value(kRoom).toString() == room && !peer.value(kPeerId).toString().isEmpty())
            peerId = peer.value(kPeerId).toString();
    }
    if (peerId.isEmpty()) {
        // Next comes the latest remembered record of this room that is not claimed; a new id is
        // made only when there is none.
        for (const auto& entry : identities()) {
            const QJsonObject o = entry.toObject();
            const QString id = o.value(kPeerId).toString();
            if (o.value(kRoom).toString() == room && !id.isEmpty() && !isClaimed(id)) {
                peerId = id;
                break;
            }
        }
    }
    if (peerId.isEmpty())
        peerId = newIdentifier();
    // Makes the next call for this room return the same id. Only one room is kept, so asking for
    // another replaces the pair.
    m_window.write(settings::kWindowPeer, jsonText(QJsonObject{{kRoom, room}, {kPeerId, peerId}}));
    return peerId;
}

QString IdentityStore::seatSecretFor(const QString& peerId) const
{
    for (const auto& entry : identities()) {
        const QJsonObject o = entry.toObject();
        if (o.value(kPeerId).toString() == peerId && !o.value(kSecret).toString().isEmpty())
            return o.value(kSecret).toString();
    }
    // The new secret is not stored here: until the caller remembers it in a record, each call for
    // this peer returns a different one.
    return randomString(kSecretLength, kIdentifierAlphabet);
}

void IdentityStore::remember(const QJsonObject& record)
{
    const QString peerId = record.value(kPeerId).toString();
    // The record goes to the front and replaces an older one with the same peer id. With a cap of
    // 3 and the list A, B, C, remembering B gives B, A, C, while remembering D gives D, A, B and
    // drops C.
    QJsonArray next{record};
    for (const auto& entry : identities()) {
        if (next.size() >= kMaxIdentities)
            break;
        if (entry.toObject().value(kPeerId).toString() != peerId)
            next.append(entry);
    }
    writeIdentities(next);
}

void IdentityStore::update(const QString& peerId, const QJsonObject& fields)
{
    for (const auto& entry : identities()) {
        QJsonObject o = entry.toObject();
        if (o.value(kPeerId).toString() != peerId)
            continue;
        // The given fields overwrite or extend the stored ones and the rest stay. Through remember
        // the record also moves to the front; an unknown peer id changes nothing.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            o.insert(it.key(), it.value());
        remember(o);
        return;
    }
}

void IdentityStore::claim(const QString& peerId)
{
    // Claiming again overwrites the time, so repeated calls keep a claim from lapsing.
    m_local.write(settings::kClaimPrefix + peerId, jsonText(double(m_clock.nowMs())));
    m_local.sync();
}

void IdentityStore::release(const QString& peerId)
{
    m_local.remove(settings::kClaimPrefix + peerId);
    m_local.sync();
}

bool IdentityStore::isClaimed(const QString& peerId) const
{
    m_local.sync();
    double at = 0; // a missing or unreadable claim counts as time 0
    if (const auto text = m_local.read(settings::kClaimPrefix + peerId))
        if (const auto value = parseJsonText(*text); value && value->isDouble())
            at = value->toDouble();
    // A claim exactly kClaimLifetimeMs old has lapsed. One stamped later than now, as after the
    // clock was set back, gives a negative age and still holds.
    return double(m_clock.nowMs()) - at < double(kClaimLifetimeMs);
}

std::optional<IdentityRecord> IdentityStore::lastFreeIdentity() const
{
    for (const auto& entry : identities()) {
        const QJsonObject o = entry.toObject();
        // The left and kicked flags play no part in the choice; the caller finds them in the
        // returned record.
        if (!isClaimed(o.value(kPeerId).toString()))
            return IdentityRecord::fromJson(o);
    }
    return std::nullopt;
}

} // namespace hl
