#include "video/homography.h"

#include <gtest/gtest.h>

using namespace hl::video;

namespace {

const QPointF kSquare[4] = {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};

} // namespace

TEST(SquareToQuad, TakesTheUnitSquareCornersToTheQuadCorners)
{
    const Quad quads[] = {
        kDefaultQuad,
        {QPointF(0.3, 0.1), QPointF(0.7, 0.1), QPointF(0.95, 0.9), QPointF(0.05, 0.9)},
        {QPointF(0.05, 0.2), QPointF(0.93, 0.11), QPointF(0.81, 0.97), QPointF(0.17, 0.78)},
        {QPointF(0.25, 0.125), QPointF(0.875, 0.375), QPointF(0.75, 0.875), QPointF(0.125, 0.625)}, // parallelogram
    };
    for (const Quad& quad : quads) {
        const Homography h = squareToQuad(quad);
        for (int i = 0; i < 4; ++i) {
            const QPointF p = h.map(kSquare[i]);
            EXPECT_NEAR(p.x(), quad[i].x(), 1e-12);
            EXPECT_NEAR(p.y(), quad[i].y(), 1e-12);
        }
    }
}

TEST(SquareToQuad, ParallelogramIsAffineAndPerspectiveIsNot)
{
    const Homography affine =
        squareToQuad({QPointF(0.25, 0.125), QPointF(0.875, 0.375), QPointF(0.75, 0.875), QPointF(0.125, 0.625)});
    EXPECT_EQ(affine.m[6], 0);
    EXPECT_EQ(affine.m[7], 0);
    EXPECT_EQ(affine.m[8], 1);
    // The centre of the square goes to the intersection of the diagonals.
    const QPointF centre = affine.map({0.5, 0.5});
    EXPECT_NEAR(centre.x(), 0.5, 1e-12);
    EXPECT_NEAR(centre.y(), 0.5, 1e-12);

    // A trapezoid wider at the bottom: the square's centre lands below the midpoint of the
    // vertical extent, where the diagonals cross.
    const Homography trapezoid =
        squareToQuad({QPointF(0.3, 0.1), QPointF(0.7, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)});
    const QPointF c = trapezoid.map({0.5, 0.5});
    EXPECT_NEAR(c.x(), 0.5, 1e-12);
    // Diagonals (0.3,0.1)-(0.9,0.9) and (0.7,0.1)-(0.1,0.9) cross at y = 0.1 + 0.8 * 1/3.
    EXPECT_NEAR(c.y(), 0.1 + 0.8 / 3, 1e-12);
}

TEST(SquareToQuad, GoldenMatrix)
{
    // Worked by hand from the construction: dx1 = -0.2, dx2 = -0.8, dx3 = 0.4, dy1 = -0.8,
    // dy2 = 0, dy3 = 0; det = -0.64; g = 0, h = -0.5.
    const Homography h = squareToQuad({QPointF(0.3, 0.1), QPointF(0.7, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)});
    const double expected[9] = {0.4, -0.25, 0.3, 0, 0.35, 0.1, 0, -0.5, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(h.m[i], expected[i], 1e-12) << i;
}

TEST(Homography, ProductAppliesTheRightFactorFirst)
{
    const Homography scale{{2, 0, 0, 0, 3, 0, 0, 0, 1}};
    const Homography shift{{1, 0, 5, 0, 1, 7, 0, 0, 1}};
    const QPointF p = shift.after(scale).map({1, 1});
    EXPECT_DOUBLE_EQ(p.x(), 7);
    EXPECT_DOUBLE_EQ(p.y(), 10);
}
