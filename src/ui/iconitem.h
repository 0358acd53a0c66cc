#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl::ui {

// Draws one icon of the IconSet, tinted, filling the item at the window's device pixel ratio.
// HlIcon is the control the views use; this is its drawing.
class IconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit IconItem(QQuickItem* parent = nullptr);

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    QString m_name;
    QColor m_color = Qt::white;
};

} // namespace hl::ui
