/*
 * Accepts TCP or TLS connections on one port and sorts them by their first request. A new socket
 * passes the admission caps, then waits in m_heads until its request head is complete; inspect()
 * hands it either to HttpExchange or to the WebSocket upgrader, whose result adoptWebSocket()
 * enters in m_sockets. From there messages go to the hub, which answers through the send() and
 * close() callbacks. ConnectionWatch holds the deadline of a connection in either map, and sweep()
 * carries out what has fallen due. Ids come from one counter, so an upgraded connection gets a new
 * one.
 */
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

namespace {
using Phase = ConnectionWatch::Phase;

const char* dropReason(Phase phase)
{
    switch (phase) {
    case Phase::RequestHead: return "request head too slow";
    case Phase::AwaitingJoin: return "no join";
    case Phase::Member: return "silent";
    case Phase::Closing: return "close unanswered";
    }
    return "";
}
} // namespace

// The members are built from m_config, not from the parameter, which has been moved from by then;
// this relies on m_config being declared ahead of them. The upgrader never listens itself: it is
// only handed sockets that inspect() has recognised.
SignalingServer::SignalingServer(ServerConfig config, QObject* parent, Clock& clock, ConnectionWatch::Timeouts timeouts)
    : QObject(parent),
      m_config(std::move(config)),
      m_clock(clock),
      m_capLog(clock),
      m_admission(std::make_shared<Admission>(
          Admission::Caps{m_config.maxConnections, m_config.maxConnectionsPerClient})),
      m_watch(timeouts),
      m_hub(RoomHub::Limits{.roomCapacity = m_config.roomCapacity, .maxRooms = m_config.maxRooms}, m_config.iceServers,
            RoomHub::Transport{[this](ConnectionId id, const QJsonObject& message) { send(id, message); },
                               [this](ConnectionId id) { close(id); }},
            clock),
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
    // The timer's callback holds a bare `this`, so it must not outlive the server.
    if (m_sweepTimer)
        m_clock.cancel(m_sweepTimer);
    // The connections go without telling the hub: it dies with us.
    for (auto& [id, connection] : m_sockets) {
        QWebSocket* socket = connection.socket;
        if (!socket)
            continue;
        // abort() can report the disconnect at once, and the handler would erase from m_sockets
        // while this loop walks it. Cutting the signals first prevents that.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    m_sockets.clear();
    // These sockets are children of this object and are deleted by the QObject base, after the
    // maps are gone. No handler that uses the maps may run by then.
    for (auto& [id, socket] : m_heads)
        if (socket)
            socket->disconnect(this);
}

bool SignalingServer::listen()
{
    if (m_config.tls) {
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(*m_config.tls);
        // accept() sees a TLS socket only after its handshake, so the watch cannot time the
        // handshake itself. It gets the same limit as a request head.
        ssl->setHandshakeTimeout(int(m_watch.timeouts().requestHeadMs));
        m_listener = std::move(ssl);
    } else {
        m_listener = std::make_unique<QTcpServer>();
    }
    // Unlike newConnection, this signal comes when the socket is really in the queue, which for
    // TLS is after the handshake.
    connect(m_listener.get(), &QTcpServer::pendingConnectionAvailable, this, &SignalingServer::accept);
    if (!m_listener->listen(m_config.address, m_config.port)) {
        m_error = m_listener->errorString();
        return false;
    }
    qCInfo(lcServer).noquote() << "listening on" << m_config.address.toString() << port()
                               << (m_config.tls ? "(TLS)" : "(plain)");
    // Listening again must not start a second chain of sweeps, since each sweep schedules the
    // next.
    if (!m_sweepTimer)
        m_sweepTimer = m_clock.callAfter(kSweepIntervalMs, [this] { sweep(); });
    return true;
}

// Gives 0 before listen(). When port 0 was configured, this is the port the system chose.
quint16 SignalingServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

void SignalingServer::accept()
{
    while (m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        // The listener would otherwise own the socket and delete it along with itself.
        socket->setParent(this);
        const QHostAddress address = socket->peerAddress();
        const Admission::Verdict verdict = m_admission->admit(address);
        // A refused socket gets no ticket, no id and no deadline here; answering it is left to
        // HttpExchange.
        if (verdict != Admission::Verdict::Admitted) {
            if (verdict == Admission::Verdict::TooMany)
                m_capLog.reached("connections", m_admission->caps().total);
            else
                m_capLog.reached("connections per client", m_admission->caps().perClient);
            HttpExchange::reject(socket, 503);
            continue;
        }
        // Counted for as long as the socket lives, whoever ends up owning it.
        new AdmissionTicket(m_admission, address, socket);
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
        const ConnectionId id = m_nextConnection++;
        m_heads[id] = socket;
        m_watch.enter(id, Phase::RequestHead, m_clock.nowMs());
        connect(socket, &QTcpSocket::readyRead, this, [this, id, socket] { inspect(id, socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id, socket] {
            m_heads.erase(id);
            m_watch.forget(id);
            socket->deleteLater();
        });
        // Data that arrived before readyRead was connected may raise no further signal, so look at
        // it now.
        if (socket->bytesAvailable() > 0)
            inspect(id, socket);
    }
}

// Runs on each arrival of data until the head is complete or too long, then gives the socket to
// its next owner exactly once.
void SignalingServer::inspect(ConnectionId id, QTcpSocket* socket)
{
    // Peek, so that a WebSocket upgrade hands the untouched request to the upgrader.
    const QByteArray received = socket->peek(kMaxRequestHeadBytes + 1);
    const qsizetype end = requestHeadEnd(received);
    if (end < 0 && received.size() <= kMaxRequestHeadBytes)
        return;
    // The head stage ends here whatever the outcome. Both handlers have to go, or ours would keep
    // inspecting the new owner's data and delete the socket on disconnect.
    m_heads.erase(id);
    m_watch.forget(id);
    QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    QObject::disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
    if (end < 0) {
        HttpExchange::reject(socket, 431);
        return;
    }
    const auto request = parseRequestHead(received.left(end));
    if (request && request->isWebSocketUpgrade()) {
        // The WebSocket made of it does not own it: it goes when the connection ends, after the
        // WebSocket has reported its own end.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_upgrader->handleConnection(socket);
        return;
    }
    // For plain HTTP the peeked head is still in the socket's buffer; take it out so that only
    // what follows it is left to read.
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
        // Limiting frames alone would let a client build a huge message out of many of them, so
        // whole messages have the same limit.
        socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
        const ConnectionId id = m_nextConnection++;
        m_sockets[id] = {socket};
        m_watch.enter(id, Phase::AwaitingJoin, m_clock.nowMs());
        // The hub may seat, refuse or close the connection while it handles the text, so the phase
        // is updated only afterwards.
        connect(socket, &QWebSocket::textMessageReceived, this, [this, id](const QString& text) {
            m_watch.heard(id, m_clock.nowMs());
            m_hub.received(id, text.toUtf8());
            followSeat(id);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray&) {
            m_watch.heard(id, m_clock.nowMs());
            m_hub.receivedBinary(id);
        });
        connect(socket, &QWebSocket::pong, this, [this, id] {
            ++m_pongs;
            m_watch.heard(id, m_clock.nowMs());
        });
        // The entry goes before the hub is told, so anything the hub sends while announcing the
        // departure finds no socket for this id. The socket is still emitting this signal, hence
        // deleteLater().
        connect(socket, &QWebSocket::disconnected, this, [this, id, socket] {
            m_sockets.erase(id);
            m_watch.forget(id);
            m_hub.disconnected(id);
            socket->deleteLater();
        });
    }
}

// Messages for a connection that is gone, closing or being dropped are silently discarded, so the
// hub need not check before sending.
void SignalingServer::send(ConnectionId id, const QJsonObject& message)
{
    const auto it = m_sockets.find(id);
    if (it == m_sockets.end() || it->second.dropping)
        return;
    QWebSocket* socket = it->second.socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QString text = jsonText(message);
    // With a limit of 1048576, 1048000 bytes queued and a text of 600, the sum is 1048600 and the
    // flush is tried. If that empties the queue, the text is sent as usual; if nothing moves, the
    // client is dropped.
    if (socket->bytesToWrite() + text.size() > m_config.maxQueuedBytes) {
        // What is still queued may only be waiting for this turn of the event loop: hand it to
        // the system first, and drop the client only if the system cannot take it either.
        socket->flush();
        if (socket->bytesToWrite() + text.size() > m_config.maxQueuedBytes) {
            ++m_slowReaderDrops;
            drop(id, "slow reader");
            return;
        }
    }
    socket->sendTextMessage(text);
}

void SignalingServer::close(ConnectionId id)
{
    const auto it = m_sockets.find(id);
    if (it == m_sockets.end() || !it->second.socket)
        return;
    // The deadline is set before closing, so that a client that never answers the close is still
    // cut by sweep(). In the other order, a connection that ended at once would leave a stale
    // entry in the watch.
    m_watch.enter(id, Phase::Closing, m_clock.nowMs());
    it->second.socket->close();
}

// The `dropping` flag makes repeated calls harmless and stops further sends while the abort is
// pending.
void SignalingServer::drop(ConnectionId id, const char* why)
{
    const auto it = m_sockets.find(id);
    if (it == m_sockets.end() || it->second.dropping)
        return;
    it->second.dropping = true;
    qCInfo(lcServer).noquote() << "dropped connection" << id << "-" << why;
    // An immediate abort could run the disconnected handler, and with it m_hub.disconnected(),
    // while the hub is still sending to a room. Queued on the socket, the call is discarded if the
    // socket is deleted first.
    if (QWebSocket* socket = it->second.socket)
        QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
}

void SignalingServer::followSeat(ConnectionId id)
{
    // No phase means the connection ended during the hub call. A closing one keeps its deadline:
    // moving it back to another phase would cancel the limit set by close().
    const Phase* phase = m_watch.phase(id);
    if (!phase || *phase == Phase::Closing)
        return;
    m_watch.enter(id, m_hub.isSeated(id) ? Phase::Member : Phase::AwaitingJoin, m_clock.nowMs());
}

// The clock calls this, not the hub, so connections can be aborted directly here instead of
// through drop().
void SignalingServer::sweep()
{
    m_sweepTimer = m_clock.callAfter(kSweepIntervalMs, [this] { sweep(); });
    for (const ConnectionWatch::Due& due : m_watch.sweep(m_clock.nowMs())) {
        if (due.phase == Phase::RequestHead) {
            // Looked up by id, because abort() can run the disconnected handler at once, which
            // erases the entry from its map.
            const auto head = m_heads.find(due.connection);
            if (head != m_heads.end() && head->second) {
                qCInfo(lcServer).noquote() << "dropped connection" << due.connection << "-" << dropReason(due.phase);
                head->second->abort();
            }
            continue;
        }
        const auto it = m_sockets.find(due.connection);
        if (it == m_sockets.end() || !it->second.socket)
            continue;
        if (due.action == ConnectionWatch::Action::Ping) {
            it->second.socket->ping();
        } else {
            qCInfo(lcServer).noquote() << "dropped connection" << due.connection << "-" << dropReason(due.phase);
            it->second.socket->abort();
        }
    }
}

} // namespace hl::server
