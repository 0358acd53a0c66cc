/*
 * Describes each area mode's look and wording and carries the drawn areas between their stored and
 * shown forms. The styles are built once from the theme's colours and looked up by a mode's
 * position in kAreaModes. Stored JSON is cleaned coordinate by coordinate before the recognition
 * code parses it, so a box reaching slightly past the picture is cut at the edge. Rotation works
 * on normalized rectangles and leaves its input unchanged.
 */
#include "table/playareas.h"

#include "ui/theme.h"
#include "video/quad.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace hl::table {

namespace {

// Replaces the colour's opacity instead of multiplying it; the colour is a copy, so one base
// colour can serve several fields.
QColor alpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

QColor themeColor(const char* name)
{
    // Built at the first call and shared by the later ones. A name the theme does not have gives
    // an invalid QColor, with no error.
    static const ui::Theme theme;
    return theme.property(name).value<QColor>();
}

// Entries are matched to modes by position alone. A new mode needs its entry at the same index
// here, since an array with too few entries still compiles and leaves the last style blank.
std::array<AreaModeStyle, kAreaModes.size()> makeStyles()
{
    const QColor ok = themeColor("ok");
    const QColor danger = themeColor("danger");
    const QColor accent = themeColor("accent");
    const QColor text = themeColor("text");
    const QColor grey(0xa0, 0xa0, 0xa0);
    const QColor violet(0xa9, 0x8a, 0xe6);
    const QColor blue(0x4e, 0xa8, 0xde);
    const QColor none = Qt::transparent;
    // In the order of kAreaModes.
    return {{
        {QStringLiteral("Exclude: not cards"), QStringLiteral("Excluded"),
         QStringLiteral("Drag over anything tracking should ignore"), false, alpha(danger, 0.55), danger,
         alpha(danger, 0.14), alpha(danger, 0.32), true, QColor(0xff, 0x9b, 0x9e), QColor(0xff, 0xb3, 0xb5)},
        {QStringLiteral("Include: my play area"), QStringLiteral("Included"),
         QStringLiteral("Drag around where your cards go"), false, alpha(ok, 0.55), ok, none, alpha(ok, 0.08), false,
         QColor(0x8e, 0xe3, 0x9b), QColor(0xa6, 0xf0, 0xb1)},
        {QStringLiteral("Library"), QStringLiteral("Library"), QStringLiteral("Drag around your library (it's ignored)"),
         true, alpha(grey, 0.55), QColor(0xbd, 0xbd, 0xbd), alpha(grey, 0.12), alpha(grey, 0.12), true,
         QColor(0xd0, 0xd0, 0xd0), text},
        {QStringLiteral("Graveyard"), QStringLiteral("Graveyard"), QStringLiteral("Drag around your graveyard"), true,
         alpha(violet, 0.6), violet, alpha(violet, 0.08), alpha(violet, 0.08), false, QColor(0xcd, 0xba, 0xf5),
         QColor(0xcd, 0xba, 0xf5)},
        {QStringLiteral("Exile"), QStringLiteral("Exile"), QStringLiteral("Drag around where your exiled cards go"), true,
         alpha(blue, 0.6), blue, alpha(blue, 0.08), alpha(blue, 0.08), false, QColor(0xa8, 0xd4, 0xf5),
         QColor(0xa8, 0xd4, 0xf5)},
        {QStringLiteral("Command zone"), QStringLiteral("Command zone"), QStringLiteral("Drag around your command zone"),
         true, alpha(accent, 0.65), accent, alpha(accent, 0.08), alpha(accent, 0.08), false, accent, accent},
    }};
}

// A stored coordinate: not a number reads as 0.5, the rest is limited to 0 to 1.
QJsonValue storedCoordinate(const QJsonValue& v)
{
    // A string such as "0.3" counts as not a number and gives 0.5, while 1.7 gives 1 and -0.2
    // gives 0.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return 0.5;
    return std::clamp(v.toDouble(), 0.0, 1.0);
}

} // namespace

const AreaModeStyle& areaModeStyle(PlayArea::Mode mode)
{
    // Building on first use keeps the theme out of static initialization, and the returned
    // reference stays valid until the program ends.
    static const auto styles = makeStyles();
    const auto at = std::find(kAreaModes.begin(), kAreaModes.end(), mode);
    Q_ASSERT(at != kAreaModes.end());
    return styles[std::size_t(at - kAreaModes.begin())];
}

PlayArea rotatePlayArea(const PlayArea& area, int degrees)
{
    // Two opposite corners are enough for turns by right angles. If a quarter turn maps (x, y) to
    // (1 - y, x), the corners (0.1, 0.2) and (0.4, 0.6) become (0.8, 0.1) and (0.4, 0.4), which
    // the min and max below order into (0.4, 0.1) to (0.8, 0.4).
    const QPointF a = video::rotatePoint(area.rect.topLeft(), degrees);
    const QPointF b = video::rotatePoint(area.rect.bottomRight(), degrees);
    return {area.mode, QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                              QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())))};
}

PlayAreas rotatePlayAreas(const PlayAreas& areas, int degrees)
{
    PlayAreas turned;
    turned.reserve(areas.size());
    for (const PlayArea& area : areas)
        turned.push_back(rotatePlayArea(area, degrees));
    return turned;
}

PlayAreas playAreasFromJson(const QJsonValue& value)
{
    PlayAreas areas;
    // A value that is not an array, such as a missing setting, converts to an empty one and gives
    // no areas.
    for (const QJsonValue& entry : value.toArray()) {
        QJsonObject record = entry.toObject();
        const QJsonValue rect = record.value(QStringLiteral("rect"));
        // Only the values are cleaned, not their number; a rect that is no array goes to the
        // parser as it is. For example [-0.2, 0.1, 1.4, null] becomes [0, 0.1, 1, 0.5].
        if (rect.isArray()) {
            QJsonArray limited;
            for (const QJsonValue& v : rect.toArray())
                limited.append(storedCoordinate(v));
            record.insert(QStringLiteral("rect"), limited);
        }
        if (std::optional<PlayArea> area = recognition::playAreaFromJson(record))
            areas.push_back(*area);
    }
    return areas;
}

QJsonArray playAreasToJson(const PlayAreas& areas)
{
    QJsonArray list;
    for (const PlayArea& area : areas)
        list.append(recognition::toJson(area));
    return list;
}

} // namespace hl::table
