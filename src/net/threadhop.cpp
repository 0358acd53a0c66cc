#include "net/threadhop.h"

#include <QMetaObject>
#include <QObject>

namespace hl::net {

ThreadHop::ThreadHop() : m_target(new QObject) { }

std::shared_ptr<ThreadHop> ThreadHop::create()
{
    return std::shared_ptr<ThreadHop>(new ThreadHop);
}

ThreadHop::~ThreadHop()
{
    close();
}

void ThreadHop::post(std::function<void()> fn)
{
    // The lock keeps close() from deleting the target while an event is being queued to it.
    std::lock_guard lock(m_mutex);
    if (!m_target)
        return;
    QMetaObject::invokeMethod(
        m_target,
        [weak = weak_from_this(), fn = std::move(fn)] {
            const auto self = weak.lock();
            if (self && !self->m_closed)
                fn();
        },
        Qt::QueuedConnection);
}

void ThreadHop::close()
{
    QObject* target = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        target = m_target;
        m_target = nullptr;
    }
    // deleteLater is safe from any thread; events still queued to the target find the hop closed.
    if (target)
        target->deleteLater();
}

} // namespace hl::net
