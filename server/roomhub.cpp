#include "server/roomhub.h"

#include "core/json.h"
#include "server/serverlog.h"

#include <algorithm>

namespace hl::server {

Q_LOGGING_CATEGORY(lcServer, "hearthlark.server", QtInfoMsg)

namespace {

constexpr qsizetype kMaxRoomLength = 64;
constexpr qsizetype kMaxPeerIdLength = 64;
constexpr qsizetype kMaxNameLength = 100;

QString type(const QJsonObject& message)
{
    return message.value(QLatin1String("type")).toString();
}

QJsonObject errorMessage(const QString& code, const QString& text)
{
    return {{"type", "error"}, {"code", code}, {"message", text}};
}

QJsonObject peerInfo(const QString& peerId, const QString& name)
{
    return {{"peerId", peerId}, {"name", name}};
}

bool validField(const QJsonValue& v, qsizetype maxLength, bool allowEmpty)
{
    if (!v.isString())
        return false;
    const QString s = v.toString();
    return s.size() <= maxLength && (allowEmpty || !s.isEmpty());
}

} // namespace

RoomHub::RoomHub(Limits limits, QJsonArray iceServers, Transport transport)
    : m_limits(limits), m_iceServers(std::move(iceServers)), m_transport(std::move(transport))
{
}

void RoomHub::received(ConnectionId connection, const QByteArray& utf8)
{
    if (utf8.size() > m_limits.maxMessageBytes) {
        refuse(connection, "too-large", "Message too large.");
        return;
    }
    const auto parsed = parseJsonText(utf8);
    if (!parsed || !parsed->isObject() || !parsed->toObject().value(QLatin1String("type")).isString()) {
        refuse(connection, "bad-message", "Malformed message.");
        return;
    }
    const QJsonObject message = parsed->toObject();
    const QString kind = type(message);
    if (kind == QLatin1String("join")) {
        join(connection, message);
        return;
    }
    const auto seat = m_seats.find(connection);
    if (seat == m_seats.end()) {
        refuse(connection, "not-joined", "Join a room first.");
        return;
    }
    if (kind == QLatin1String("signal"))
        relay(connection, seat->second, message);
    else if (kind == QLatin1String("leave"))
        vacate(connection, true, "leave");
    // Other types are ignored, so newer clients can talk to this server.
}

void RoomHub::receivedBinary(ConnectionId connection)
{
    refuse(connection, "bad-message", "Malformed message.");
}

void RoomHub::disconnected(ConnectionId connection)
{
    vacate(connection, true, "drop");
}

int RoomHub::memberCount(const QString& room) const
{
    const auto it = m_rooms.find(room);
    return it == m_rooms.end() ? 0 : int(it->second.size());
}

void RoomHub::join(ConnectionId connection, const QJsonObject& message)
{
    const QJsonValue roomValue = message.value(QLatin1String("room"));
    const QJsonValue peerValue = message.value(QLatin1String("peerId"));
    const QJsonValue nameValue = message.value(QLatin1String("name"));
    if (!validField(roomValue, kMaxRoomLength, false) || !validField(peerValue, kMaxPeerIdLength, false)
        || !(nameValue.isUndefined() || validField(nameValue, kMaxNameLength, true))) {
        refuse(connection, "bad-join", "Invalid join request.");
        return;
    }
    const QString room = roomValue.toString();
    const QString peerId = peerValue.toString();
    const QString name = nameValue.toString();

    // A connection holds one seat; joining again gives up the previous one. The others hear of
    // it only when the seat really changes; a same-seat rejoin is announced as "peer-joined" below.
    if (const auto old = m_seats.find(connection); old != m_seats.end()) {
        const bool sameSeat = old->second.room == room && old->second.peerId == peerId;
        vacate(connection, !sameSeat, "rejoin");
    }

    auto& members = m_rooms[room];
    auto existing = std::find_if(members.begin(), members.end(),
                                 [&](const Member& m) { return m.peerId == peerId; });
    if (existing == members.end() && int(members.size()) >= m_limits.roomCapacity) {
        qCInfo(lcServer).noquote() << "refused room-full room" << room << "peer" << peerId;
        if (members.empty())
            m_rooms.erase(room);
        m_transport.send(connection, errorMessage("room-full", "This game is full."));
        m_transport.close(connection);
        return;
    }

    if (existing != members.end()) {
        // The same player coming back on a new connection: the old one is superseded. It is
        // forgotten before it is closed so its disconnect does not announce a departure.
        const ConnectionId old = existing->connection;
        m_seats.erase(old);
        existing->connection = connection;
        existing->name = name;
        qCInfo(lcServer).noquote() << "rejoin room" << room << "peer" << peerId;
        m_transport.close(old);
    } else {
        members.push_back({peerId, name, connection});
        qCInfo(lcServer).noquote() << "join room" << room << "peer" << peerId << "members" << members.size();
    }
    m_seats[connection] = {room, peerId};

    QJsonArray others;
    for (const Member& m : m_rooms[room])
        if (m.connection != connection)
            others.append(peerInfo(m.peerId, m.name));
    QJsonObject joined{{"type", "joined"}, {"peers", others}};
    if (!m_iceServers.isEmpty())
        joined.insert("iceServers", m_iceServers);
    m_transport.send(connection, joined);
    broadcast(room, connection, {{"type", "peer-joined"}, {"peer", peerInfo(peerId, name)}});
}

void RoomHub::relay(ConnectionId connection, const Seat& seat, const QJsonObject& message)
{
    const QJsonValue to = message.value(QLatin1String("to"));
    if (!to.isString())
        return;
    const auto room = m_rooms.find(seat.room);
    if (room == m_rooms.end())
        return;
    for (const Member& m : room->second) {
        if (m.peerId != to.toString() || m.connection == connection)
            continue;
        // `from` is the sender's seat, whatever the message claims.
        m_transport.send(m.connection, {{"type", "signal"},
                                        {"from", seat.peerId},
                                        {"data", message.value(QLatin1String("data"))}});
        ++m_relays;
        return;
    }
    // A peer that left while messages to it were in flight: nothing to tell anyone.
}

void RoomHub::vacate(ConnectionId connection, bool announce, const char* why)
{
    const auto seat = m_seats.find(connection);
    if (seat == m_seats.end())
        return;
    const Seat gone = seat->second;
    m_seats.erase(seat);
    auto room = m_rooms.find(gone.room);
    if (room == m_rooms.end())
        return;
    auto& members = room->second;
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [&](const Member& m) { return m.connection == connection; }),
                  members.end());
    qCInfo(lcServer).noquote() << why << "room" << gone.room << "peer" << gone.peerId << "members"
                               << members.size();
    if (members.empty()) {
        m_rooms.erase(room);
        return;
    }
    if (announce)
        broadcast(gone.room, 0, {{"type", "peer-left"}, {"peerId", gone.peerId}});
}

void RoomHub::refuse(ConnectionId connection, const QString& code, const QString& text)
{
    qCInfo(lcServer).noquote() << "refused" << code << "connection" << connection;
    m_transport.send(connection, errorMessage(code, text));
}

void RoomHub::broadcast(const QString& room, ConnectionId except, const QJsonObject& message)
{
    const auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return;
    // Copy: a transport may report a closed connection synchronously and change the room.
    const std::vector<Member> members = it->second;
    for (const Member& m : members)
        if (m.connection != except)
            m_transport.send(m.connection, message);
}

} // namespace hl::server
