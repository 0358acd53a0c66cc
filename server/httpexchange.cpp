/*
 * Writes one response to a socket and then closes it. start() chooses between a short text answer
 * through sendText() and a file, for which it sends the head, hands over the open file and calls
 * pump(); bytesWritten calls pump() again as the queue drains. Text answers, HEAD answers and
 * completed files all end in finish(). The exchange is a child of the socket, so deleting the
 * socket on disconnect deletes the exchange and its file too.
 */
#include "server/httpexchange.h"

#include <QFile>
#include <QTcpSocket>

#include <algorithm>

namespace hl::server {

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
// Refill the socket only when its queue drops below this, so a slow client costs no memory.
constexpr qint64 kQueuedBytes = 256 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

} // namespace

HttpExchange::HttpExchange(QTcpSocket* socket) : QObject(socket), m_socket(socket)
{
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpExchange::pump);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

HttpExchange::~HttpExchange() = default;

void HttpExchange::start(QTcpSocket* socket, const HttpRequest& request, const StaticFiles& files)
{
    auto* exchange = new HttpExchange(socket);
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head) {
        exchange->sendText(405, "Method not allowed\n", "Allow: GET, HEAD\r\n");
        return;
    }
    const StaticFiles::Resolution found = files.resolve(request.target);
    if (found.outcome == StaticFiles::Outcome::Forbidden) {
        exchange->sendText(403, "Forbidden\n");
        return;
    }
    if (found.outcome == StaticFiles::Outcome::NotFound) {
        exchange->sendText(404, "Not found\n");
        return;
    }
    auto file = std::make_unique<QFile>(found.filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        exchange->sendText(404, "Not found\n");
        return;
    }
    // One span of a file on request (players seek in and loop the development clip this way).
    const qint64 size = file->size();
    const RangeAnswer range = parseRange(request.header("range"), size);
    if (range.kind == RangeAnswer::Kind::Unsatisfiable) {
        exchange->sendText(416, "Range not satisfiable\n", "Content-Range: bytes */" + QByteArray::number(size) + "\r\n");
        return;
    }
    qint64 length = size;
    if (range.kind == RangeAnswer::Kind::Part) {
        // Both ends are inclusive: 200-299 is 100 bytes. Seeking here lets pump() simply read on
        // from the file's position.
        length = range.range.last - range.range.first + 1;
        file->seek(range.range.first);
        exchange->respond(206, found.contentType, length,
                          "Accept-Ranges: bytes\r\nContent-Range: bytes " + QByteArray::number(range.range.first) + '-'
                              + QByteArray::number(range.range.last) + '/' + QByteArray::number(size) + "\r\n");
    } else {
        exchange->respond(200, found.contentType, length, "Accept-Ranges: bytes\r\n");
    }
    // HEAD gets the same status and headers as GET, including the length of the body it does not
    // receive.
    if (head) {
        exchange->finish();
        return;
    }
    // Set only after the head is queued: pump() returns while m_file is null, so no body byte can
    // precede the head.
    exchange->m_file = std::move(file);
    exchange->m_remaining = length;
    exchange->pump();
}

void HttpExchange::reject(QTcpSocket* socket, int status)
{
    auto* exchange = new HttpExchange(socket);
    exchange->sendText(status, reason(status) + '\n');
}

void HttpExchange::respond(int status, const QByteArray& contentType, qint64 length, const QByteArray& extraHeaders)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n" + extraHeaders + "\r\n";
    m_socket->write(head);
}

void HttpExchange::sendText(int status, const QByteArray& text, const QByteArray& extraHeaders)
{
    respond(status, "text/plain; charset=utf-8", text.size(), extraHeaders);
    m_socket->write(text);
    finish();
}

void HttpExchange::pump()
{
    // bytesWritten also fires for text and HEAD answers and after the last chunk, when there is no
    // file to read.
    if (!m_socket || !m_file)
        return;
    // Checked before each chunk, so the queue can pass kQueuedBytes by less than one chunk. Once
    // it is full the loop ends, and bytesWritten starts it again.
    while (m_socket->bytesToWrite() < kQueuedBytes) {
        // Limiting the read to m_remaining stops a part at its last byte. A 150000-byte body goes
        // out as 65536, 65536 and 18928; the next read asks for 0 bytes, comes back empty and
        // finishes.
        const QByteArray chunk = m_file->read(std::min(kChunkBytes, m_remaining));
        m_remaining -= chunk.size();
        if (chunk.isEmpty()) {
            m_file.reset();
            finish();
            return;
        }
        m_socket->write(chunk);
    }
}

// A socket that is already unconnected will not emit disconnected again, so it is deleted here
// directly.
void HttpExchange::finish()
{
    // Closes after the queued bytes are sent; the socket deletes itself (and this) once closed.
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->disconnectFromHost();
    else if (m_socket)
        m_socket->deleteLater();
}

} // namespace hl::server
