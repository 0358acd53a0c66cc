/*
 * Keeps the state above the lobby and the table, and loads the table module only when something
 * needs it. join(), startMedia() and the getters for WebRTC, recognition and samples go through
 * tables(), whose failure ends in fail(). A join closes the open game, opens the next one through
 * the module and then signals; fail() takes both game and media down.
 */
#include "app/approotmodel.h"

#include "core/identitystore.h"
#include "core/persistedsetting.h"
#include "core/randomstrings.h"
#include "core/settingkeys.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrlQuery>

namespace hl::app {

// Services is copied, but its stores, clock and host are references, so they must outlive this
// model.
AppRootModel::AppRootModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_identities(std::make_unique<IdentityStore>(services.local, services.window, services.clock))
    , m_rootSource(QStringLiteral("qrc:/Hearthlark/App/AppRoot.qml"))
{
}

AppRootModel::~AppRootModel()
{
    // The module has to close the game itself, before QObject's destructor deletes the children.
    closeGame();
}

TableModule* AppRootModel::tables()
{
    if (m_tables)
        return m_tables;
    QString error;
    // A null result is not remembered, so the next call asks the loader again.
    m_tables = m_services.tables ? m_services.tables(error) : nullptr;
    if (!m_tables)
        fail(QStringLiteral("The tables could not be loaded. %1").arg(error.isEmpty() ? QStringLiteral("No loader was given.") : error));
    return m_tables;
}

std::shared_ptr<net::RtcFactory> AppRootModel::rtcFactory()
{
    if (!m_rtc)
        m_rtc = m_services.rtc;
    // A factory handed in by the host wins; otherwise the module makes one, and m_rtc keeps it for
    // later tables.
    if (!m_rtc && tables())
        m_rtc = m_tables->makeRtc(m_services.loopbackOnly);
    return m_rtc;
}

TableModule::RecognitionWorkerFactory AppRootModel::recognitionWorker()
{
    if (m_services.recognitionWorker || !tables())
        return m_services.recognitionWorker;
    return m_tables->recognitionWorker();
}

void AppRootModel::closeGame()
{
    if (!m_game)
        return;
    // Only the module makes games: m_tables is set.
    m_tables->closeGame(std::exchange(m_game, nullptr));
}

QString AppRootModel::versionText() const
{
    const QString version = m_services.host.version();
    return version.isEmpty() ? QString() : QStringLiteral("v") + version;
}

QString AppRootModel::samplesPath()
{
    if (!m_services.samplesPath.isEmpty())
        return m_services.samplesPath;
    return tables() ? m_tables->defaultSamplesPath() : QString();
}

void AppRootModel::startMedia()
{
    if (m_media || !tables())
        return;
    m_media = m_tables->openMedia(*this);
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
    closeGame();
    if (!tables())
        return;
    // The request is stored before openGame(), and joinChanged follows it, so views see request
    // and game change together. An error is reported last, since fail() closes the game again.
    m_join = request;
    std::optional<QString> error;
    m_game = m_tables->openGame(*this, request, error);
    Q_EMIT joinChanged();
    if (error)
        fail(*error);
}

bool AppRootModel::joinAsTyped(const QString& code, const QString& name, const QString& signalUrl)
{
    const QString room = normalizeGameCode(code);
    const QString trimmedName = name.trimmed();
    if (room.isEmpty() || trimmedName.isEmpty())
        return false;
    // The name is stored untrimmed but joined trimmed: " Ann " stays in the setting while the
    // table sees "Ann".
    PersistedSetting(m_services.local, settings::kPlayerName).set(name);
    QString address = signalUrl.trimmed();
    if (address.isEmpty())
        address = PersistedSetting(m_services.local, settings::kSignalUrl).text().trimmed();
    // The address is the typed one, else the stored one, else the default.
    join({room, trimmedName, address.isEmpty() ? settings::defaultSignalUrl() : address});
    return true;
}

void AppRootModel::leave()
{
    if (!m_join)
        return;
    closeGame();
    m_join.reset();
    Q_EMIT joinChanged();
}

void AppRootModel::fail(const QString& message)
{
    const QString text = message.isEmpty() ? QStringLiteral("Unknown error") : message;
    // Repeating the shown message does nothing, neither signal nor teardown.
    if (text == m_errorMessage)
        return;
    m_errorMessage = text;
    Q_EMIT errorMessageChanged();
    // Nothing runs behind the error screen: the table and the camera go once the views have.
    closeGame();
    if (m_media) {
        m_media->deleteLater();
        m_media = nullptr;
        Q_EMIT mediaChanged();
    }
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
    // The component is built only to read its load errors and is never instantiated.
    QQmlComponent component(engine, url);
    QString text = component.errorString().trimmed();
    return text.isEmpty() ? QStringLiteral("The view %1 could not be created.").arg(url.toString()) : text;
}

} // namespace hl::app
