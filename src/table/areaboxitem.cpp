/*
 * Paints a box in two passes, the fill and then the border over it, skipping either when its
 * colour is fully transparent. The setters all go through change(), which stores the value, emits
 * the shared lookChanged() and schedules a repaint.
 */
#include "table/areaboxitem.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace hl::table {

AreaBoxItem::AreaBoxItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// Setting an equal value does nothing, which spares a repaint and a needless signal to bindings.
template <class T>
void AreaBoxItem::change(T& member, const T& value)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT lookChanged();
    update();
}

void AreaBoxItem::setFillColor(const QColor& color) { change(m_fill, color); }
void AreaBoxItem::setStriped(bool striped) { change(m_striped, striped); }
void AreaBoxItem::setBorderColor(const QColor& color) { change(m_border, color); }
void AreaBoxItem::setBorderWidth(qreal width) { change(m_borderWidth, width); }
void AreaBoxItem::setDashed(bool dashed) { change(m_dashed, dashed); }
void AreaBoxItem::setRadius(qreal radius) { change(m_radius, radius); }

void AreaBoxItem::paint(QPainter* painter)
{
    const qreal w = width();
    const qreal h = height();
    if (w <= 0 || h <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, w, h), m_radius, m_radius);

    if (m_fill.alpha() > 0) {
        if (!m_striped) {
            painter->fillPath(outline, m_fill);
        } else {
            // Bands where (x + y) / sqrt(2) mod 12 < 6: lines running up to the right, repeating
            // down to the right.
            painter->save();
            // The bands run past the box, so the rounded outline clips them; save() and restore()
            // keep that clip off the border.
            painter->setClipPath(outline);
            painter->setPen(Qt::NoPen);
            painter->setBrush(m_fill);
            // A 6 px band at 45 degrees spans 6 × 1.414, about 8.5 px, along the x axis.
            const qreal step = kStripe * std::sqrt(2.0);
            // Each band shifts left by h on its way down, so starts must go up to w + h to fill
            // the bottom right corner.
            for (qreal c = 0; c < w + h; c += 2 * step) {
                const QPointF band[4] = {QPointF(c, 0), QPointF(c + step, 0), QPointF(c + step - h, h),
                                         QPointF(c - h, h)};
                painter->drawPolygon(band, 4);
            }
            painter->restore();
        }
    }

    if (m_border.alpha() > 0 && m_borderWidth > 0) {
        QPen pen(m_border, m_borderWidth);
        if (m_dashed)
            pen.setDashPattern({4, 3});
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A pen straddles its path, so insetting by half its width keeps the whole stroke inside
        // the item.
        const qreal in = m_borderWidth / 2;
        painter->drawRoundedRect(QRectF(in, in, w - 2 * in, h - 2 * in), m_radius, m_radius);
    }
}

} // namespace hl::table
