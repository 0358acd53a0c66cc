#pragma once

#include "game/gamestate.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The numbers and texts the player panel derives from the game state, as plain functions.
namespace hl::seat {

// The largest single commander damage the player took from one commander, 0 when none.
[[nodiscard]] double largestCommanderDamage(const game::PlayerState& player);
// 2 × the casts of both commanders.
[[nodiscard]] double taxInMana(const game::PlayerState& player);
// The casts of commander slot 0 or 1.
[[nodiscard]] double castsOf(const game::PlayerState& player, int slot);

// A card's cost: its `mana_cost`, else its first face's, else empty.
[[nodiscard]] QString cardCost(const QJsonObject& card);

// The commander badge's tooltip lines for commander `name` cast `casts` times before. `card` is
// the card once looked up; without it there is only the name's line.
[[nodiscard]] QStringList commanderTooltipLines(const QString& name, const std::optional<QJsonObject>& card,
                                                double casts);

// What the board mana badge shows for one TrackedBoard: the total, the counted colours in the
// order W, U, B, R, G, C, and the three lines of its tooltip.
struct BoardMana {
    double total = 0;
    QList<std::pair<QString, double>> colours; // colour letter, count above 0
    QStringList lines;
};
[[nodiscard]] BoardMana boardMana(const QJsonObject& board);

} // namespace hl::seat
