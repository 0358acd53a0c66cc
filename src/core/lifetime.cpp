#include "core/lifetime.h"

#include <QMetaObject>
#include <QObject>

namespace hl {

Lifetime::Lifetime() : m_state(std::make_shared<State>())
{
    m_state->target = new QObject;
}

Lifetime::~Lifetime()
{
    close();
}

void Lifetime::post(const std::shared_ptr<State>& state, std::function<void()> fn)
{
    std::lock_guard lock(state->mutex);
    if (!state->target)
        return;
    QMetaObject::invokeMethod(
        state->target,
        [weak = std::weak_ptr<State>(state), fn = std::move(fn)] {
            const auto state = weak.lock();
            if (!state || state->closed)
                return;
            ++state->running;
            fn();
            --state->running;
        },
        Qt::QueuedConnection);
}

QObject* Lifetime::context() const
{
    return m_state->target;
}

void Lifetime::close()
{
    QObject* target = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        target = std::exchange(m_state->target, nullptr);
    }
    // Deleted here, on the owner's thread, so owned children and connections end now; hops already
    // queued to it are discarded with it. A posted call that closes its own lifetime is still being
    // delivered to the target, which must not be deleted under it.
    if (!target)
        return;
    if (m_state->running > 0)
        target->deleteLater();
    else
        delete target;
}

} // namespace hl
