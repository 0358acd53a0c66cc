/*
 * Stateless functions that turn pointer positions, wheel deltas, key presses and kind names into
 * the answers the models and views act on. Pointer positions arrive in pixels; layerPosition turns
 * them into fractions of the layer, and counterEditorPlacement goes the other way. Looks come from
 * the table below and labels from the kind list in the game texts, and both lookups fall back to
 * their last entry for an unknown kind. The name and description builders append fragments from
 * BoardTexts to a label or card name.
 */
#include "boardrules.h"

#include "game/gametexts.h"
#include "table/boardtexts.h"

#include <QtMath>

namespace hl::table {

namespace {

struct KindLook {
    QStringView kind;
    CounterLook look;
};

// The round pill is the default; loyalty is a shield, a token a square.
constexpr double kShieldTop = 6;
constexpr double kShieldBottom = 14;
constexpr double kSquare = 6;

// The last entry is also the fallback in counterLook, so a new kind has to go before it. Entries
// without radii get 0 from CounterLook's defaults, which draws the round pill.
const KindLook kLooks[] = {
    {u"p1p1", {QColor(0x2f9e44), Qt::white}},
    {u"m1m1", {QColor(0xc92a2a), Qt::white}},
    {u"loyalty", {QColor(0x5f3dc4), Qt::white, kShieldTop, kShieldBottom}},
    {u"charge", {QColor(0x1971c2), Qt::white}},
    {u"shield", {QColor(0xe0a800), QColor(0x1a1405)}},
    {u"stun", {QColor(0xe8590c), Qt::white}},
    {u"lore", {QColor(0x8c6a4a), Qt::white}},
    {u"time", {QColor(0x0c8599), Qt::white}},
    {u"oil", {QColor(0x212529), Qt::white}},
    {u"token", {QColor(0xf1f3f5), QColor(0x111111), kSquare, kSquare}},
    {u"other", {QColor(0x495057), Qt::white}},
};

} // namespace

bool dragBegins(QPointF press, QPointF now)
{
    // Positions come through item coordinates and back: a pointer moved exactly 4 px may be
    // a rounding error short of it.
    constexpr double kRounding = 1e-9;
    // The distance is straight-line: from a press at (0, 0), a pointer at (3, 3) is about 4.24 px
    // away and drags, though neither axis has reached 4.
    return std::hypot(now.x() - press.x(), now.y() - press.y()) >= kDragThreshold - kRounding;
}

QPointF layerPosition(QPointF pointer, QRectF layer)
{
    // Guards the divisions below; the negated form also catches a NaN size.
    if (!(layer.width() > 0) || !(layer.height() > 0))
        return {0.5, 0.5};
    // For a layer starting at 100 and 200 wide, a pointer at 150 gives 0.25 and one at 80 gives
    // -0.1. Values outside 0 to 1 must survive, as removedWhenDropped depends on them.
    return {(pointer.x() - layer.left()) / layer.width(), (pointer.y() - layer.top()) / layer.height()};
}

bool removedWhenDropped(QPointF position)
{
    const auto outside = [](double v) { return v < -kRemovalMargin || v > 1 + kRemovalMargin; };
    return outside(position.x()) || outside(position.y());
}

QPointF counterEditorPlacement(QPointF point, QSizeF layer, QSizeF editor)
{
    const double x = point.x() * layer.width();
    const double y = point.y() * layer.height();
    // In a 640 by 360 layer with a 200 by 120 editor, the point (0.75, 0.25) lies at (480, 90), so
    // the editor goes to (480 - 22 - 200, 90) = (258, 90).
    return {point.x() <= 0.5 ? x + kEditorGap : x - kEditorGap - editor.width(),
            point.y() <= 0.5 ? y : y - editor.height()};
}

int counterWheelStep(QPoint angleDelta, QPoint pixelDelta)
{
    // The pixel delta counts only when the angle has no vertical part, so a device that reports
    // both is read by its angle.
    const int dy = angleDelta.y() != 0 ? angleDelta.y() : pixelDelta.y();
    return dy > 0 ? 1 : -1;
}

CounterKey counterKey(int key, QStringView text)
{
    // On a US keyboard "=" is the "+" key without Shift, so either one increases.
    if (key == Qt::Key_Up || text == u"+" || text == u"=")
        return CounterKey::Increase;
    if (key == Qt::Key_Down || text == u"-")
        return CounterKey::Decrease;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        return CounterKey::Remove;
    return CounterKey::None;
}

VirtualCardKey virtualCardKey(int key, QStringView text)
{
    if (text == u"t" || text == u"T")
        return VirtualCardKey::ToggleTapped;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        return VirtualCardKey::Remove;
    if (text == u"+" || text == u"=")
        return VirtualCardKey::AddCopy;
    if (text == u"-")
        return VirtualCardKey::RemoveCopy;
    return VirtualCardKey::None;
}

CounterLook counterLook(QStringView kind)
{
    for (const KindLook& entry : kLooks) {
        if (entry.kind == kind)
            return entry.look;
    }
    return kLooks[std::size(kLooks) - 1].look;
}

int counterKindIndex(QStringView kind)
{
    // The index follows the order of kCardCounterKinds, which CardCountersModel::kindLabels() also
    // lists, so it doubles as a menu position.
    for (std::size_t i = 0; i < game::texts::kCardCounterKinds.size(); ++i) {
        if (game::texts::kCardCounterKinds[i].key == kind)
            return int(i);
    }
    return -1;
}

QString counterKindLabel(QStringView kind)
{
    // The -1 of an unknown kind must be replaced before the cast, which would turn it into a huge
    // subscript.
    const int index = counterKindIndex(kind);
    const auto& entry = game::texts::kCardCounterKinds[index < 0 ? game::texts::kCardCounterKinds.size() - 1
                                                                 : std::size_t(index)];
    return entry.label.toString();
}

QString counterTag(QStringView kind, const QString& label)
{
    if (!label.isEmpty())
        return label;
    if (kind == u"p1p1" || kind == u"m1m1")
        return {};
    return counterKindLabel(kind);
}

QString counterAccessibleName(QStringView kind, const QString& label, qint64 value)
{
    QString name = counterKindLabel(kind) + BoardTexts::counterWord();
    // Without a label the " on " is left out too, as in "Loyalty counter: 3".
    if (!label.isEmpty())
        name += BoardTexts::on() + label;
    return name + BoardTexts::valueSeparator() + QString::number(value);
}

QString virtualCardDescription(const QString& name, int count, bool tapped)
{
    QString text = name;
    // A count of 1 or less adds nothing; a tapped "Plant" with 3 copies reads "Plant ×3 (tapped)".
    if (count > 1)
        text += BoardTexts::copies(count);
    if (tapped)
        text += BoardTexts::tappedSuffix();
    return text;
}

QString virtualCardMenuTitle(const QString& name, int count)
{
    return name + (count > 1 ? BoardTexts::copies(count) : QString()) + BoardTexts::virtualCardSuffix();
}

} // namespace hl::table
