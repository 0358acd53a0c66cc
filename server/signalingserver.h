#pragma once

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
class SignalingServer : public QObject {
    Q_OBJECT
public:
    explicit SignalingServer(ServerConfig config, QObject* parent = nullptr);
    ~SignalingServer() override;

    // Starts listening; false (with errorString()) when the address cannot be bound.
    [[nodiscard]] bool listen();
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString errorString() const { return m_error; }

    [[nodiscard]] const RoomHub& hub() const { return m_hub; }
    [[nodiscard]] int connectionCount() const { return int(m_sockets.size()); }

    // WebSocket frames a client may send; a longer one closes that client's connection. Shorter
    // ones above the hub's limit are refused with an "error" and the connection stays.
    static constexpr qint64 kMaxFrameBytes = 1024 * 1024;

private:
    void accept();
    void inspect(QTcpSocket* socket);
    void adoptWebSocket();

    ServerConfig m_config;
    StaticFiles m_files;
    RoomHub m_hub;
    std::unique_ptr<QTcpServer> m_listener;
    std::unique_ptr<QWebSocketServer> m_upgrader;
    std::map<ConnectionId, QPointer<QWebSocket>> m_sockets;
    ConnectionId m_nextConnection = 1;
    QString m_error;
};

} // namespace hl::server
