#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

// The table's geometry rules for the views: pointer to picture point, menu placement.
class TableGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The normalized picture point (a QPointF) under the pointer, or undefined in the bars.
    Q_INVOKABLE static QVariant picturePoint(QSizeF tile, QSizeF picture, QPointF pointer);
    Q_INVOKABLE static QPointF menuPlacement(QPointF at, QSizeF menu, QSizeF window);
};

} // namespace hl::table
