#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace hl::app {

// The window-wide Space key of the game screen: a plain Space press (no auto-repeat, no Ctrl, Meta
// or Alt) while the focus is not in something that types or acts on Space itself (a text field, a
// button, a selector, a menu or a dialog) is taken from the window and reported. While `enabled`
// is false, the key goes its usual way.
class SpaceKeyFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit SpaceKeyFilter(QObject* parent = nullptr);
    ~SpaceKeyFilter() override;

    [[nodiscard]] QQuickWindow* window() const;
    void setWindow(QQuickWindow* window);
    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool on);

    // True when the item, or an item it sits in, types text or acts on the Space key itself.
    [[nodiscard]] static bool keepsSpace(const QQuickItem* item);

Q_SIGNALS:
    void windowChanged();
    void enabledChanged();
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
    bool m_enabled = true;
};

} // namespace hl::app
