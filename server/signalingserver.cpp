#include "server/signalingserver.h"

#include "core/json.h"
#include "server/httpexchange.h"
#include "server/serverlog.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace hl::server {

SignalingServer::SignalingServer(ServerConfig config, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_hub(RoomHub::Limits{m_config.roomCapacity}, m_config.iceServers,
            RoomHub::Transport{
                [this](ConnectionId id, const QJsonObject& message) {
                    const auto it = m_sockets.find(id);
                    if (it != m_sockets.end() && it->second && it->second->state() == QAbstractSocket::ConnectedState)
                        it->second->sendTextMessage(jsonText(message));
                },
                [this](ConnectionId id) {
                    const auto it = m_sockets.find(id);
                    if (it != m_sockets.end() && it->second)
                        it->second->close();
                }}),
      m_upgrader(std::make_unique<QWebSocketServer>(QStringLiteral("hearthlark-server"),
                                                    QWebSocketServer::NonSecureMode))
{
    if (!m_config.modelsDir.isEmpty())
        m_files.mount(QStringLiteral("/models/"), m_config.modelsDir);
    if (!m_config.updatesDir.isEmpty())
        m_files.mount(QStringLiteral("/updates/"), m_config.updatesDir);
    // TLS, when configured, is already undone by the listening socket, so the upgrader always
    // sees plain text.
    connect(m_upgrader.get(), &QWebSocketServer::newConnection, this, &SignalingServer::adoptWebSocket);
}

SignalingServer::~SignalingServer()
{
    // The connections go without telling the hub: it dies with us.
    for (auto& [id, socket] : m_sockets) {
        if (!socket)
            continue;
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    m_sockets.clear();
}

bool SignalingServer::listen()
{
    if (m_config.tls) {
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(*m_config.tls);
        m_listener = std::move(ssl);
    } else {
        m_listener = std::make_unique<QTcpServer>();
    }
    connect(m_listener.get(), &QTcpServer::pendingConnectionAvailable, this, &SignalingServer::accept);
    if (!m_listener->listen(m_config.address, m_config.port)) {
        m_error = m_listener->errorString();
        return false;
    }
    qCInfo(lcServer).noquote() << "listening on" << m_config.address.toString() << port()
                               << (m_config.tls ? "(TLS)" : "(plain)");
    return true;
}

quint16 SignalingServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

void SignalingServer::accept()
{
    while (m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
        if (socket->bytesAvailable() > 0)
            inspect(socket);
    }
}

void SignalingServer::inspect(QTcpSocket* socket)
{
    // Peek, so that a WebSocket upgrade hands the untouched request to the upgrader.
    const QByteArray received = socket->peek(kMaxRequestHeadBytes + 1);
    const qsizetype end = requestHeadEnd(received);
    if (end < 0) {
        if (received.size() > kMaxRequestHeadBytes) {
            socket->disconnect(this);
            HttpExchange::reject(socket, 431);
        }
        return;
    }
    socket->disconnect(this);
    const auto request = parseRequestHead(received.left(end));
    if (request && request->isWebSocketUpgrade()) {
        m_upgrader->handleConnection(socket);
        return;
    }
    socket->read(end);
    if (!request)
        HttpExchange::reject(socket, 400);
    else
        HttpExchange::start(socket, *request, m_files);
}

void SignalingServer::adoptWebSocket()
{
    while (m_upgrader->hasPendingConnections()) {
        QWebSocket* socket = m_upgrader->nextPendingConnection();
        socket->setParent(this);
        socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
        const ConnectionId id = m_nextConnection++;
        m_sockets[id] = socket;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString& text) { m_hub.received(id, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, id](const QByteArray&) { m_hub.receivedBinary(id); });
        connect(socket, &QWebSocket::disconnected, this, [this, id, socket] {
            m_sockets.erase(id);
            m_hub.disconnected(id);
            socket->deleteLater();
        });
    }
}

} // namespace hl::server
