/*
 * Computes where tiles, pointers and menus go, as plain functions of their arguments with no state
 * kept. A caller picks the big player with focusPlayer and passes that player's index to
 * layoutBoxes, which returns one box per seat in seat order. Sizes too small for the margins give
 * boxes of zero size, not negative ones.
 */
#include "table/tablelayout.h"

#include "video/pictureframe.h"

#include <algorithm>
#include <cmath>

namespace hl::table {

std::optional<Layout> layoutFromName(QStringView name)
{
    if (name == u"grid")
        return Layout::Grid;
    if (name == u"spotlight")
        return Layout::Spotlight;
    if (name == u"pip")
        return Layout::Pip;
    return std::nullopt;
}

QString layoutName(Layout layout)
{
    switch (layout) {
    case Layout::Grid:
        return QStringLiteral("grid");
    case Layout::Spotlight:
        return QStringLiteral("spotlight");
    case Layout::Pip:
        return QStringLiteral("pip");
    }
    return {};
}

GridShape gridShape(int n, double width, double height)
{
    n = std::max(1, n);
    // The result for an area without width or height, where no candidate beats zero.
    GridShape shape{1, n};
    double best = 0;
    for (int c = 1; c <= n; ++c) {
        // Rounds up, so a partly filled last row still counts. For 3 tiles in 1600 x 900, one
        // column gives a tile width of 533, two columns give 800 and three give 533, so the shape
        // is 2 by 2 with one cell empty.
        const int r = (n + c - 1) / c;
        // The width a 16:9 tile can have when either the column or the row limits it. Margins and
        // gaps are left out here and taken off in gridBoxes.
        const double w = std::min(width / c, (height / r) * 16 / 9);
        if (w * w > best) {
            shape = {c, r};
            best = w * w;
        }
    }
    return shape;
}

namespace {

std::vector<TileBox> gridBoxes(int n, double width, double height)
{
    const GridShape shape = gridShape(n, width, height);
    const double cellW = std::max(0.0, (width - 2 * kAreaMargin - kTileGap * (shape.columns - 1)) / shape.columns);
    const double cellH = std::max(0.0, (height - 2 * kAreaMargin - kTileGap * (shape.rows - 1)) / shape.rows);
    std::vector<TileBox> boxes;
    boxes.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const int column = i % shape.columns;
        const int row = i / shape.columns;
        boxes.push_back({kAreaMargin + column * (cellW + kTileGap), kAreaMargin + row * (cellH + kTileGap), cellW,
                         cellH, 0, false});
    }
    return boxes;
}

} // namespace

std::vector<TileBox> layoutBoxes(Layout layout, int n, int focusIndex, double width, double height)
{
    if (n <= 0)
        return {};
    if (layout == Layout::Grid)
        return gridBoxes(n, width, height);

    const TileBox big{kAreaMargin, kAreaMargin, std::max(0.0, width - 2 * kAreaMargin),
                      std::max(0.0, height - 2 * kAreaMargin), 0, false};
    if (n == 1)
        return {big};
    // A focus that was not found (-1) makes the first tile the big one.
    focusIndex = std::clamp(focusIndex, 0, n - 1);

    const bool pip = layout == Layout::Pip;
    const int k = n - 1;
    // The 24 pixels are the 12 kept free at both ends of the small tiles' stack inside the big
    // tile.
    const double columnHeight = big.height - (pip ? 24 : 0);
    // The small tile's width is a share of the area held between 150 and 320 pixels, then turned
    // into a 16:9 height. At 1600 wide, Spotlight takes 352, limits it to 320 and gets a height of
    // 180.
    double h = std::min(std::max(width * (pip ? 0.18 : 0.22), 150.0), 320.0) * 9 / 16;
    // Shrinks the tiles when the column is too short for all of them. In a 900 high Spotlight area
    // five small tiles get (884 - 32) / 5 = 170.4 each instead of 180.
    h = std::max(0.0, std::min(h, (columnHeight - kTileGap * (k - 1)) / k));
    const double w = h * 16 / 9;

    std::vector<TileBox> boxes(static_cast<std::size_t>(n));
    TileBox focus = big;
    if (!pip) {
        focus.left = kAreaMargin + w + kTileGap;
        focus.width = std::max(0.0, big.width - w - kTileGap);
    }
    boxes[std::size_t(focusIndex)] = focus;
    // Counts only the small tiles, so skipping the big one leaves no hole in the column.
    int j = 0;
    for (int i = 0; i < n; ++i) {
        if (i == focusIndex)
            continue;
        // Stacks upwards from the bottom right corner; level 1 puts these above the big tile they
        // overlap.
        if (pip)
            boxes[std::size_t(i)] = {width - kAreaMargin - 12 - w, height - kAreaMargin - 12 - h - j * (h + kTileGap),
                                     w, h, 1, true};
        else
            boxes[std::size_t(i)] = {kAreaMargin, kAreaMargin + j * (h + kTileGap), w, h, 0, true};
        ++j;
    }
    return boxes;
}

QString focusPlayer(const QString& spotlight, const QString& turnPlayer, const QStringList& seated)
{
    if (!spotlight.isEmpty() && seated.contains(spotlight))
        return spotlight;
    if (!turnPlayer.isEmpty() && seated.contains(turnPlayer))
        return turnPlayer;
    return seated.isEmpty() ? QString() : seated.first();
}

std::optional<QPointF> pictureFramePoint(QSizeF tile, QSizeF picture, QPointF pointer)
{
    const QRectF frame = video::pictureFrame(tile, picture);
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    const double x = (pointer.x() - frame.left()) / frame.width();
    const double y = (pointer.y() - frame.top()) / frame.height();
    // Written as a negated range so that a NaN coordinate is rejected too.
    if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1))
        return std::nullopt;
    return QPointF(x, y);
}

QPointF contextMenuPlacement(QPointF at, QSizeF menu, QSizeF window)
{
    // The outer max wins when the menu is larger than the window, keeping its left edge visible. A
    // 200 wide menu opened at 790 in an 800 wide window moves to 592.
    const double left = std::max(kMenuInset, std::min(at.x(), window.width() - menu.width() - kMenuInset));
    const double top = std::max(kMenuInset, std::min(at.y(), window.height() - menu.height() - kMenuInset));
    return {left, top};
}

} // namespace hl::table
