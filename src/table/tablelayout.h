#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace hl::table {

// How the main area arranges the players' tiles: a grid of equal cells, one big tile with a
// column of small ones down the left edge, or one big tile with small ones over its corner.
enum class Layout { Grid, Spotlight, Pip };

[[nodiscard]] std::optional<Layout> layoutFromName(QStringView name);
[[nodiscard]] QString layoutName(Layout layout);

struct GridShape {
    int columns = 1;
    int rows = 1;
    friend bool operator==(const GridShape&, const GridShape&) = default;
};

// The columns and rows that give n tiles of 16:9 the largest size in a W x H area; ties keep
// fewer columns.
[[nodiscard]] GridShape gridShape(int n, double width, double height);

// One tile's place in the main area, in pixels, its stacking level and whether it is a small one.
struct TileBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    int z = 0;
    bool compact = false;

    [[nodiscard]] QRectF rect() const { return {left, top, width, height}; }
    friend bool operator==(const TileBox&, const TileBox&) = default;
};

inline constexpr double kAreaMargin = 8;
inline constexpr double kTileGap = 8;

// The boxes of n tiles in seat order, `focusIndex` being the big one outside the grid. The grid
// also gets boxes (its equal cells), so a view can place every tile the same way.
[[nodiscard]] std::vector<TileBox> layoutBoxes(Layout layout, int n, int focusIndex, double width, double height);

// The player shown big: the spotlight choice, else the turn player, when seated; else the first
// seated player; empty with nobody seated.
[[nodiscard]] QString focusPlayer(const QString& spotlight, const QString& turnPlayer, const QStringList& seated);

// The normalized picture point under a pointer at `pointer` (tile pixels) for a picture of
// `picture` pixels fitted into a tile of `tile` pixels; none in the letterbox bars. The right and
// bottom edges of the picture map to 1.
[[nodiscard]] std::optional<QPointF> pictureFramePoint(QSizeF tile, QSizeF picture, QPointF pointer);

inline constexpr double kMenuInset = 8;

// Where a menu of `menu` size opened at `at` goes so that it stays kMenuInset inside the window.
[[nodiscard]] QPointF contextMenuPlacement(QPointF at, QSizeF menu, QSizeF window);

} // namespace hl::table
