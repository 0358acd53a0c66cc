#include "server/roomhub.h"

#include "core/json.h"
#include "core/randomstrings.h"
#include "server/serverlog.h"

#include <QCryptographicHash>

#include <algorithm>

namespace hl::server {

Q_LOGGING_CATEGORY(lcServer, "hearthlark.server", QtInfoMsg)

namespace v1 = signaling::v1;

namespace {

// Long enough that guessing it over the network is hopeless (about 165 bits).
constexpr int kServerSecretLength = 32;

QByteArray digestOf(const QString& secret)
{
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256);
}

// Takes as long for every pair of digests, so timing does not tell how much of a guess was right.
bool sameDigest(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

RoomHub::RoomHub(Limits limits, QJsonArray iceServers, Transport transport, const Clock& clock)
    : m_limits(limits),
      m_iceServers(std::move(iceServers)),
      m_transport(std::move(transport)),
      m_clock(clock),
      m_capLog(clock)
{
}

void RoomHub::received(ConnectionId connection, const QByteArray& utf8)
{
    if (utf8.size() > m_limits.maxMessageBytes) {
        refuse(connection, v1::code::kTooLarge, QStringLiteral("Message too large."));
        return;
    }
    const auto parsed = parseJsonText(utf8);
    if (!parsed || !parsed->isObject() || !parsed->toObject().value(v1::field::kType).isString()) {
        refuse(connection, v1::code::kBadMessage, QStringLiteral("Malformed message."));
        return;
    }
    const QJsonObject message = parsed->toObject();
    const QString kind = v1::typeOf(message);
    if (kind == v1::type::kJoin) {
        join(connection, message);
        return;
    }
    const auto seat = m_seats.find(connection);
    if (seat == m_seats.end()) {
        refuse(connection, v1::code::kNotJoined, QStringLiteral("Join a room first."));
        return;
    }
    if (kind == v1::type::kSignal)
        relay(connection, seat->second, message);
    else if (kind == v1::type::kLeave)
        vacate(connection, true, "leave");
    // Other types are ignored, so newer clients can talk to this server.
}

void RoomHub::receivedBinary(ConnectionId connection)
{
    refuse(connection, v1::code::kBadMessage, QStringLiteral("Malformed message."));
}

void RoomHub::disconnected(ConnectionId connection)
{
    vacate(connection, true, "drop");
}

int RoomHub::memberCount(const QString& room) const
{
    const auto it = m_rooms.find(room);
    return it == m_rooms.end() ? 0 : int(it->second.members.size());
}

int RoomHub::secretCount(const QString& room) const
{
    const auto it = m_rooms.find(room);
    return it == m_rooms.end() ? 0 : int(it->second.secrets.size());
}

bool RoomHub::mayTake(const Room* room, ConnectionId connection, const v1::JoinRequest& join) const
{
    if (!room)
        return true;
    const auto bound = room->secrets.find(join.peerId);
    if (bound == room->secrets.end())
        return true;
    if (join.secret.isEmpty()) {
        // Only the connection that holds the seat may repeat its join without the secret.
        const auto seat = m_seats.find(connection);
        return seat != m_seats.end() && seat->second.room == join.room && seat->second.peerId == join.peerId;
    }
    return sameDigest(bound->second.digest, digestOf(join.secret));
}

QString RoomHub::bind(Room& room, const v1::JoinRequest& join)
{
    if (const auto bound = room.secrets.find(join.peerId); bound != room.secrets.end()) {
        bound->second.lastUse = ++m_uses;
        return {};
    }
    if (int(room.secrets.size()) >= m_limits.roomCapacity + kSpareSeatSecrets) {
        // Some bound peer id has no connection: there are more secrets than seats.
        auto stalest = room.secrets.end();
        for (auto it = room.secrets.begin(); it != room.secrets.end(); ++it) {
            const bool seated = std::any_of(room.members.begin(), room.members.end(),
                                            [&](const Member& m) { return m.peerId == it->first; });
            if (!seated && (stalest == room.secrets.end() || it->second.lastUse < stalest->second.lastUse))
                stalest = it;
        }
        if (stalest != room.secrets.end())
            room.secrets.erase(stalest);
    }
    const QString chosen = join.secret.isEmpty() ? randomString(kServerSecretLength, kIdentifierAlphabet) : QString();
    room.secrets[join.peerId] = {digestOf(join.secret.isEmpty() ? chosen : join.secret), ++m_uses};
    return chosen;
}

void RoomHub::join(ConnectionId connection, const QJsonObject& message)
{
    const auto request = v1::parseJoin(message);
    if (!request) {
        refuse(connection, v1::code::kBadJoin, QStringLiteral("Invalid join request."));
        return;
    }
    forgetVacantRooms();
    const QString& roomName = request->room;
    const QString& peerId = request->peerId;

    const auto found = m_rooms.find(roomName);
    if (!mayTake(found == m_rooms.end() ? nullptr : &found->second, connection, *request)) {
        qCInfo(lcServer).noquote() << "refused seat without its secret room" << roomName << "peer" << peerId;
        m_transport.send(connection, v1::makeError(v1::code::kBadJoin,
                                                   QStringLiteral("This seat belongs to another player.")));
        return;
    }

    // A connection holds one seat; joining again gives up the previous one. The others hear of
    // it only when the seat really changes; a same-seat rejoin is announced as "peer-joined" below.
    if (const auto old = m_seats.find(connection); old != m_seats.end()) {
        const bool sameSeat = old->second.room == roomName && old->second.peerId == peerId;
        vacate(connection, !sameSeat, "rejoin");
    }

    auto existingRoom = m_rooms.find(roomName);
    const bool opensRoom = existingRoom == m_rooms.end() || existingRoom->second.members.empty();
    if (opensRoom && m_activeRooms >= m_limits.maxRooms) {
        m_capLog.reached("rooms", m_limits.maxRooms);
        m_transport.send(connection, v1::makeError(v1::code::kServerFull,
                                                   QStringLiteral("The server is full. Try again later.")));
        m_transport.close(connection);
        return;
    }
    Room& room = existingRoom != m_rooms.end() ? existingRoom->second : m_rooms[roomName];
    auto& members = room.members;
    auto existing = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.peerId == peerId; });
    if (existing == members.end() && int(members.size()) >= m_limits.roomCapacity) {
        qCInfo(lcServer).noquote() << "refused room-full room" << roomName << "peer" << peerId;
        m_transport.send(connection, v1::makeError(v1::code::kRoomFull, QStringLiteral("This game is full.")));
        m_transport.close(connection);
        return;
    }

    const QString chosenSecret = bind(room, *request);
    ConnectionId superseded = 0;
    if (existing != members.end()) {
        // The same player coming back on a new connection: the old one is superseded. It is
        // forgotten before it is closed so its disconnect does not announce a departure.
        superseded = existing->connection;
        m_seats.erase(superseded);
        existing->connection = connection;
        existing->name = request->name;
        qCInfo(lcServer).noquote() << "rejoin room" << roomName << "peer" << peerId;
    } else {
        if (members.empty()) {
            room.vacantSince = -1;
            ++m_activeRooms;
        }
        members.push_back({peerId, request->name, connection});
        qCInfo(lcServer).noquote() << "join room" << roomName << "peer" << peerId << "members" << members.size();
    }
    m_seats[connection] = {roomName, peerId};

    QJsonArray others;
    for (const Member& m : members)
        if (m.connection != connection)
            others.append(v1::makePeerInfo({m.peerId, m.name}));
    // Closing may report the old connection's end at once; it holds no seat any more.
    if (superseded)
        m_transport.close(superseded);
    m_transport.send(connection, v1::makeJoined(others, m_iceServers, chosenSecret));
    broadcast(roomName, connection, v1::makePeerJoined({peerId, request->name}));
}

void RoomHub::relay(ConnectionId connection, const Seat& seat, const QJsonObject& message)
{
    const QJsonValue to = message.value(v1::field::kTo);
    if (!to.isString())
        return;
    const auto room = m_rooms.find(seat.room);
    if (room == m_rooms.end())
        return;
    for (const Member& m : room->second.members) {
        if (m.peerId != to.toString() || m.connection == connection)
            continue;
        // `from` is the sender's seat, whatever the message claims.
        m_transport.send(m.connection, v1::makeRelayedSignal(seat.peerId, message.value(v1::field::kData)));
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
    auto& members = room->second.members;
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [&](const Member& m) { return m.connection == connection; }),
                  members.end());
    qCInfo(lcServer).noquote() << why << "room" << gone.room << "peer" << gone.peerId << "members"
                               << members.size();
    if (members.empty()) {
        // The seats' secrets stay a while, so whoever comes back first cannot take another's seat.
        room->second.vacantSince = m_clock.nowMs();
        --m_activeRooms;
        m_vacancies.emplace_back(room->second.vacantSince, gone.room);
        forgetVacantRooms();
        return;
    }
    if (announce)
        broadcast(gone.room, 0, v1::makePeerLeft(gone.peerId));
}

void RoomHub::forgetVacantRooms()
{
    const qint64 now = m_clock.nowMs();
    while (!m_vacancies.empty()) {
        const auto& [since, name] = m_vacancies.front();
        const auto room = m_rooms.find(name);
        // An entry whose room refilled, or emptied again later, is stale.
        const bool current = room != m_rooms.end() && room->second.vacantSince == since;
        const bool expired = now - since >= m_limits.vacantRoomKeepMs;
        const bool tooMany = vacantRoomCount() > m_limits.maxRooms;
        if (current && !expired && !tooMany)
            break;
        if (current)
            m_rooms.erase(room);
        m_vacancies.pop_front();
    }
}

void RoomHub::refuse(ConnectionId connection, QLatin1String code, const QString& text)
{
    qCInfo(lcServer).noquote() << "refused" << code << "connection" << connection;
    m_transport.send(connection, v1::makeError(code, text));
}

void RoomHub::broadcast(const QString& room, ConnectionId except, const QJsonObject& message)
{
    const auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return;
    // Copy: a transport may report a closed connection synchronously and change the room.
    const std::vector<Member> members = it->second.members;
    for (const Member& m : members)
        if (m.connection != except)
            m_transport.send(m.connection, message);
}

} // namespace hl::server
