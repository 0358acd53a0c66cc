/*
 * Starts a thread whose context object receives the posted functions as queued events.
 */
#include "video/mediathread.h"

#include <QMetaObject>
#include <QObject>

namespace hl::video {

MediaThread::MediaThread()
{
    m_thread.setObjectName(QStringLiteral("hearthlark-media"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

MediaThread::~MediaThread()
{
    // The event loop must be told to quit first, or wait() would block forever.
    m_thread.quit();
    m_thread.wait();
}

void MediaThread::post(std::function<void()> fn) const
{
    QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
}

} // namespace hl::video
