/*
 * Holds one message with an optional undo action and a timer that takes it down. Both show methods
 * go through present, which replaces message, action and timer together. Expiry, a manual
 * dismissal and undo all end in dismiss.
 */
#include "app/statustoast.h"

namespace hl::app {

StatusToast::StatusToast(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

StatusToast::~StatusToast()
{
    if (m_timer != 0)
        m_clock.cancel(m_timer);
}

void StatusToast::show(const QString& text)
{
    present(text, {}, kTextLifeMs);
}

void StatusToast::showRecord(const QString& text, std::function<void()> undo)
{
    present(text, std::move(undo), kRecordLifeMs);
}

void StatusToast::present(const QString& text, std::function<void()> undo, qint64 lifeMs)
{
    if (m_timer != 0)
        m_clock.cancel(m_timer);
    m_text = text;
    m_undo = std::move(undo);
    m_timer = m_clock.callAfter(lifeMs, m_lifetime.guard([this] {
        // The timer has fired, so its id is cleared before dismiss would try to cancel it.
        m_timer = 0;
        dismiss();
    }));
    Q_EMIT changed();
}

void StatusToast::undo()
{
    if (!m_undo)
        return;
    // The action is taken out and the message hidden before it runs, so a message shown by the
    // action itself stays up.
    auto action = std::move(m_undo);
    dismiss();
    if (action)
        action();
}

void StatusToast::dismiss()
{
    if (m_timer != 0) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
    if (m_text.isEmpty() && !m_undo)
        return;
    m_text.clear();
    m_undo = nullptr;
    Q_EMIT changed();
}

} // namespace hl::app
