#pragma once

#include "recognition/worker/recognitiontypes.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <array>
#include <vector>

namespace hl::table {

using recognition::PlayArea;
using PlayAreas = std::vector<PlayArea>;

// A box must be wider and taller than this (normalized) to become an area.
inline constexpr double kMinAreaSize = 0.015;

// The modes in the order every choice of them lists them.
inline constexpr std::array<PlayArea::Mode, 6> kAreaModes{PlayArea::Mode::Exclude, PlayArea::Mode::Include,
                                                         PlayArea::Mode::Library,  PlayArea::Mode::Graveyard,
                                                         PlayArea::Mode::Exile,    PlayArea::Mode::Command};

// What a mode is called and how its areas look. Colours carry their opacity.
struct AreaModeStyle {
    QString choiceLabel; // in the choice of the next box's mode
    QString areaLabel;   // on the area's pill
    QString hint;        // the drawing hint while this mode is chosen
    bool zone = false;   // a zone of the own table: labelled also outside editing
    QColor border;       // outside editing (dashed)
    QColor editingBorder;
    QColor fill;         // outside editing; transparent for none
    QColor editingFill;
    bool striped = false; // the fill is drawn as diagonal stripes
    QColor label;
    QColor selection; // the choice's text while this mode is chosen
};
[[nodiscard]] const AreaModeStyle& areaModeStyle(PlayArea::Mode mode);

// Turns the area with the picture (see video::rotatePoint) and orders its corners again so that
// left <= right and top <= bottom; the mode stays.
[[nodiscard]] PlayArea rotatePlayArea(const PlayArea& area, int degrees);
[[nodiscard]] PlayAreas rotatePlayAreas(const PlayAreas& areas, int degrees);

// Stored form: a list of {"mode", "rect": [x0, y0, x1, y1]}. A coordinate that is not a number
// reads as 0.5 and every coordinate is limited to 0 to 1; entries that still make no area (an
// unknown mode, an empty rectangle, not a record) are dropped.
[[nodiscard]] PlayAreas playAreasFromJson(const QJsonValue& value);
[[nodiscard]] QJsonArray playAreasToJson(const PlayAreas& areas);

} // namespace hl::table
