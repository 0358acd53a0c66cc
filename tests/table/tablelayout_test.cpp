// The main area's geometry: grid shapes and cells, the spotlight and picture-in-picture boxes, the
// focus player, pointer to picture point with letterbox bars, and menu placement.
#include "table/tablelayout.h"

#include <gtest/gtest.h>

#include <string>

using namespace hl::table;

namespace {

struct GridCase {
    int players;
    GridShape shape;
};

class GridShapes : public testing::TestWithParam<GridCase> {};

} // namespace

TEST_P(GridShapes, PickTheLargestTilesAt1200x700)
{
    const GridCase& c = GetParam();
    EXPECT_EQ(gridShape(c.players, 1200, 700), c.shape) << c.players << " players";
}

INSTANTIATE_TEST_SUITE_P(Players, GridShapes,
                         testing::Values(GridCase{0, {1, 1}}, GridCase{1, {1, 1}}, GridCase{2, {1, 2}},
                                         GridCase{3, {2, 2}}, GridCase{4, {2, 2}}, GridCase{5, {2, 3}},
                                         GridCase{6, {2, 3}}),
                         [](const testing::TestParamInfo<GridCase>& info) {
                             return std::to_string(info.param.players) + "Players";
                         });

TEST(GridShape, TiesKeepFewerColumnsAndATallAreaStacks)
{
    // 400 x 225: one column of two and two side by side both give 200 px wide tiles.
    EXPECT_EQ(gridShape(2, 400, 225), (GridShape{1, 2}));
    // A flat wide area puts them side by side.
    EXPECT_EQ(gridShape(2, 10000, 100), (GridShape{2, 1}));
}

TEST(LayoutBoxes, GridCellsFillInSeatOrderWithMarginAndGap)
{
    const auto boxes = layoutBoxes(Layout::Grid, 3, 0, 1200, 700);
    ASSERT_EQ(boxes.size(), 3u);
    // 2 x 2 cells of (1200 - 16 - 8) / 2 by (700 - 16 - 8) / 2.
    EXPECT_EQ(boxes[0], (TileBox{8, 8, 588, 338, 0, false}));
    EXPECT_EQ(boxes[1], (TileBox{604, 8, 588, 338, 0, false}));
    EXPECT_EQ(boxes[2], (TileBox{8, 354, 588, 338, 0, false}));
    EXPECT_TRUE(layoutBoxes(Layout::Grid, 0, 0, 1200, 700).empty());
}

TEST(LayoutBoxes, SpotlightPutsTheFocusRightOfAColumnOfSmallTiles)
{
    const auto boxes = layoutBoxes(Layout::Spotlight, 4, 2, 1200, 700);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[2], (TileBox{280, 8, 912, 684, 0, false}));
    EXPECT_EQ(boxes[0], (TileBox{8, 8, 264, 148.5, 0, true}));
    EXPECT_EQ(boxes[1], (TileBox{8, 164.5, 264, 148.5, 0, true}));
    EXPECT_EQ(boxes[3], (TileBox{8, 321, 264, 148.5, 0, true}));
}

TEST(LayoutBoxes, PictureInPictureStacksSmallTilesUpFromTheBottomRightOverTheBigOne)
{
    const auto boxes = layoutBoxes(Layout::Pip, 3, 0, 1200, 700);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], (TileBox{8, 8, 1184, 684, 0, false}));
    // 1200 x 0.18 = 216 wide, 121.5 high.
    EXPECT_EQ(boxes[1], (TileBox{1200 - 8 - 12 - 216, 700 - 8 - 12 - 121.5, 216, 121.5, 1, true}));
    EXPECT_EQ(boxes[2], (TileBox{1200 - 8 - 12 - 216, 700 - 8 - 12 - 121.5 - 129.5, 216, 121.5, 1, true}));
}

TEST(LayoutBoxes, SmallTilesShrinkToFitTheColumnAndNeverGoNegative)
{
    // Nine others in 700 px: (684 - 64) / 9 high each.
    const auto boxes = layoutBoxes(Layout::Spotlight, 10, 0, 1200, 700);
    EXPECT_DOUBLE_EQ(boxes[1].height, (684.0 - 64) / 9);
    EXPECT_DOUBLE_EQ(boxes[1].width, boxes[1].height * 16 / 9);
    const auto tiny = layoutBoxes(Layout::Pip, 3, 0, 10, 10);
    for (const TileBox& box : tiny) {
        EXPECT_GE(box.width, 0);
        EXPECT_GE(box.height, 0);
    }
}

TEST(LayoutBoxes, ALonePlayerTakesTheBigBoxInEveryLayout)
{
    for (Layout layout : {Layout::Grid, Layout::Spotlight, Layout::Pip}) {
        const auto boxes = layoutBoxes(layout, 1, 0, 1200, 700);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], (TileBox{8, 8, 1184, 684, 0, false})) << layoutName(layout).toStdString();
    }
}

TEST(FocusPlayer, SpotlightThenTurnPlayerThenFirstSeated)
{
    const QStringList seated{"a", "b", "c"};
    EXPECT_EQ(focusPlayer("c", "b", seated), "c");
    EXPECT_EQ(focusPlayer("gone", "b", seated), "b");
    EXPECT_EQ(focusPlayer({}, "gone", seated), "a");
    EXPECT_EQ(focusPlayer("a", "b", {}), QString());
}

TEST(PictureFramePoint, BarsGiveNoPointAndTheEdgesMapToZeroAndOne)
{
    // A 480 x 700 picture in a 1200 x 700 tile: bars of 360 px at each side.
    const QSizeF tile(1200, 700);
    const QSizeF picture(480, 700);
    EXPECT_FALSE(pictureFramePoint(tile, picture, {100, 350}));
    EXPECT_FALSE(pictureFramePoint(tile, picture, {359, 350}));
    EXPECT_FALSE(pictureFramePoint(tile, picture, {841, 350}));
    EXPECT_EQ(pictureFramePoint(tile, picture, {360, 0}), QPointF(0, 0));
    EXPECT_EQ(pictureFramePoint(tile, picture, {840, 350}), QPointF(1, 0.5));
    EXPECT_EQ(pictureFramePoint(tile, picture, {600, 700}), QPointF(0.5, 1));
    // Until the picture's size is known the whole tile is the frame.
    EXPECT_EQ(pictureFramePoint(tile, {}, {600, 350}), QPointF(0.5, 0.5));
    EXPECT_FALSE(pictureFramePoint({}, {}, {0, 0}));
}

TEST(ContextMenuPlacement, StaysEightPixelsInsideTheWindow)
{
    const QSizeF menu(200, 100);
    const QSizeF window(800, 600);
    EXPECT_EQ(contextMenuPlacement({100, 100}, menu, window), QPointF(100, 100));
    EXPECT_EQ(contextMenuPlacement({790, 590}, menu, window), QPointF(592, 492));
    EXPECT_EQ(contextMenuPlacement({-20, 2}, menu, window), QPointF(8, 8));
    // A window smaller than the menu keeps its top left corner.
    EXPECT_EQ(contextMenuPlacement({50, 50}, menu, QSizeF(150, 80)), QPointF(8, 8));
}
