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

namespace hl::server {

// The one span of a file a "Range: bytes=..." header asks for.
struct ByteRange {
    qint64 first = 0;
    qint64 last = 0; // inclusive
};

// What a Range header asks of a file of `size` bytes: nothing (absent, not bytes, several spans or
// malformed: the whole file is sent), a span clipped to the file, or a span wholly past its end
// (an unsatisfiable request).
struct RangeAnswer {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    ByteRange range;
};
[[nodiscard]] RangeAnswer parseRange(const QByteArray& header, qint64 size);

} // namespace hl::server
