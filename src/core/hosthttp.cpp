/*
 * Sends HTTP requests to addresses that match a list of patterns and refuses the rest. A pattern
 * is split once into scheme, host, port and path prefix, and an address must agree with all four
 * parts of at least one pattern. The check runs before a request is sent and again for each
 * redirect target. Which addresses may be opened outside this service is decided separately, by
 * scheme.
 */
#include "core/hosthttp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace hl {

HttpScopePattern HttpScopePattern::parse(const QString& pattern)
{
    QString text = pattern;
    if (text.endsWith(u'*'))
        text.chop(1);
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    // The scheme's default port is filled in here and in admits, so an https address matches with
    // or without an explicit 443.
    return {scheme, url.host().toLower(), url.port(scheme == QLatin1String("https") ? 443 : 80),
            url.path().isEmpty() ? QStringLiteral("/") : url.path()};
}

bool HttpScopePattern::admits(const QUrl& url) const
{
    // Compared part by part on the normalized address, so "..", user info or an unusual port
    // cannot make an address look as if it were under the pattern.
    if (!url.isValid() || url.isRelative())
        return false;
    // Dot segments are resolved before the prefix is compared: /api/../admin becomes /admin and no
    // longer starts with /api/.
    const QUrl normalized = url.adjusted(QUrl::NormalizePathSegments);
    if (normalized.scheme().toLower() != scheme || normalized.host().toLower() != host)
        return false;
    if (!normalized.userInfo().isEmpty())
        return false;
    if (normalized.port(scheme == QLatin1String("https") ? 443 : 80) != port)
        return false;
    const QString path = normalized.path().isEmpty() ? QStringLiteral("/") : normalized.path();
    // Unlike scheme and host, the path is compared with its case, so /API/ does not match /api/.
    return path.startsWith(pathPrefix);
}

QList<HttpScopePattern> HostHttp::deckScope()
{
    return {HttpScopePattern::parse(QStringLiteral("https://archidekt.com/api/*")),
            HttpScopePattern::parse(QStringLiteral("https://api2.moxfield.com/*"))};
}

QByteArray HostHttp::productToken()
{
    return QByteArrayLiteral("Hearthlark/" HEARTHLARK_VERSION);
}

HostHttp::HostHttp(QNetworkAccessManager& network, QList<HttpScopePattern> scope)
    : m_network(network), m_scope(std::move(scope))
{
}

bool HostHttp::inScope(const QUrl& url) const
{
    // One matching pattern is enough, and an empty scope admits nothing.
    for (const auto& pattern : m_scope)
        if (pattern.admits(url))
            return true;
    return false;
}

std::variant<QNetworkReply*, QString> HostHttp::start(const Request& request)
{
    if (!inScope(request.url))
        return QStringLiteral("Address not allowed: %1").arg(request.url.toString());

    QNetworkRequest req(request.url);
    bool hasAgent = false;
    for (const auto& [name, value] : request.headers) {
        req.setRawHeader(name, value);
        // Header names ignore case, so a caller's agent header in any spelling keeps the product
        // token from replacing it.
        hasAgent = hasAgent || name.compare("user-agent", Qt::CaseInsensitive) == 0;
    }
    if (!hasAgent)
        req.setHeader(QNetworkRequest::UserAgentHeader, productToken());
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which gives the
    // handler below time to check the target.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    // The redirect handler reads the scope through this object, so the HostHttp must outlive its
    // running replies.
    QNetworkReply* reply = m_network.sendCustomRequest(req, request.method, request.body);
    // A redirection is followed only while it stays inside the scope.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl& target) {
        if (inScope(target))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    return reply;
}

bool isOpenableAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return false;
    // These schemes carry no host, so they are accepted before the host check that web addresses
    // must pass.
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return true;
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace hl
