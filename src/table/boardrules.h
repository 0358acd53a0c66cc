#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

// The rules of what players put on a camera picture by hand (card counters and virtual cards):
// dragging them, dropping them off the picture, their keys and the counter editor's place.
// Positions are normalized to the picture.

inline constexpr double kDragThreshold = 4;    // pixels from the press, straight-line
inline constexpr double kRemovalMargin = 0.04; // beyond the picture, in each direction
inline constexpr double kEditorGap = 22;       // pixels between a counter and its editor

// Whether a press has become a drag: the pointer moved kDragThreshold pixels or more.
[[nodiscard]] bool dragBegins(QPointF press, QPointF now);
// The pointer's position in a layer (its on-screen rectangle), not clamped; (0.5, 0.5) for a
// layer of zero width or height.
[[nodiscard]] QPointF layerPosition(QPointF pointer, QRectF layer);
// Whether an item dropped there is removed: outside -0.04 to 1.04 in x or in y.
[[nodiscard]] bool removedWhenDropped(QPointF position);
// The top left corner of a counter's editor of `editor` size in a layer of `layer` size: to the
// right of the counter's point with a kEditorGap gap when x <= 0.5, else to its left; below the
// point when y <= 0.5, else above it.
[[nodiscard]] QPointF counterEditorPlacement(QPointF point, QSizeF layer, QSizeF editor);
// A wheel turn over a counter: +1 for a turn up (away from the user), -1 for anything else.
[[nodiscard]] int counterWheelStep(QPoint angleDelta, QPoint pixelDelta);

// A key pressed on a focused counter chip.
enum class CounterKey { None, Increase, Decrease, Remove };
[[nodiscard]] CounterKey counterKey(int key, QStringView text);
// A key pressed on a focused virtual card.
enum class VirtualCardKey { None, ToggleTapped, Remove, AddCopy, RemoveCopy };
[[nodiscard]] VirtualCardKey virtualCardKey(int key, QStringView text);

// How a counter kind is drawn: the value pill's colours and its corner radii at the top and at
// the bottom (a radius of 0 is the round pill, half the height).
struct CounterLook {
    QColor background;
    QColor text;
    double topRadius = 0;
    double bottomRadius = 0;
};
[[nodiscard]] CounterLook counterLook(QStringView kind);
// The index of a kind among the card counter kinds; -1 for none of them.
[[nodiscard]] int counterKindIndex(QStringView kind);
// The kind's label; an unknown kind is shown as "Other".
[[nodiscard]] QString counterKindLabel(QStringView kind);
// The tag under the pill: the label, or the kind's label, except none for +1/+1 and -1/-1
// counters without a label.
[[nodiscard]] QString counterTag(QStringView kind, const QString& label);
// "Loyalty counter on Jace: 3".
[[nodiscard]] QString counterAccessibleName(QStringView kind, const QString& label, qint64 value);

// A virtual card's description: its name, " ×3" with copies, " (tapped)" when tapped.
[[nodiscard]] QString virtualCardDescription(const QString& name, int count, bool tapped);
// The virtual card menu's title: the name, " ×3" with copies, " (virtual card)".
[[nodiscard]] QString virtualCardMenuTitle(const QString& name, int count);

// The pointer rules for the views.
class BoardRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static bool dragBegins(QPointF press, QPointF now) { return table::dragBegins(press, now); }
    Q_INVOKABLE static QPointF layerPosition(QPointF pointer, QRectF layer)
    {
        return table::layerPosition(pointer, layer);
    }
    Q_INVOKABLE static bool removedWhenDropped(QPointF position) { return table::removedWhenDropped(position); }
    Q_INVOKABLE static QPointF counterEditorPlacement(QPointF point, QSizeF layer, QSizeF editor)
    {
        return table::counterEditorPlacement(point, layer, editor);
    }
};

} // namespace hl::table
