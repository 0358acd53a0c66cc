/*
 * Turns a roll event of the game log into the values, roller, caption and colours a presentation
 * needs. The functions keep no state and can be called in any order. rollLine filters and converts
 * the log entry, captionText words its result with a name such as the one from rollerOf, and
 * diceColours builds a throw's colours from a seat colour.
 */
#include "dice/dicerules.h"

#include "dice/dicetexts.h"
#include "game/gamestate.h"
#include "ui/theme.h"

#include <QStringList>

#include <cmath>

namespace hl::dice {

std::optional<RollLine> rollLine(const game::LogEntry& entry)
{
    if (!entry.event || entry.event->kind != game::EventKind::Roll)
        return std::nullopt;
    const game::GameEvent& event = *entry.event;
    RollLine roll;
    roll.id = event.id;
    roll.by = event.by;
    roll.sides = int(event.sides);
    roll.result = int(event.result);
    // A missing or empty dice list falls back to the result, so values holds at least one number.
    // The conversion cuts off fractions.
    if (event.dice && !event.dice->isEmpty()) {
        for (double value : *event.dice)
            roll.values << int(value);
    } else {
        roll.values << roll.result;
    }
    return roll;
}

Roller rollerOf(const game::GameState& state, const QString& playerId)
{
    if (const game::PlayerState* player = state.seated(playerId))
        return {player->name, ui::Theme::seatColor(player->seat)};
    return {DiceTexts::someone(), QColor(kUnseatedColour)};
}

QString captionText(const QString& name, const RollLine& roll)
{
    // Tested before the number of values, so a coin reads heads for 1 and tails for anything else.
    if (roll.coin())
        return name + DiceTexts::flipped() + (roll.result == 1 ? DiceTexts::heads() : DiceTexts::tails());
    if (roll.values.size() > 1) {
        QStringList values;
        for (int value : roll.values)
            values << QString::number(value);
        return name + DiceTexts::rolled() + QString::number(roll.result) + QStringLiteral(" (")
            + values.join(QStringLiteral(" + ")) + QStringLiteral(")");
    }
    return name + DiceTexts::rolled() + QString::number(roll.result) + DiceTexts::onADie()
        + QString::number(roll.sides);
}

QColor pipColour(const QColor& body)
{
    const QColor rgb = body.toRgb();
    // The seat-0 colour d9a846 gives about 0.18 + 0.47 + 0.02 = 0.67, which is above 0.5 and so
    // gets dark pips.
    const double luminance = 0.2126 * rgb.red() / 255.0 + 0.7152 * rgb.green() / 255.0 + 0.0722 * rgb.blue() / 255.0;
    return luminance > 0.5 ? QColor(0x15, 0x17, 0x1c) : QColor(Qt::white);
}

DiceColours diceColours(const QColor& seatColour)
{
    return {DiceTexts::colourSetPrefix() + seatColour.name(), pipColour(seatColour), seatColour, seatColour};
}

} // namespace hl::dice
