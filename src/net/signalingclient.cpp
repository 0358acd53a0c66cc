/*
 * Keeps one WebSocket connection to a signaling server, joins a room over it and turns the
 * server's JSON messages into signals. connect() starts an attempt; opened() sends the join,
 * received() passes messages to dispatch(), and a loss leads through afterLoss() to a retry after
 * a growing delay, unless m_closed is set. m_ws names the current socket, and the socket handlers
 * compare theirs with it, so late events from a replaced one are ignored. Timers run on the Clock
 * passed in, and a zero id means that a timer is not running.
 */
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

namespace v1 = signaling::v1;

} // namespace

SignalingClient::SignalingClient(QString url, QString room, QString peerId, QString name, Clock& clock,
                                 QString seatSecret)
    : m_url(std::move(url)),
      m_room(std::move(room)),
      m_peerId(std::move(peerId)),
      m_name(std::move(name)),
      m_secret(std::move(seatSecret)),
      m_clock(clock)
{
}

SignalingClient::~SignalingClient()
{
    if (m_timer)
        m_clock.cancel(m_timer);
    stopLivenessTimers();
    // Closing the lifetime deletes every socket without any of their events reaching us.
    m_ws = nullptr;
    m_lifetime.close();
}

// Doubles the delay with each attempt: 0 gives kFirstRetryMs, 3 gives eight times that, capped at
// kMaxRetryMs. From 5 on the shift is skipped, because the attempt count keeps growing while the
// server is away and would in the end overflow it.
qint64 SignalingClient::retryDelayMs(int attempt)
{
    if (attempt >= 5)
        return kMaxRetryMs;
    return std::min(kMaxRetryMs, kFirstRetryMs << attempt);
}

// Returns an error text for an unusable address and then changes nothing; otherwise starts an
// attempt and returns without waiting, with the outcome told through the status. Called while a
// connection exists, it replaces that one.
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
    stopLivenessTimers();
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
    m_openTimer = m_clock.callAfter(kOpenTimeoutMs, [this] {
        m_openTimer = 0;
        abandon("not open after 10 s");
    });
    ws->open(url);
    return std::nullopt;
}

void SignalingClient::signal(const QString& to, const QJsonValue& data)
{
    send(v1::makeSignal(to, data));
}

void SignalingClient::close()
{
    m_closed = true;
    if (m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
    stopLivenessTimers();
    if (m_ws) {
        // Sent while m_ws is still set, because send() writes to m_ws; retire() then lets the
        // bytes leave before the socket goes.
        send(v1::makeLeave());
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
    // Only an opened connection resets the back-off, so the next loss waits the shortest delay
    // again.
    m_retry = 0;
    if (m_openTimer) {
        m_clock.cancel(m_openTimer);
        m_openTimer = 0;
    }
    QObject::connect(socket, &QWebSocket::pong, m_lifetime.context(), [this, socket] {
        if (socket == m_ws)
            heard();
    });
    m_pingTimer = m_clock.callAfter(kPingIntervalMs, [this] { ping(); });
    setStatus(QString::fromLatin1(kOpen));
    // m_secret may come from an earlier join's reply, so a reconnect presents the same seat
    // secret.
    send(v1::makeJoin({m_room, m_peerId, m_name, m_secret}));
}

void SignalingClient::received(QWebSocket* socket, const QString& text)
{
    if (socket != m_ws)
        return;
    // Any text, even one that does not parse, counts as the answer to a pending ping.
    heard();
    const auto parsed = parseJsonText(text);
    if (!parsed || !parsed->isObject())
        return;
    dispatch(parsed->toObject());
}

// Reports at most one error per attempt and leaves the socket alone; the retry starts from lost().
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
    afterLoss();
}

// Drops a connection that went silent, without a closing handshake. The handlers are disconnected
// before abort(), so lost() does not run for this socket and afterLoss() is called from here
// instead.
void SignalingClient::abandon(const char* why)
{
    QWebSocket* socket = m_ws;
    if (!socket)
        return;
    if (!m_errorReported) {
        m_errorReported = true;
        qCInfo(lcNet).noquote() << "signaling connection given up:" << why;
        setStatus(QString::fromLatin1(kError));
    }
    m_ws = nullptr;
    // Nothing more is expected from it; a server that comes back sees the connection reset.
    QObject::disconnect(socket, nullptr, m_lifetime.context(), nullptr);
    socket->abort();
    socket->deleteLater();
    afterLoss();
}

// Runs once lost() or abandon() has cleared m_ws. A final error from the server has set m_closed
// by then, so the connection's end becomes closed instead of another attempt.
void SignalingClient::afterLoss()
{
    stopLivenessTimers();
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

void SignalingClient::ping()
{
    // Re-armed before the checks, so the rhythm goes on even when this round sends nothing because
    // an earlier ping is still unanswered.
    m_pingTimer = m_clock.callAfter(kPingIntervalMs, [this] { ping(); });
    if (!m_ws || m_answerTimer)
        return;
    m_ws->ping();
    m_answerTimer = m_clock.callAfter(kPingTimeoutMs, [this] {
        m_answerTimer = 0;
        abandon("no answer to a ping");
    });
}

void SignalingClient::heard()
{
    if (m_answerTimer) {
        m_clock.cancel(m_answerTimer);
        m_answerTimer = 0;
    }
}

// Leaves the retry timer m_timer alone; connect(), close() and the destructor cancel that one
// themselves.
void SignalingClient::stopLivenessTimers()
{
    for (Clock::TimerId* timer : {&m_openTimer, &m_pingTimer, &m_answerTimer}) {
        if (*timer)
            m_clock.cancel(*timer);
        *timer = 0;
    }
}

// Messages of an unknown type, or without a usable peer or id, are dropped. In each branch the
// signal is emitted last, since a handler may destroy this client and no member may be touched
// afterwards.
void SignalingClient::dispatch(const QJsonObject& message)
{
    const QString type = v1::typeOf(message);
    if (type == v1::type::kJoined) {
        SignalingJoined result;
        for (const QJsonValue& p : message.value(v1::field::kPeers).toArray())
            if (const auto peer = v1::parsePeerInfo(p))
                result.peers.append(*peer);
        result.iceServers = message.value(v1::field::kIceServers).toArray();
        // A secret the server chose for this seat: the one to present on every later join.
        const QJsonValue secret = message.value(v1::field::kSecret);
        // A secret already held, given to the constructor or learned earlier, is not replaced.
        if (m_secret.isEmpty() && secret.isString())
            m_secret = secret.toString();
        joined.emit(result);
    } else if (type == v1::type::kPeerJoined) {
        if (const auto peer = v1::parsePeerInfo(message.value(v1::field::kPeer)))
            peerJoined.emit(*peer);
    } else if (type == v1::type::kPeerLeft) {
        const QJsonValue id = message.value(v1::field::kPeerId);
        if (id.isString())
            peerLeft.emit(id.toString());
    } else if (type == v1::type::kSignal) {
        const QJsonValue from = message.value(v1::field::kFrom);
        if (from.isString())
            signalReceived.emit(SignalMessage{from.toString(), message.value(v1::field::kData)});
    } else if (type == v1::type::kError) {
        const SignalingError error{message.value(v1::field::kCode).toString(),
                                   message.value(v1::field::kMessage).toString()};
        // Neither a full room nor a seat that is another's changes by trying again.
        const bool final = error.code == v1::code::kRoomFull || error.code == v1::code::kBadJoin;
        // For a full room this flag is all that changes here: when the connection ends,
        // afterLoss() sees it and does not retry.
        if (final)
            m_closed = true;
        // The server keeps a connection after "bad-join"; this side ends it, once the handlers,
        // which may destroy this client, have run.
        if (error.code == v1::code::kBadJoin && m_ws) {
            // By the time this runs a handler may have called close(), or connect(), which clears
            // m_closed and replaces the socket; the checks then leave the newer state alone.
            m_lifetime.post([this, socket = m_ws] {
                    if (!m_closed || socket != m_ws)
                        return;
                    m_ws = nullptr;
                    stopLivenessTimers();
                    retire(socket);
                    setStatus(QString::fromLatin1(kClosed));
                });
        }
        errorReceived.emit(error);
    }
}

// A message sent while the socket is not connected is dropped, not queued; after a reconnect only
// the join is sent anew.
void SignalingClient::send(const QJsonObject& message)
{
    if (!m_ws || m_ws->state() != QAbstractSocket::ConnectedState)
        return;
    m_ws->sendTextMessage(jsonText(message));
}

// Emits even when the status is unchanged: a retry reports connecting in afterLoss() and again in
// connect().
void SignalingClient::setStatus(const QString& status)
{
    m_status = status;
    statusChanged.emit(status);
}

// Lets go of a socket that is no longer wanted. It does not touch m_ws, which the caller must
// clear or replace.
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
