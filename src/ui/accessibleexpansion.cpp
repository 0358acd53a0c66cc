#include "ui/accessibleexpansion.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace hl::ui {

namespace {

// QML's Accessible attached object of the item (role, name, description), a child of the item.
QObject* accessibleAttached(const QQuickItem* item)
{
    for (QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    return nullptr;
}

// The accessible items below `item` that are not below another accessible one, in item order:
// what Qt Quick reports as an item's children.
void collectAccessibleChildren(QQuickItem* item, QList<QQuickItem*>& found)
{
    for (QQuickItem* child : item->childItems()) {
        if (QAccessible::queryAccessibleInterface(child))
            found.append(child);
        else
            collectAccessibleChildren(child, found);
    }
}

// The interface of an item with AccessibleExpansion: what Qt Quick's own interface would say of
// it (role and texts from its Accessible, geometry, parent and children), with the state
// expanded or collapsed.
class ExpandableItemAccessible final : public QAccessibleObject {
public:
    explicit ExpandableItemAccessible(QQuickItem* item) : QAccessibleObject(item) { }

    [[nodiscard]] QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

    QWindow* window() const override { return item()->window(); }

    QRect rect() const override
    {
        if (!item()->window())
            return {};
        const QPointF topLeft = item()->mapToGlobal(QPointF(0, 0));
        return {topLeft.toPoint(), QSize(qRound(item()->width()), qRound(item()->height()))};
    }

    QAccessible::Role role() const override
    {
        const QObject* attached = accessibleAttached(item());
        return attached ? attached->property("role").value<QAccessible::Role>() : QAccessible::ComboBox;
    }

    QString text(QAccessible::Text t) const override
    {
        const QObject* attached = accessibleAttached(item());
        if (!attached)
            return {};
        if (t == QAccessible::Name)
            return attached->property("name").toString();
        if (t == QAccessible::Description)
            return attached->property("description").toString();
        return {};
    }

    QAccessible::State state() const override
    {
        const bool expanded = AccessibleExpansion::of(item())->expanded();
        QAccessible::State s;
        s.invisible = !item()->isVisible();
        s.disabled = !item()->isEnabled();
        s.focused = item()->hasActiveFocus();
        s.hasPopup = true;
        s.expandable = true;
        s.expanded = expanded;
        s.collapsed = !expanded;
        return s;
    }

    QAccessibleInterface* parent() const override
    {
        QQuickWindow* window = item()->window();
        for (QQuickItem* p = item()->parentItem(); p; p = p->parentItem()) {
            if (window && p == window->contentItem())
                return QAccessible::queryAccessibleInterface(window);
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p))
                return iface;
        }
        return nullptr;
    }

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QQuickItem*> items = children();
        return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(children().indexOf(qobject_cast<QQuickItem*>(child->object()))) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QList<QQuickItem*> items = children();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(*it);
            if (iface && iface->rect().contains(x, y))
                return iface;
        }
        return nullptr;
    }

private:
    [[nodiscard]] QList<QQuickItem*> children() const
    {
        QList<QQuickItem*> found;
        collectAccessibleChildren(item(), found);
        return found;
    }
};

QAccessibleInterface* expandableItemFactory(const QString&, QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    return item && AccessibleExpansion::of(item) ? new ExpandableItemAccessible(item) : nullptr;
}

} // namespace

AccessibleExpansion::AccessibleExpansion(QObject* item) : QObject(item)
{
    // Factories installed later are asked first, so ours comes before Qt Quick's. The item's
    // Accessible may have made Qt Quick's interface for it already (announcing it, even with no
    // tool listening): that one is dropped so that ours is made instead.
    static const bool installed = (QAccessible::installFactory(&expandableItemFactory), true);
    Q_UNUSED(installed);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    if (iface && !dynamic_cast<ExpandableItemAccessible*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

AccessibleExpansion* AccessibleExpansion::of(const QObject* item)
{
    return item ? item->findChild<AccessibleExpansion*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

AccessibleExpansion* AccessibleExpansion::qmlAttachedProperties(QObject* item)
{
    return new AccessibleExpansion(item);
}

void AccessibleExpansion::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
    // Told like Qt Quick tells its own changes: QAccessible passes it on only when a tool listens.
    auto* item = qobject_cast<QQuickItem*>(parent());
    if (!item)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace hl::ui
