#include "recognition/modelsurl.h"

namespace hl::recognition {

QUrl modelsUrl(const QString& signalUrl)
{
    QUrl url(signalUrl);
    url.setScheme(url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0 ? QStringLiteral("https")
                                                                                       : QStringLiteral("http"));
    url.setPath(QStringLiteral("/models/"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace hl::recognition
