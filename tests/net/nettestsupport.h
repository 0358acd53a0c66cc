#pragma once

// Helpers of the networking tests: the real signaling server in-process on loopback, a raw
// WebSocket client that records what the server says, and waiting on the event loop.

#include "core/json.h"
#include "server/signalingserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QWebSocket>

#include <functional>
#include <memory>

namespace hl::test {

// Runs the event loop until pred holds; the timeout only bounds a failing test.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 15000)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

// The real server on 127.0.0.1. stop() and start() again on the same port play an outage.
class TestServer {
public:
    explicit TestServer(server::ServerConfig config = {}) : m_config(std::move(config))
    {
        m_config.address = QHostAddress::LocalHost;
        m_config.port = 0;
    }

    bool start()
    {
        m_server = std::make_unique<server::SignalingServer>(m_config);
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
    void join(const QString& room, const QString& peerId, const QString& name = QStringLiteral("Player"))
    {
        send({{"type", "join"}, {"room", room}, {"peerId", peerId}, {"name", name}});
    }

    // Waits for the next message of that type not yet taken, and takes it.
    std::optional<QJsonObject> next(const QString& type, int timeoutMs = 15000)
    {
        std::optional<QJsonObject> found;
        waitUntil(
            [&] {
                for (qsizetype i = 0; i < m_messages.size(); ++i) {
                    if (m_messages[i].value("type").toString() == type) {
                        found = m_messages.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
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

} // namespace hl::test
