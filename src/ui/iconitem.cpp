/*
 * Paints one tinted icon. The setters and scene changes only schedule a repaint; paint() then has
 * IconSet draw the image afresh for the current name, colour and size.
 */
#include "iconitem.h"

#include "iconset.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace hl::ui {

IconItem::IconItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void IconItem::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    update();
}

void IconItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void IconItem::paint(QPainter* painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Whole device pixels: a width of 20 at ratio 1.5 gives 30.
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    const QImage image = IconSet::render(m_name, m_color, pixels, ratio);
    if (!image.isNull())
        painter->drawImage(QPointF(0, 0), image);
}

void IconItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    // An image is drawn for one pixel ratio, so a new ratio or window needs another.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        update();
    QQuickPaintedItem::itemChange(change, data);
}

} // namespace hl::ui
