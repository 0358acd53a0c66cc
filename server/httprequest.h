#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace hl::server {

// The head of an HTTP/1.x request: request line and header fields, up to the blank line.
struct HttpRequest {
    QByteArray method;
    QByteArray target; // as sent: path and optional query
    std::vector<std::pair<QByteArray, QByteArray>> headers; // names lower-cased, values trimmed

    [[nodiscard]] QByteArray header(const QByteArray& lowerName) const;
    // The client asks to switch this connection to a WebSocket.
    [[nodiscard]] bool isWebSocketUpgrade() const;
};

// Longest request head a client may send before the server gives up on it.
inline constexpr qsizetype kMaxRequestHeadBytes = 16 * 1024;

// Where the head ends (the index after the blank line) in what was received so far, or -1.
[[nodiscard]] qsizetype requestHeadEnd(const QByteArray& received);

// Parses a complete head; nothing when it is not a well-formed HTTP/1.x request.
[[nodiscard]] std::optional<HttpRequest> parseRequestHead(const QByteArray& head);

} // namespace hl::server
