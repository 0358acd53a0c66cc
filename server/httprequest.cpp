/*
 * Works on bytes already received, without touching a socket. requestHeadEnd() finds where the
 * head stops, parseRequestHead() checks and splits a head of that extent, and header() looks
 * fields up by the lower-case names stored there. parseRange() turns a range value and a file size
 * into a whole, partial or unsatisfiable answer; text it cannot read means the whole file.
 */
#include "server/httprequest.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace hl::server {

// The first field of that name wins; a missing field and an empty one both give an empty array.
QByteArray HttpRequest::header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

bool HttpRequest::isWebSocketUpgrade() const
{
    return header("upgrade").toLower() == "websocket";
}

qsizetype requestHeadEnd(const QByteArray& received)
{
    const qsizetype at = received.indexOf("\r\n\r\n");
    return at < 0 ? -1 : at + 4;
}

std::optional<HttpRequest> parseRequestHead(const QByteArray& head)
{
    if (head.size() > kMaxRequestHeadBytes || !head.endsWith("\r\n\r\n"))
        return std::nullopt;
    const QList<QByteArray> lines = head.left(head.size() - 4).split('\n');
    if (lines.isEmpty())
        return std::nullopt;

    // Exactly three parts: a doubled space inside the line makes an extra empty one and is
    // refused.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return std::nullopt;
    HttpRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    if (request.method.isEmpty() || !request.target.startsWith('/'))
        return std::nullopt;

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon or with nothing before it.
        if (colon <= 0)
            return std::nullopt;
        request.headers.emplace_back(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return request;
}

} // namespace hl::server

namespace hl::server {

namespace {

// A run of decimal digits as a byte offset; nothing for empty, signed or overflowing text.
std::optional<qint64> offset(const QByteArray& text)
{
    // 18 digits stay below the qint64 maximum of about 9.2e18, so the sum cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

RangeAnswer parseRange(const QByteArray& header, qint64 size)
{
    RangeAnswer whole;
    const QByteArray spec = header.trimmed();
    if (!spec.startsWith("bytes="))
        return whole;
    const QByteArray span = spec.mid(6).trimmed();
    const qsizetype dash = span.indexOf('-');
    if (span.contains(',') || dash < 0)
        return whole;
    const QByteArray from = span.left(dash).trimmed();
    const QByteArray to = span.mid(dash + 1).trimmed();
    RangeAnswer part{RangeAnswer::Kind::Part, {}};
    if (from.isEmpty()) {
        // The last n bytes.
        const auto n = offset(to);
        if (!n)
            return whole;
        if (*n == 0 || size == 0)
            return {RangeAnswer::Kind::Unsatisfiable, {}};
        // For 1000 bytes, "-200" gives 800-999 and "-5000" the whole 0-999.
        part.range = {std::max<qint64>(0, size - *n), size - 1};
        return part;
    }
    const auto first = offset(from);
    const auto last = to.isEmpty() ? std::optional<qint64>(std::numeric_limits<qint64>::max()) : offset(to);
    if (!first || !last || *last < *first)
        return whole;
    // An empty file has no first byte, so even a start of 0 lands here.
    if (*first >= size)
        return {RangeAnswer::Kind::Unsatisfiable, {}};
    // An open end became the qint64 maximum above: for 1000 bytes, "900-" and "900-5000" both give
    // 900-999.
    part.range = {*first, std::min(*last, size - 1)};
    return part;
}

} // namespace hl::server
