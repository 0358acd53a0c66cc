#include "server/httprequest.h"

#include <QList>

namespace hl::server {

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
        if (colon <= 0)
            return std::nullopt;
        request.headers.emplace_back(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return request;
}

} // namespace hl::server
