#pragma once

#include "server/httprequest.h"
#include "server/staticfiles.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QFile;
class QTcpSocket;

namespace hl::server {

// Answers one HTTP request on a socket, streaming a file without holding it in memory, then
// closes the connection and deletes itself. Lives as a child of the socket.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    // Takes over the socket, whose request head has already been read.
    static void start(QTcpSocket* socket, const HttpRequest& request, const StaticFiles& files);
    // Answers a request that could not be parsed.
    static void reject(QTcpSocket* socket, int status);

    ~HttpExchange() override;

private:
    explicit HttpExchange(QTcpSocket* socket);
    void respond(int status, const QByteArray& contentType, qint64 length, const QByteArray& extraHeaders = {});
    void sendText(int status, const QByteArray& text, const QByteArray& extraHeaders = {});
    void pump();
    void finish();

    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<QFile> m_file;
    qint64 m_remaining = 0; // bytes of the file still to send
};

} // namespace hl::server
