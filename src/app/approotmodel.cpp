#include "app/approotmodel.h"

#include "core/identitystore.h"
#include "core/randomstrings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrlQuery>

namespace hl::app {

AppRootModel::AppRootModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_identities(std::make_unique<IdentityStore>(services.local, services.window, services.clock))
    , m_rootSource(QStringLiteral("qrc:/Hearthlark/App/AppRoot.qml"))
{
}

AppRootModel::~AppRootModel() = default;

QString AppRootModel::versionText() const
{
    const QString version = m_services.host.version();
    return version.isEmpty() ? QString() : QStringLiteral("v") + version;
}

void AppRootModel::startMedia()
{
    if (m_media)
        return;
    m_media = m_services.mediaBackend
        ? new video::MediaSession(m_services.local, m_services.clock, m_services.mediaBackend(), this)
        : new video::MediaSession(m_services.local, m_services.clock, this);
    Q_EMIT mediaChanged();
}

void AppRootModel::setRootSource(const QUrl& url)
{
    if (url == m_rootSource)
        return;
    m_rootSource = url;
    Q_EMIT rootSourceChanged();
}

QString AppRootModel::startRoom() const
{
    const QUrlQuery query(m_services.startAddress);
    return normalizeGameCode(query.queryItemValue(QStringLiteral("room"), QUrl::FullyDecoded));
}

void AppRootModel::join(const JoinRequest& request)
{
    m_join = request;
    Q_EMIT joinChanged();
}

void AppRootModel::leave()
{
    if (!m_join)
        return;
    m_join.reset();
    Q_EMIT joinChanged();
}

void AppRootModel::fail(const QString& message)
{
    const QString text = message.isEmpty() ? QStringLiteral("Unknown error") : message;
    if (text == m_errorMessage)
        return;
    m_errorMessage = text;
    Q_EMIT errorMessageChanged();
}

void AppRootModel::reload()
{
    m_services.host.reloadInterface();
}

bool AppRootModel::openExternal(const QString& url)
{
    return m_services.host.openAddress(QUrl(url));
}

QString AppRootModel::componentErrors(const QUrl& url) const
{
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        return QStringLiteral("The view %1 could not be loaded.").arg(url.toString());
    QQmlComponent component(engine, url);
    QString text = component.errorString().trimmed();
    return text.isEmpty() ? QStringLiteral("The view %1 could not be created.").arg(url.toString()) : text;
}

} // namespace hl::app
