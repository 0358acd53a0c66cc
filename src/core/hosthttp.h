#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

namespace hl {

// One address pattern of an HTTP scope: an https origin and a path prefix, where the pattern
// "https://host/api/*" admits every address on that origin whose normalized path starts with "/api/".
struct HttpScopePattern {
    QString scheme;
    QString host;
    int port = -1;
    QString pathPrefix;

    [[nodiscard]] static HttpScopePattern parse(const QString& pattern);
    [[nodiscard]] bool admits(const QUrl& url) const;
};

// The host's HTTP service: requests to the deck services only, each address checked against the
// scope before it is sent and again at every redirection. Sends a product token as User-Agent when
// the caller gives none.
class HostHttp {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    struct Request {
        QByteArray method = "GET";
        QUrl url;
        Headers headers;
        QByteArray body;
    };

    // The deck services' APIs: Archidekt's and Moxfield's.
    [[nodiscard]] static QList<HttpScopePattern> deckScope();
    [[nodiscard]] static QByteArray productToken();

    explicit HostHttp(QNetworkAccessManager& network, QList<HttpScopePattern> scope = deckScope());

    [[nodiscard]] bool inScope(const QUrl& url) const;

    // Starts the request, or returns the error text naming the address when it is out of scope.
    // The caller owns the reply (deleteLater) and reads its body on demand; aborting it cancels.
    [[nodiscard]] std::variant<QNetworkReply*, QString> start(const Request& request);

private:
    QNetworkAccessManager& m_network;
    QList<HttpScopePattern> m_scope;
};

// The open-address service: only mailto:, tel:, http: and https: addresses open.
[[nodiscard]] bool isOpenableAddress(const QUrl& url);

} // namespace hl
