/*
 * Carries out the interface's requests through Qt. An address must pass the scheme check before
 * the opener sees it, and a restart launches a second process before asking this one's event loop
 * to end. Reloading is forwarded to the handler that was set, and does nothing without one.
 */
#include "host/nativeservices.h"

#include "core/hosthttp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcHost, "hearthlark.host")

namespace hl::host {

NativeServices::NativeServices(Opener opener) : m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QString NativeServices::version() const
{
    return QStringLiteral(HEARTHLARK_VERSION);
}

bool NativeServices::openAddress(const QUrl& url)
{
    if (!isOpenableAddress(url)) {
        qCWarning(lcHost) << "refused to open an address outside the allowed schemes:" << url.scheme();
        return false;
    }
    return m_opener(url);
}

void NativeServices::restart()
{
    // The first argument is the program itself, which startDetached() takes separately; left in,
    // it would reach the new process as an extra argument.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), args))
        qCWarning(lcHost) << "restart failed: could not start" << QCoreApplication::applicationFilePath();
    QCoreApplication::exit(0);
}

void NativeServices::reloadInterface()
{
    if (m_reload)
        m_reload();
}

} // namespace hl::host
