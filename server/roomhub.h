#pragma once

#include "core/clock.h"
#include "signaling/signalingprotocolv1.h"
#include "server/caplog.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace hl::server {

using ConnectionId = quint64;

// The signaling rooms: who is in which room, which secret holds each seat, and what each message
// from a connection causes. Knows nothing of sockets: the owner feeds it connection events and
// carries out what it asks through the transport callbacks. A member's peer id always comes from
// its own "join", never from a message field. Single-threaded.
//
// Seats follow the protocol's rule (signaling/signalingprotocolv1.h): the first join of a peer id in a
// room binds a secret, later joins must present it. A room whose last member left keeps its
// secrets for Limits::vacantRoomKeepMs. Only the secrets' SHA-256 digests are kept.
class RoomHub {
public:
    struct Limits {
        int roomCapacity = 6;
        // Text frames above this are answered with "too-large" and not parsed.
        qsizetype maxMessageBytes = signaling::v1::kMaxMessageBytes;
        // Rooms with members at once; a join that would open another is refused with "server-full".
        int maxRooms = 2000;
        qint64 vacantRoomKeepMs = 10 * 60 * 1000;
    };

    struct Transport {
        // Sends one JSON text frame to the connection.
        std::function<void(ConnectionId, const QJsonObject&)> send;
        // Ends the connection; the owner reports disconnected() for it afterwards.
        std::function<void(ConnectionId)> close;
    };

    // Seats bound in a room beyond its capacity; past that the least recently used secret of a
    // peer id without a connection is forgotten.
    static constexpr int kSpareSeatSecrets = 16;

    RoomHub(Limits limits, QJsonArray iceServers, Transport transport, const Clock& clock);

    // A text frame from a connection.
    void received(ConnectionId connection, const QByteArray& utf8);
    // A binary frame: the protocol has none.
    void receivedBinary(ConnectionId connection);
    // The connection is gone; its member, if any, leaves its room.
    void disconnected(ConnectionId connection);

    // The connection holds a seat in some room.
    [[nodiscard]] bool isSeated(ConnectionId connection) const { return m_seats.count(connection) != 0; }
    [[nodiscard]] int memberCount(const QString& room) const;
    // Rooms with members.
    [[nodiscard]] int roomCount() const { return m_activeRooms; }
    // Rooms without members that still keep their seats' secrets.
    [[nodiscard]] int vacantRoomCount() const { return int(m_rooms.size()) - m_activeRooms; }
    // Seat secrets bound in a room, vacant or not.
    [[nodiscard]] int secretCount(const QString& room) const;
    // "signal" messages delivered so far.
    [[nodiscard]] quint64 relayCount() const { return m_relays; }

private:
    struct Member {
        QString peerId;
        QString name;
        ConnectionId connection;
    };
    struct SeatSecret {
        QByteArray digest;
        quint64 lastUse; // order of use across the hub, for forgetting the stalest first
    };
    struct Room {
        std::vector<Member> members; // in order of arrival
        std::map<QString, SeatSecret> secrets; // by peer id
        qint64 vacantSince = -1; // -1 while it has members
    };
    struct Seat {
        QString room;
        QString peerId;
    };

    void join(ConnectionId connection, const QJsonObject& message);
    // The secret the join must match, if the seat is bound: true when the join may take it.
    [[nodiscard]] bool mayTake(const Room* room, ConnectionId connection, const signaling::v1::JoinRequest& join) const;
    // Binds a secret to the seat when it has none; returns the secret when the server chose it.
    QString bind(Room& room, const signaling::v1::JoinRequest& join);
    void relay(ConnectionId connection, const Seat& seat, const QJsonObject& message);
    // Removes the connection's member from its room; announces "peer-left" when asked.
    void vacate(ConnectionId connection, bool announce, const char* why);
    // Forgets vacant rooms kept too long, and the oldest when more are kept than maxRooms.
    void forgetVacantRooms();
    void refuse(ConnectionId connection, QLatin1String code, const QString& text);
    void broadcast(const QString& room, ConnectionId except, const QJsonObject& message);

    Limits m_limits;
    QJsonArray m_iceServers;
    Transport m_transport;
    const Clock& m_clock;
    CapLog m_capLog;
    std::map<QString, Room> m_rooms;
    int m_activeRooms = 0;
    std::deque<std::pair<qint64, QString>> m_vacancies; // when each room emptied, oldest first
    std::map<ConnectionId, Seat> m_seats;
    quint64 m_relays = 0;
    quint64 m_uses = 0;
};

} // namespace hl::server
