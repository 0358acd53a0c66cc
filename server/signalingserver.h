#pragma once

#include "core/clock.h"
#include "server/admission.h"
#include "server/caplog.h"
#include "server/connectionwatch.h"
#include "server/roomhub.h"
#include "server/serverconfig.h"
#include "server/staticfiles.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace hl::server {

// One listening port that speaks both protocols: a request head asking for a WebSocket upgrade
// becomes a signaling connection of the RoomHub; any other request is a static file GET. Runs on
// the thread that created it. Destroying it closes every connection.
//
// It keeps misbehaving clients from costing others: connections are capped in all and per client
// (a refused one is answered 503), a request head must arrive within 10 s and a WebSocket must
// join within 10 s, members are pinged after 15 s of silence and dropped 10 s after an unanswered
// ping (the others hear "peer-left"), and a client whose unsent messages exceed
// ServerConfig::maxQueuedBytes is dropped instead of being queued for without end. The clock
// drives the deadlines, which are checked every second.
class SignalingServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSweepIntervalMs = 1000;
    // The system's send buffer of each connection (it doubles it). Signaling messages are small;
    // a larger buffer would only hide a client that does not read, at the system's expense.
    static constexpr int kSendBufferBytes = 64 * 1024;

    explicit SignalingServer(ServerConfig config, QObject* parent = nullptr, Clock& clock = SystemClock::instance(),
                             ConnectionWatch::Timeouts timeouts = {});
    ~SignalingServer() override;

    // Starts listening; false (with errorString()) when the address cannot be bound.
    [[nodiscard]] bool listen();
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString errorString() const { return m_error; }

    [[nodiscard]] const RoomHub& hub() const { return m_hub; }
    // Signaling connections.
    [[nodiscard]] int connectionCount() const { return int(m_sockets.size()); }
    // Connections of every kind, as counted against the caps.
    [[nodiscard]] int admittedCount() const { return m_admission->total(); }
    // Clients dropped because they did not read what was sent to them.
    [[nodiscard]] quint64 slowReaderDrops() const { return m_slowReaderDrops; }
    // Answers to the server's pings so far.
    [[nodiscard]] quint64 pongCount() const { return m_pongs; }

    // WebSocket frames a client may send; a longer one closes that client's connection. Shorter
    // ones above the hub's limit are refused with an "error" and the connection stays.
    static constexpr qint64 kMaxFrameBytes = 1024 * 1024;

private:
    struct Connection {
        QPointer<QWebSocket> socket;
        bool dropping = false; // sends are dropped until its disconnect arrives
    };

    void accept();
    void inspect(ConnectionId id, QTcpSocket* socket);
    void adoptWebSocket();
    void send(ConnectionId id, const QJsonObject& message);
    void close(ConnectionId id);
    // Cuts the connection on the next turn of the event loop, never inside a hub call.
    void drop(ConnectionId id, const char* why);
    // After a message: the connection waits for a seat or holds one.
    void followSeat(ConnectionId id);
    void sweep();

    ServerConfig m_config;
    Clock& m_clock;
    StaticFiles m_files;
    CapLog m_capLog;
    std::shared_ptr<Admission> m_admission; // shared with the tickets of the sockets
    ConnectionWatch m_watch;
    RoomHub m_hub;
    std::unique_ptr<QTcpServer> m_listener;
    std::unique_ptr<QWebSocketServer> m_upgrader;
    std::map<ConnectionId, QPointer<QTcpSocket>> m_heads; // connections still sending a request head
    std::map<ConnectionId, Connection> m_sockets;
    ConnectionId m_nextConnection = 1;
    Clock::TimerId m_sweepTimer = 0;
    quint64 m_slowReaderDrops = 0;
    quint64 m_pongs = 0;
    QString m_error;
};

} // namespace hl::server
