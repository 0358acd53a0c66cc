#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

// Covers the item with a colour except inside the holes (normalized rectangles, QRectF), each
// point once however the holes overlap.
class AreaVeilItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AreaVeil)

    Q_PROPERTY(QVariantList holes READ holes WRITE setHoles NOTIFY holesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit AreaVeilItem(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    [[nodiscard]] QVariantList holes() const { return m_holes; }
    void setHoles(const QVariantList& holes);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color);

Q_SIGNALS:
    void holesChanged();
    void colorChanged();

private:
    QVariantList m_holes;
    QColor m_color = QColor::fromRgbF(0, 0, 0, 0.55f);
};

} // namespace hl::table
