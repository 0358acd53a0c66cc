/*
 * Accepts connections, gathers each request until its body is complete, records it and answers
 * from the route table. Bytes pass from serve(), which parses, to answer(), which picks a route,
 * writes the reply and closes the connection. While holding, the parsed request waits in a list
 * together with its socket until release() sends it on to answer(). Everything runs in the
 * thread's Qt event loop, handlers included, so a handler that blocks stops the whole server.
 */
#pragma once

// A small HTTP/1.1 server on loopback for tests: answers from routes the test sets (fixed
// answers or handlers) and records every request it received. One request per connection. While
// holding, requests are recorded but their answers wait for release(), so a test can look at a
// client with requests in flight.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace hl::test {

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Written after the fixed headers and in addition to them; a Content-Type given here does not
    // replace contentType.
    QList<QPair<QByteArray, QByteArray>> headers;
};

struct HttpSeen {
    QByteArray method;
    QByteArray target; // path and query as sent
    // A header sent more than once keeps its last value.
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class LocalHttpServer : public QObject {
public:
    using Handler = std::function<HttpAnswer(const HttpSeen&)>;

    // Port 0 picks a free port.
    explicit LocalHttpServer(quint16 port = 0)
    {
        m_server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const
    {
        // The path is put in last, so percent escapes such as "%20" in it are not mistaken for
        // place markers.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery));
    }

    // Answers for an exact path (query ignored) or, with a trailing '*', a path prefix.
    void route(const QString& path, HttpAnswer answer)
    {
        m_routes[path] = [answer](const HttpSeen&) { return answer; };
    }
    // Setting a path again replaces its route, which is how a test swaps a normal answer for a
    // failure.
    void route(const QString& path, Handler handler) { m_routes[path] = std::move(handler); }

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] const QList<HttpSeen>& requests() const { return m_seen; }
    // Held requests have their own copies and are still answered after this.
    void clearRequests() { m_seen.clear(); }

    void hold() { m_holding = true; }
    [[nodiscard]] int heldCount() const { return int(m_held.size()); }
    // Answers every held request, in arrival order, and stops holding.
    void release()
    {
        m_holding = false;
        // Moved to a local list first, so a handler that lets new requests in, or calls hold()
        // again, cannot change the list being walked.
        const auto held = std::move(m_held);
        m_held.clear();
        for (const auto& [socket, seen] : held)
            if (socket)
                answer(socket, seen);
    }

private:
    void serve(QTcpSocket* socket)
    {
        // Shared by the two lambdas below, because a request may arrive in several pieces; freed
        // when the socket disconnects.
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            HttpSeen seen;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            // "GET /a?b=1 HTTP/1.1" gives the method "GET" and the target "/a?b=1". value() yields
            // an empty array for a missing part instead of failing.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            seen.method = first.value(0);
            seen.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    seen.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            const int length = seen.headers.value("content-length", "0").toInt();
            // The 4 is the blank line's "\r\n\r\n". With headers ending at 100 and a length of 20,
            // nothing is recorded before 124 bytes are in; until then each new piece parses from
            // the start again.
            if (buffer->size() < end + 4 + length)
                return;
            seen.body = buffer->mid(end + 4, length);
            buffer->clear();
            m_seen.append(seen);
            if (m_holding)
                m_held.append({QPointer<QTcpSocket>(socket), seen});
            else
                answer(socket, seen);
        });
    }

    void answer(QTcpSocket* socket, const HttpSeen& seen)
    {
        const QString path = QUrl(QString::fromUtf8(seen.target)).path();
        HttpAnswer a{404, R"({"object":"error","details":"Not found"})", "application/json", {}};
        if (auto it = m_routes.find(path); it != m_routes.end()) {
            a = it.value()(seen);
        } else {
            for (auto r = m_routes.begin(); r != m_routes.end(); ++r)
                if (r.key().endsWith(u'*') && path.startsWith(r.key().chopped(1))) {
                    a = r.value()(seen);
                    break;
                }
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        out += "Content-Type: " + a.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        out += "Connection: close\r\n";
        for (const auto& [name, value] : a.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n" + a.body;
        socket->write(out);
        // Closes only after the pending bytes are written, so the reply is not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QString, Handler> m_routes;
    QList<HttpSeen> m_seen;
    bool m_holding = false;
    QList<QPair<QPointer<QTcpSocket>, HttpSeen>> m_held;
};

} // namespace hl::test
