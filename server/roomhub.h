#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace hl::server {

using ConnectionId = quint64;

// The signaling rooms: who is in which room, and what each message from a connection causes.
// Knows nothing of sockets: the owner feeds it connection events and carries out what it asks
// through the transport callbacks. A member's peer id always comes from its own "join", never from
// a message field. Single-threaded.
class RoomHub {
public:
    struct Limits {
        int roomCapacity = 6;
        // Text frames above this are answered with "too-large" and not parsed.
        qsizetype maxMessageBytes = 64 * 1024;
    };

    struct Transport {
        // Sends one JSON text frame to the connection.
        std::function<void(ConnectionId, const QJsonObject&)> send;
        // Ends the connection; the owner reports disconnected() for it afterwards.
        std::function<void(ConnectionId)> close;
    };

    RoomHub(Limits limits, QJsonArray iceServers, Transport transport);

    // A text frame from a connection.
    void received(ConnectionId connection, const QByteArray& utf8);
    // A binary frame: the protocol has none.
    void receivedBinary(ConnectionId connection);
    // The connection is gone; its member, if any, leaves its room.
    void disconnected(ConnectionId connection);

    [[nodiscard]] int memberCount(const QString& room) const;
    [[nodiscard]] int roomCount() const { return int(m_rooms.size()); }
    // "signal" messages delivered so far.
    [[nodiscard]] quint64 relayCount() const { return m_relays; }

private:
    struct Member {
        QString peerId;
        QString name;
        ConnectionId connection;
    };
    struct Seat {
        QString room;
        QString peerId;
    };

    void join(ConnectionId connection, const QJsonObject& message);
    void relay(ConnectionId connection, const Seat& seat, const QJsonObject& message);
    // Removes the connection's member from its room; announces "peer-left" when asked.
    void vacate(ConnectionId connection, bool announce, const char* why);
    void refuse(ConnectionId connection, const QString& code, const QString& text);
    void broadcast(const QString& room, ConnectionId except, const QJsonObject& message);

    Limits m_limits;
    QJsonArray m_iceServers;
    Transport m_transport;
    std::map<QString, std::vector<Member>> m_rooms; // members in order of arrival
    std::map<ConnectionId, Seat> m_seats;
    quint64 m_relays = 0;
};

} // namespace hl::server
