#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace hl::ui {

// The expanded or collapsed state of an item that shows a list on demand (a field with a
// suggestion list), told to accessibility tools, which QML's Accessible cannot say in Qt 6.4:
//
//     Item {
//         Accessible.role: Accessible.ComboBox
//         Accessible.name: ...
//         AccessibleExpansion.expanded: list.visible
//     }
//
// The item's accessible interface is then ours (role and name from its Accessible, children its
// accessible descendants) with the state expanded or collapsed, and every change is announced
// with a state-change event.
class AccessibleExpansion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an attached property")
    QML_ATTACHED(AccessibleExpansion)

    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)

public:
    explicit AccessibleExpansion(QObject* item);

    [[nodiscard]] bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The attached state of the item, or null when it has none.
    [[nodiscard]] static AccessibleExpansion* of(const QObject* item);
    static AccessibleExpansion* qmlAttachedProperties(QObject* item);

Q_SIGNALS:
    void expandedChanged();

private:
    bool m_expanded = false;
};

} // namespace hl::ui
