#pragma once

#include <QQuickItem>
#include <QString>

namespace hl::test {

// The first item named `name` in the visual tree under `item` (itself included). Walks
// childItems(), which also reaches Loader and Repeater content that findChild misses.
inline QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace hl::test

namespace hl::test {

// Every item named `name` under `item` (itself included), in tree order.
inline QList<QQuickItem*> findItems(QQuickItem* item, const QString& name)
{
    QList<QQuickItem*> found;
    if (!item)
        return found;
    if (item->objectName() == name)
        found << item;
    for (QQuickItem* child : item->childItems())
        found << findItems(child, name);
    return found;
}

} // namespace hl::test
