#pragma once

// Helpers of the networking tests: the real signaling server in-process on loopback, a raw
// WebSocket client that records what the server says, and waiting on the event loop.

#include "core/json.h"
#include "signaling/signalingprotocolv1.h"
#include "server/signalingserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <optional>

namespace hl::test {

// Runs the event loop until pred holds; the timeout only bounds a failing test.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 15000)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

// Waits for the first message of that type in `messages`, and takes it out.
inline std::optional<QJsonObject> takeNext(QList<QJsonObject>& messages, const QString& type, int timeoutMs)
{
    std::optional<QJsonObject> found;
    waitUntil(
        [&] {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                if (messages[i].value("type").toString() == type) {
                    found = messages.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// The real server on 127.0.0.1. stop() and start() again on the same port play an outage. A
// ManualClock given here moves the server's deadlines.
class TestServer {
public:
    explicit TestServer(server::ServerConfig config = {}, Clock* clock = nullptr)
        : m_config(std::move(config)), m_clock(clock)
    {
        m_config.address = QHostAddress::LocalHost;
        m_config.port = 0;
    }

    bool start()
    {
        m_server = std::make_unique<server::SignalingServer>(m_config, nullptr,
                                                             m_clock ? *m_clock : SystemClock::instance());
        if (!m_server->listen())
            return false;
        m_config.port = m_server->port();
        return true;
    }
    void stop() { m_server.reset(); }

    [[nodiscard]] quint16 port() const { return m_config.port; }
    [[nodiscard]] QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_config.port); }
    [[nodiscard]] server::SignalingServer& server() { return *m_server; }
    [[nodiscard]] bool running() const { return bool(m_server); }

private:
    server::ServerConfig m_config;
    Clock* m_clock;
    std::unique_ptr<server::SignalingServer> m_server;
};

// A bare WebSocket client that keeps every JSON message the server sends.
class WsProbe {
public:
    explicit WsProbe(const QString& url)
    {
        QObject::connect(&m_ws, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const auto v = parseJsonText(text);
            m_messages.append(v && v->isObject() ? v->toObject() : QJsonObject{{"unparsed", text}});
        });
        QObject::connect(&m_ws, &QWebSocket::disconnected, [this] { m_closed = true; });
        m_ws.open(QUrl(url));
    }

    bool waitOpen() { return waitUntil([this] { return m_ws.state() == QAbstractSocket::ConnectedState; }); }
    void send(const QJsonObject& message) { m_ws.sendTextMessage(jsonText(message)); }
    void sendRaw(const QString& text) { m_ws.sendTextMessage(text); }
    // Joins with the seat secret a real client keeps with its identity: the same one for every
    // probe of the peer id, unless told otherwise (an empty secret sends none).
    void join(const QString& room, const QString& peerId, const QString& name = QStringLiteral("Player"),
              std::optional<QString> secret = std::nullopt)
    {
        send(signaling::v1::makeJoin({room, peerId, name, secret.value_or(seatSecretOf(peerId))}));
    }
    static QString seatSecretOf(const QString& peerId) { return QStringLiteral("seat-secret-of-") + peerId; }

    // Waits for the next message of that type not yet taken, and takes it.
    std::optional<QJsonObject> next(const QString& type, int timeoutMs = 15000)
    {
        return takeNext(m_messages, type, timeoutMs);
    }

    [[nodiscard]] int count(const QString& type) const
    {
        int n = 0;
        for (const auto& m : m_messages)
            n += m.value("type").toString() == type;
        return n;
    }
    [[nodiscard]] const QList<QJsonObject>& messages() const { return m_messages; }
    [[nodiscard]] bool closed() const { return m_closed; }
    QWebSocket& socket() { return m_ws; }

private:
    QWebSocket m_ws;
    QList<QJsonObject> m_messages;
    bool m_closed = false;
};

// A WebSocket client on a bare TCP socket, for clients that misbehave: it never answers pings,
// and it can stop reading altogether so that what the server sends piles up.
class RawWebSocket {
public:
    explicit RawWebSocket(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            if (m_reading)
                pump();
        });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // Connects and completes the upgrade.
    bool open()
    {
        if (!waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }))
            return false;
        m_socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        return waitUntil([this] { return m_upgraded || m_closed; }) && m_upgraded;
    }

    // One masked text frame (the mask is zero, which leaves the payload as it is).
    void send(const QJsonObject& message)
    {
        const QByteArray payload = jsonBytes(message);
        QByteArray frame(1, char(0x81));
        if (payload.size() < 126) {
            frame += char(0x80 | payload.size());
        } else {
            frame += char(0x80 | 126);
            frame += char((payload.size() >> 8) & 0xff);
            frame += char(payload.size() & 0xff);
        }
        frame += QByteArray(4, '\0');
        m_socket.write(frame + payload);
    }

    // From now on nothing more is read from the system, whose buffers then fill up.
    void stopReading()
    {
        m_reading = false;
        m_socket.setReadBufferSize(1);
    }

    std::optional<QJsonObject> next(const QString& type, int timeoutMs = 15000)
    {
        return takeNext(m_messages, type, timeoutMs);
    }
    [[nodiscard]] bool closed() const { return m_closed; }
    QTcpSocket& socket() { return m_socket; }

private:
    void pump()
    {
        m_buffer += m_socket.readAll();
        if (!m_upgraded) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_upgraded = m_buffer.startsWith("HTTP/1.1 101");
            m_buffer.remove(0, end + 4);
        }
        // Frames from a server are unmasked.
        while (m_buffer.size() >= 2) {
            const int opcode = m_buffer[0] & 0x0f;
            qint64 length = m_buffer[1] & 0x7f;
            qsizetype header = 2;
            if (length == 126) {
                if (m_buffer.size() < 4)
                    return;
                length = (quint8(m_buffer[2]) << 8) | quint8(m_buffer[3]);
                header = 4;
            } else if (length == 127) {
                if (m_buffer.size() < 10)
                    return;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | quint8(m_buffer[i]);
                header = 10;
            }
            if (m_buffer.size() < header + length)
                return;
            if (opcode == 1) {
                const auto v = parseJsonText(m_buffer.mid(header, length));
                if (v && v->isObject())
                    m_messages.append(v->toObject());
            }
            m_buffer.remove(0, header + length);
        }
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<QJsonObject> m_messages;
    bool m_upgraded = false;
    bool m_reading = true;
    bool m_closed = false;
};

} // namespace hl::test
