#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace hl::ui {

// The program's icon set: the SVG files compiled into the ui module's resources under the names
// the views use, drawn in one colour.
class IconSet {
public:
    // Whether an icon of that name is built in.
    [[nodiscard]] static bool has(const QString& name);
    // Every built-in name, sorted.
    [[nodiscard]] static QStringList names();
    // The icon drawn to fill `pixels` (device pixels) in `color`: every painted pixel takes the
    // colour, keeping the drawing's coverage as its opacity. The image carries `devicePixelRatio`.
    // An unknown name gives a null image, with one warning per name for the run.
    [[nodiscard]] static QImage render(const QString& name, const QColor& color, QSize pixels,
                                       qreal devicePixelRatio = 1.0);
};

} // namespace hl::ui
