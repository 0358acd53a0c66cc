/*
 * Takes a plain Space press away from a window before the window handles it, and reports it
 * through pressed. The filter sits on one window at a time and moves when that window changes. An
 * event has to pass the checks in eventFilter, ending with keepsSpace on the focused item; one
 * that fails a check goes on untouched.
 */
#include "app/spacekeyfilter.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace hl::app {

namespace {

// Qt Quick's own classes of the controls that take Space or text: fields, editors, buttons of every
// kind, selectors, spin boxes, and whatever sits in a popup (menus and dialogs).
constexpr const char* kKeepers[] = {
    "QQuickTextInput", "QQuickTextEdit", "QQuickAbstractButton", "QQuickComboBox",
    "QQuickSpinBox", "QQuickPopupItem", "QQuickOverlay",
};

} // namespace

SpaceKeyFilter::SpaceKeyFilter(QObject* parent) : QObject(parent) {}

SpaceKeyFilter::~SpaceKeyFilter()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

QQuickWindow* SpaceKeyFilter::window() const
{
    return m_window;
}

void SpaceKeyFilter::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    // The filter has to leave the old window first, or presses there would still be sent through
    // eventFilter.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    Q_EMIT windowChanged();
}

void SpaceKeyFilter::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    Q_EMIT enabledChanged();
}

bool SpaceKeyFilter::keepsSpace(const QQuickItem* item)
{
    // Walks up the parents because focus may lie on a plain item inside a control; inherits also
    // matches classes derived from a keeper.
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        for (const char* keeper : kKeepers) {
            if (at->inherits(keeper))
                return true;
        }
    }
    return false;
}

bool SpaceKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || watched != m_window || !m_enabled)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space || key->isAutoRepeat())
        return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    if (keepsSpace(m_window->activeFocusItem()))
        return false;
    // Returning true is what stops delivery to the window.
    key->accept();
    Q_EMIT pressed();
    return true;
}

} // namespace hl::app
