/*
 * Repaints a colour over the item, minus the holes, whenever a setter receives a different value.
 */
#include "table/areaveilitem.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace hl::table {

AreaVeilItem::AreaVeilItem(QQuickItem* parent) : QQuickPaintedItem(parent) { }

void AreaVeilItem::setHoles(const QVariantList& holes)
{
    if (holes == m_holes)
        return;
    m_holes = holes;
    Q_EMIT holesChanged();
    update();
}

void AreaVeilItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void AreaVeilItem::paint(QPainter* painter)
{
    const qreal w = width();
    const qreal h = height();
    QPainterPath open;
    for (const QVariant& hole : m_holes) {
        const QRectF r = hole.toRectF();
        QPainterPath piece;
        // Holes are fractions of the item's size, so they scale with it: x 0.25 on a 400 px width
        // starts at 100.
        piece.addRect(QRectF(r.x() * w, r.y() * h, r.width() * w, r.height() * h));
        // Uniting the pieces matters: under the path's default odd-even rule, two overlapping
        // rectangles added to one path would cancel out where they overlap.
        open = open.united(piece);
    }
    QPainterPath veil;
    veil.addRect(QRectF(0, 0, w, h));
    painter->fillPath(veil.subtracted(open), m_color);
}

} // namespace hl::table
