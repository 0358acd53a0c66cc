#pragma once

#include "core/clock.h"
#include "core/emitter.h"
#include "core/lifetime.h"
#include "signaling/signalingprotocolv1.h"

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

using PeerInfo = signaling::v1::PeerInfo;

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

// Payload of "error" from the server; codes "room-full" and "bad-join" end the client's reconnects.
struct SignalingError {
    QString code;
    QString message;
};

// The program's side of the signaling server (protocol in signaling/signalingprotocolv1.h): joins
// one room on one server, relays negotiation messages, and reconnects after a lost connection with
// growing delays (500 ms doubling to at most 10 s) until closed. Messages sent while the connection
// is down are dropped.
//
// A dead server or network is noticed, not waited out: a connection that has not opened 10 s after
// it was started is given up, and an open one is pinged every 10 s and given up when nothing answers
// within 5 s; either counts as a lost connection and the reconnect schedule runs.
//
// Every join presents the seat's secret: the one given at construction (kept with the player's
// identity, so a restarted program gets its seat back), or else the one the server chose at the
// first join, kept for this client's life. A "bad-join" (the seat is another's, or the join is
// malformed) ends the reconnects, as "room-full" does. Events are delivered on the GUI thread.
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
    static constexpr qint64 kOpenTimeoutMs = 10000;
    static constexpr qint64 kPingIntervalMs = 10000;
    static constexpr qint64 kPingTimeoutMs = 5000;

    // Stores the values; connects nothing. The clock drives the reconnect, open and ping timers.
    // An empty seat secret lets the server choose one.
    SignalingClient(QString url, QString room, QString peerId, QString name,
                    Clock& clock = SystemClock::instance(), QString seatSecret = {});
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
    // A ping is out and nothing has come from the server since.
    [[nodiscard]] bool awaitingAnswer() const { return m_answerTimer != 0; }
    // The delay before reconnect attempt number `attempt` (0-based).
    [[nodiscard]] static qint64 retryDelayMs(int attempt);

private:
    // GUI thread: socket events, each checked against the current socket first.
    void opened(QWebSocket* socket);
    void received(QWebSocket* socket, const QString& text);
    void failed(QWebSocket* socket);
    void lost(QWebSocket* socket);
    // Clock: the current socket did not open in time, or did not answer a ping.
    void abandon(const char* why);
    // After the current socket is gone: closed, or the next attempt scheduled.
    void afterLoss();
    void ping();
    void heard();
    void stopLivenessTimers();

    void dispatch(const QJsonObject& message);
    void send(const QJsonObject& message);
    void setStatus(const QString& status);
    // Lets a socket that is no longer current finish closing, then deletes it.
    void retire(QWebSocket* socket);

    const QString m_url;
    const QString m_room;
    const QString m_peerId;
    const QString m_name;
    QString m_secret; // empty until there is one
    Clock& m_clock;
    QWebSocket* m_ws = nullptr;
    bool m_closed = false;
    bool m_opened = false; // the current socket has opened
    bool m_errorReported = false; // the current socket's failure was reported
    int m_retry = 0;
    Clock::TimerId m_timer = 0; // reconnect
    Clock::TimerId m_openTimer = 0;
    Clock::TimerId m_pingTimer = 0;
    Clock::TimerId m_answerTimer = 0;
    QString m_status = QString::fromLatin1(kConnecting);
    Lifetime m_lifetime; // its context receives the sockets' signals and parents them; last: closes first
};

} // namespace hl::net

Q_DECLARE_METATYPE(hl::net::PeerInfo)
Q_DECLARE_METATYPE(hl::net::SignalingJoined)
Q_DECLARE_METATYPE(hl::net::SignalMessage)
Q_DECLARE_METATYPE(hl::net::SignalingError)
