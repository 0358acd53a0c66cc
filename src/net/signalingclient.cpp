#include "net/signalingclient.h"

#include "core/json.h"
#include "net/netlog.h"

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

namespace hl::net {

Q_LOGGING_CATEGORY(lcNet, "hearthlark.net", QtInfoMsg)

namespace {

// Anything a signaling server sends is small; a larger frame is a broken or hostile server.
constexpr quint64 kMaxIncomingBytes = 1024 * 1024;

std::optional<PeerInfo> peerInfoFrom(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QLatin1String("peerId"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return PeerInfo{id.toString(), o.value(QLatin1String("name")).toString()};
}

} // namespace

SignalingClient::SignalingClient(QString url, QString room, QString peerId, QString name, Clock& clock)
    : m_url(std::move(url)),
      m_room(std::move(room)),
      m_peerId(std::move(peerId)),
      m_name(std::move(name)),
      m_clock(clock)
{
}

SignalingClient::~SignalingClient()
{
    if (m_timer)
        m_clock.cancel(m_timer);
    // Closing the lifetime deletes every socket without any of their events reaching us.
    m_ws = nullptr;
    m_lifetime.close();
}

qint64 SignalingClient::retryDelayMs(int attempt)
{
    if (attempt >= 5)
        return kMaxRetryMs;
    return std::min(kMaxRetryMs, kFirstRetryMs << attempt);
}

std::optional<QString> SignalingClient::connect()
{
    const QUrl url(m_url);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")))
        return QStringLiteral("Invalid signaling server address: %1").arg(m_url);

    m_closed = false;
    if (m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
    setStatus(QString::fromLatin1(kConnecting));
    if (m_ws)
        retire(m_ws);

    m_opened = false;
    m_errorReported = false;
    auto* ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, m_lifetime.context());
    ws->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
    ws->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    m_ws = ws;
    QObject::connect(ws, &QWebSocket::connected, m_lifetime.context(), [this, ws] { opened(ws); });
    QObject::connect(ws, &QWebSocket::textMessageReceived, m_lifetime.context(),
                     [this, ws](const QString& text) { received(ws, text); });
    QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), m_lifetime.context(),
                     [this, ws] { failed(ws); });
    QObject::connect(ws, &QWebSocket::disconnected, m_lifetime.context(), [this, ws] { lost(ws); });
    ws->open(url);
    return std::nullopt;
}

void SignalingClient::signal(const QString& to, const QJsonValue& data)
{
    send({{"type", "signal"}, {"to", to}, {"data", data}});
}

void SignalingClient::close()
{
    m_closed = true;
    if (m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
    if (m_ws) {
        send({{"type", "leave"}});
        QWebSocket* ws = m_ws;
        m_ws = nullptr;
        retire(ws);
    }
    setStatus(QString::fromLatin1(kClosed));
}

void SignalingClient::opened(QWebSocket* socket)
{
    if (socket != m_ws)
        return;
    m_opened = true;
    m_retry = 0;
    setStatus(QString::fromLatin1(kOpen));
    send({{"type", "join"}, {"room", m_room}, {"peerId", m_peerId}, {"name", m_name}});
}

void SignalingClient::received(QWebSocket* socket, const QString& text)
{
    if (socket != m_ws)
        return;
    const auto parsed = parseJsonText(text);
    if (!parsed || !parsed->isObject())
        return;
    dispatch(parsed->toObject());
}

void SignalingClient::failed(QWebSocket* socket)
{
    if (socket != m_ws || m_errorReported)
        return;
    m_errorReported = true;
    qCInfo(lcNet).noquote() << "signaling connection error:" << socket->errorString();
    setStatus(QString::fromLatin1(kError));
}

void SignalingClient::lost(QWebSocket* socket)
{
    if (socket != m_ws)
        return;
    // Qt reports a refused or broken connection's error after its close, if at all; a connection
    // that never opened, or ended without a proper close, failed all the same.
    if (!m_opened || socket->closeCode() != QWebSocketProtocol::CloseCodeNormal)
        failed(socket);
    m_ws = nullptr;
    socket->deleteLater();
    if (m_closed) {
        setStatus(QString::fromLatin1(kClosed));
        return;
    }
    setStatus(QString::fromLatin1(kConnecting));
    const qint64 delay = retryDelayMs(m_retry);
    ++m_retry;
    m_timer = m_clock.callAfter(delay, [this] {
        m_timer = 0;
        (void)connect(); // the address was accepted before, so it still is
    });
}

void SignalingClient::dispatch(const QJsonObject& message)
{
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == QLatin1String("joined")) {
        SignalingJoined result;
        for (const QJsonValue& p : message.value(QLatin1String("peers")).toArray())
            if (const auto peer = peerInfoFrom(p))
                result.peers.append(*peer);
        result.iceServers = message.value(QLatin1String("iceServers")).toArray();
        joined.emit(result);
    } else if (type == QLatin1String("peer-joined")) {
        if (const auto peer = peerInfoFrom(message.value(QLatin1String("peer"))))
            peerJoined.emit(*peer);
    } else if (type == QLatin1String("peer-left")) {
        const QJsonValue id = message.value(QLatin1String("peerId"));
        if (id.isString())
            peerLeft.emit(id.toString());
    } else if (type == QLatin1String("signal")) {
        const QJsonValue from = message.value(QLatin1String("from"));
        if (from.isString())
            signalReceived.emit(SignalMessage{from.toString(), message.value(QLatin1String("data"))});
    } else if (type == QLatin1String("error")) {
        const SignalingError error{message.value(QLatin1String("code")).toString(),
                                   message.value(QLatin1String("message")).toString()};
        if (error.code == QLatin1String("room-full"))
            m_closed = true;
        errorReceived.emit(error);
    }
}

void SignalingClient::send(const QJsonObject& message)
{
    if (!m_ws || m_ws->state() != QAbstractSocket::ConnectedState)
        return;
    m_ws->sendTextMessage(jsonText(message));
}

void SignalingClient::setStatus(const QString& status)
{
    m_status = status;
    statusChanged.emit(status);
}

void SignalingClient::retire(QWebSocket* socket)
{
    // Its queued bytes ("leave") still go out: the socket is deleted only once it has closed.
    QObject::disconnect(socket, nullptr, m_lifetime.context(), nullptr);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close();
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace hl::net
