/*
 * Builds and reads the protocol's JSON objects, without sending anything or keeping state. The
 * make functions write the type and the fields, and leave out optional ones that are empty. On the
 * receiving side typeOf() tells which message it is, and the parse functions check the fields and
 * return nothing when a required one is unusable.
 */
#include "signaling/signalingprotocolv1.h"

namespace hl::signaling::v1 {

namespace {

// A missing field is undefined, not a string, so it fails here; callers must let optional fields
// through themselves. Both bounds are inclusive and count UTF-16 units.
bool boundedText(const QJsonValue& v, qsizetype minLength, qsizetype maxLength)
{
    if (!v.isString())
        return false;
    const qsizetype length = v.toString().size();
    return length >= minLength && length <= maxLength;
}

} // namespace

QJsonObject makeJoin(const JoinRequest& join)
{
    QJsonObject o{{field::kType, type::kJoin},
                  {field::kRoom, join.room},
                  {field::kPeerId, join.peerId},
                  {field::kName, join.name}};
    // An empty secret must be left out, not sent as "": parseJoin() accepts a missing one but
    // refuses any text under 16 characters.
    if (!join.secret.isEmpty())
        o.insert(field::kSecret, join.secret);
    return o;
}

QJsonObject makeSignal(const QString& to, const QJsonValue& data)
{
    return {{field::kType, type::kSignal}, {field::kTo, to}, {field::kData, data}};
}

QJsonObject makeLeave()
{
    return {{field::kType, type::kLeave}};
}

QJsonObject makePeerInfo(const PeerInfo& peer)
{
    return {{field::kPeerId, peer.peerId}, {field::kName, peer.name}};
}

QJsonObject makeJoined(const QJsonArray& peers, const QJsonArray& iceServers, const QString& secret)
{
    QJsonObject o{{field::kType, type::kJoined}, {field::kPeers, peers}};
    if (!iceServers.isEmpty())
        o.insert(field::kIceServers, iceServers);
    if (!secret.isEmpty())
        o.insert(field::kSecret, secret);
    return o;
}

QJsonObject makePeerJoined(const PeerInfo& peer)
{
    return {{field::kType, type::kPeerJoined}, {field::kPeer, makePeerInfo(peer)}};
}

QJsonObject makePeerLeft(const QString& peerId)
{
    return {{field::kType, type::kPeerLeft}, {field::kPeerId, peerId}};
}

// Shares its type with makeSignal(); only `from` in place of `to` tells the two directions apart.
QJsonObject makeRelayedSignal(const QString& from, const QJsonValue& data)
{
    return {{field::kType, type::kSignal}, {field::kFrom, from}, {field::kData, data}};
}

QJsonObject makeError(QLatin1String code, const QString& message)
{
    return {{field::kType, type::kError}, {field::kCode, code}, {field::kMessage, message}};
}

// A missing or non-text type gives an empty string, which equals none of the type constants.
QString typeOf(const QJsonObject& message)
{
    return message.value(field::kType).toString();
}

std::optional<PeerInfo> parsePeerInfo(const QJsonValue& value)
{
    // Anything but an object turns into an empty one here, so it fails the id check below.
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(field::kPeerId);
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return PeerInfo{id.toString(), o.value(field::kName).toString()};
}

std::optional<JoinRequest> parseJoin(const QJsonObject& message)
{
    const QJsonValue room = message.value(field::kRoom);
    const QJsonValue peerId = message.value(field::kPeerId);
    const QJsonValue name = message.value(field::kName);
    const QJsonValue secret = message.value(field::kSecret);
    // Undefined means absent, while a JSON null is present but no string, so a null name or secret
    // refuses the join.
    if (!boundedText(room, 1, kMaxRoomLength) || !boundedText(peerId, 1, kMaxPeerIdLength)
        || !(name.isUndefined() || boundedText(name, 0, kMaxNameLength))
        || !(secret.isUndefined() || boundedText(secret, kMinSecretLength, kMaxSecretLength)))
        return std::nullopt;
    return JoinRequest{room.toString(), peerId.toString(), name.toString(), secret.toString()};
}

} // namespace hl::signaling::v1
