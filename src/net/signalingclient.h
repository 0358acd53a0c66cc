#pragma once

#include "core/clock.h"
#include "core/emitter.h"
#include "core/lifetime.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

class QObject;
class QWebSocket;

namespace hl::net {

// A room member as the signaling server names it.
struct PeerInfo {
    QString peerId;
    QString name;
    friend bool operator==(const PeerInfo&, const PeerInfo&) = default;
};

// Payload of "joined": everyone else already in the room, and the server's extra ICE servers.
struct SignalingJoined {
    QList<PeerInfo> peers;
    QJsonArray iceServers;
};

// Payload of "signal": a negotiation message relayed from another member.
struct SignalMessage {
    QString from;
    QJsonValue data;
};

// Payload of "error" from the server; code "room-full" ends the client's reconnects.
struct SignalingError {
    QString code;
    QString message;
};

// The program's side of the signaling server: joins one room on one server, relays negotiation
// messages, and reconnects after a lost connection with growing delays (500 ms doubling to at most
// 10 s) until closed. Messages sent while the connection is down are dropped.
// Events are delivered on the GUI thread.
class SignalingClient : public Emitter {
public:
    Event<QString> statusChanged; // on every change, repeats included
    Event<SignalingJoined> joined;
    Event<PeerInfo> peerJoined;
    Event<QString> peerLeft; // the peer id
    Event<SignalMessage> signalReceived;
    Event<SignalingError> errorReceived;

    static constexpr auto kConnecting = "connecting";
    static constexpr auto kOpen = "open";
    static constexpr auto kError = "error";
    static constexpr auto kClosed = "closed";

    static constexpr qint64 kFirstRetryMs = 500;
    static constexpr qint64 kMaxRetryMs = 10000;

    // Stores the four values; connects nothing. The clock drives the reconnect timer.
    SignalingClient(QString url, QString room, QString peerId, QString name,
                    Clock& clock = SystemClock::instance());
    ~SignalingClient() override;

    // Opens a new connection (ending none). Returns an error text, and connects nothing, when the
    // address is not a ws:// or wss:// URL.
    [[nodiscard]] std::optional<QString> connect();
    // Sends {"type":"signal", to, data} while connected; otherwise drops it.
    void signal(const QString& to, const QJsonValue& data);
    // Says "leave" when connected, closes, and stops reconnecting. connect() may start over.
    void close();

    [[nodiscard]] QString status() const { return m_status; }
    [[nodiscard]] QString peerId() const { return m_peerId; }
    [[nodiscard]] int retry() const { return m_retry; }
    // The delay before reconnect attempt number `attempt` (0-based).
    [[nodiscard]] static qint64 retryDelayMs(int attempt);

private:
    // GUI thread: socket events, each checked against the current socket first.
    void opened(QWebSocket* socket);
    void received(QWebSocket* socket, const QString& text);
    void failed(QWebSocket* socket);
    void lost(QWebSocket* socket);

    void dispatch(const QJsonObject& message);
    void send(const QJsonObject& message);
    void setStatus(const QString& status);
    // Lets a socket that is no longer current finish closing, then deletes it.
    void retire(QWebSocket* socket);

    const QString m_url;
    const QString m_room;
    const QString m_peerId;
    const QString m_name;
    Clock& m_clock;
    QWebSocket* m_ws = nullptr;
    bool m_closed = false;
    bool m_opened = false; // the current socket has opened
    bool m_errorReported = false; // the current socket's failure was reported
    int m_retry = 0;
    Clock::TimerId m_timer = 0;
    QString m_status = QString::fromLatin1(kConnecting);
    Lifetime m_lifetime; // its context receives the sockets' signals and parents them; last: closes first
};

} // namespace hl::net

Q_DECLARE_METATYPE(hl::net::PeerInfo)
Q_DECLARE_METATYPE(hl::net::SignalingJoined)
Q_DECLARE_METATYPE(hl::net::SignalMessage)
Q_DECLARE_METATYPE(hl::net::SignalingError)
