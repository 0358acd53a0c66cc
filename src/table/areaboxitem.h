#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

// A play area's box: a rectangle with rounded corners, filled plain or with diagonal stripes
// (135 degrees, 6 px of the fill colour, then 6 px clear), and a solid or dashed border drawn
// inside its edge.
class AreaBoxItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AreaBox)

    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY lookChanged)
    Q_PROPERTY(bool striped READ striped WRITE setStriped NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY lookChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY lookChanged)
    Q_PROPERTY(bool dashed READ dashed WRITE setDashed NOTIFY lookChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)

public:
    static constexpr qreal kStripe = 6; // pixels of colour, then as many clear

    explicit AreaBoxItem(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    [[nodiscard]] QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& color);
    [[nodiscard]] bool striped() const { return m_striped; }
    void setStriped(bool striped);
    [[nodiscard]] QColor borderColor() const { return m_border; }
    void setBorderColor(const QColor& color);
    [[nodiscard]] qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    [[nodiscard]] bool dashed() const { return m_dashed; }
    void setDashed(bool dashed);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

Q_SIGNALS:
    void lookChanged();

private:
    template <class T>
    void change(T& member, const T& value);

    QColor m_fill = Qt::transparent;
    bool m_striped = false;
    QColor m_border = Qt::transparent;
    qreal m_borderWidth = 1;
    bool m_dashed = false;
    qreal m_radius = 4;
};

} // namespace hl::table
