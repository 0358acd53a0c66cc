/*
 * Hands the layout code's pointer and menu calculations to QML, turning a missing point into an
 * invalid QVariant, which QML sees as undefined.
 */
#include "tablegeometry.h"

#include "table/tablelayout.h"

namespace hl::table {

QVariant TableGeometry::picturePoint(QSizeF tile, QSizeF picture, QPointF pointer)
{
    const auto point = pictureFramePoint(tile, picture, pointer);
    return point ? QVariant(*point) : QVariant();
}

QPointF TableGeometry::menuPlacement(QPointF at, QSizeF menu, QSizeF window)
{
    return contextMenuPlacement(at, menu, window);
}

} // namespace hl::table
