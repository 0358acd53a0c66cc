/*
 * Checks the geometry of four-cornered regions whose corners are fractions of the picture: turning
 * them with the picture, deciding whether they can be straightened, choosing the output size, and
 * reading them back from JSON. Corner order runs through all of it: top-left first, then clockwise
 * as seen with y pointing down. Turning a quad therefore also renumbers its corners, and the fit
 * check refuses the opposite direction.
 */
#include "video/quad.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace hl::video;

namespace {

// The default tolerance covers floating-point noise only; comparisons that involve rounded
// coordinates must pass a wider one.
void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// Compares corner by corner at the same index, so the right shape starting at the wrong corner
// fails.
void expectQuadNear(const Quad& actual, const Quad& expected, double tolerance = 1e-9)
{
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectNear(actual[i], expected[i], tolerance);
    }
}

} // namespace

TEST(RotatePoint, QuarterTurnsAndOtherAngles)
{
    // A clockwise quarter turn maps (x, y) to (1 - y, x), so (0.2, 0.3) becomes (0.7, 0.2). Angles
    // wrap: 450 acts as 90 and -90 as 270. Angles such as 45 or 91 are not snapped to a quarter
    // turn; the point stays put.
    const struct {
        int degrees;
        QPointF expected;
    } cases[] = {
        {0, {0.2, 0.3}},     {90, {0.7, 0.2}},   {180, {0.8, 0.7}},  {270, {0.3, 0.8}},
        {360, {0.2, 0.3}},   {450, {0.7, 0.2}},  {-90, {0.3, 0.8}},  {-180, {0.8, 0.7}},
        {-270, {0.7, 0.2}},  {45, {0.2, 0.3}},   {91, {0.2, 0.3}},   {-45, {0.2, 0.3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        expectNear(rotatePoint({0.2, 0.3}, c.degrees), c.expected);
    }
}

TEST(RotatePoint, TurnedCoordinatesAreRoundedToFourDecimals)
{
    // 1 - 0.987654 = 0.012346 rounds to 0.0123, and 0.123456 rounds to 0.1235.
    const QPointF turned = rotatePoint({0.123456, 0.987654}, 90);
    EXPECT_DOUBLE_EQ(turned.x(), 0.0123);
    EXPECT_DOUBLE_EQ(turned.y(), 0.1235);
    // An angle that is no quarter turn leaves the point as it was, unrounded.
    EXPECT_DOUBLE_EQ(rotatePoint({0.123456, 0.5}, 30).x(), 0.123456);
}

TEST(RotateQuad, KeepsTopLeftFirstInTheTurnedPicture)
{
    // A quad hugging the top-left of the picture: after a clockwise quarter turn it hugs the
    // top-right, and the corner nearest the new top-left comes first.
    const Quad quad{QPointF(0.1, 0.1), QPointF(0.4, 0.1), QPointF(0.4, 0.3), QPointF(0.1, 0.3)};
    // The old bottom-left (0.1, 0.3) turns into (0.7, 0.1) and becomes corner 0, while the old
    // top-left moves on to (0.9, 0.1) as corner 1.
    expectQuadNear(rotateQuad(quad, 90), {QPointF(0.7, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.4), QPointF(0.7, 0.4)});
    expectQuadNear(rotateQuad(quad, 180), {QPointF(0.6, 0.7), QPointF(0.9, 0.7), QPointF(0.9, 0.9), QPointF(0.6, 0.9)});
    expectQuadNear(rotateQuad(quad, 270), {QPointF(0.1, 0.6), QPointF(0.3, 0.6), QPointF(0.3, 0.9), QPointF(0.1, 0.9)});
    expectQuadNear(rotateQuad(quad, 0), quad);
    for (int degrees : {90, 180, 270})
        EXPECT_TRUE(quadFitsForStraightening(rotateQuad(kDefaultQuad, degrees))) << degrees;
}

TEST(RotateQuad, TurningBackReturnsTheCorners)
{
    const Quad quads[] = {
        kDefaultQuad,
        {QPointF(0.05, 0.2), QPointF(0.93, 0.11), QPointF(0.81, 0.97), QPointF(0.17, 0.78)},
        {QPointF(0.123456, 0.234567), QPointF(0.876543, 0.111111), QPointF(0.999999, 0.5), QPointF(0.0, 0.654321)},
    };
    for (const Quad& quad : quads)
        for (int degrees : {0, 90, 180, 270, 360, -90, 450}) {
            SCOPED_TRACE(degrees);
            // Rounding to four decimals can shift a coordinate by up to 0.00005, so the third quad
            // would miss the default tolerance of 1e-9. The corner numbering has to return as
            // well, whichever direction comes first.
            expectQuadNear(rotateQuad(rotateQuad(quad, degrees), -degrees), quad, 1e-4);
            expectQuadNear(rotateQuad(rotateQuad(quad, -degrees), degrees), quad, 1e-4);
        }
}

TEST(QuadFit, AreaOrderAndConvexity)
{
    // The area limit is inclusive: 0.25 x 0.12 = 0.03 fits, 0.29 x 0.1 = 0.029 does not. Three
    // corners in a line are refused even though the shape is large enough, so every corner must
    // really turn, and in the same direction.
    const struct {
        const char* what;
        Quad quad;
        bool fits;
    } cases[] = {
        {"default quad", kDefaultQuad, true},
        {"whole picture", {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}, true},
        {"counter-clockwise", {QPointF(0.12, 0.12), QPointF(0.12, 0.88), QPointF(0.88, 0.88), QPointF(0.88, 0.12)}, false},
        {"2.9 % of the picture", {QPointF(0, 0), QPointF(0.29, 0), QPointF(0.29, 0.1), QPointF(0, 0.1)}, false},
        {"exactly 3 %", {QPointF(0, 0), QPointF(0.25, 0), QPointF(0.25, 0.12), QPointF(0, 0.12)}, true},
        {"crossed handles", {QPointF(0.12, 0.12), QPointF(0.88, 0.12), QPointF(0.12, 0.88), QPointF(0.88, 0.88)}, false},
        {"concave", {QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.5, 0.2), QPointF(0.1, 0.9)}, false},
        {"three in a line", {QPointF(0.1, 0.1), QPointF(0.5, 0.1), QPointF(0.9, 0.1), QPointF(0.1, 0.9)}, false},
        {"trapezoid", {QPointF(0.3, 0.1), QPointF(0.7, 0.1), QPointF(0.95, 0.9), QPointF(0.05, 0.9)}, true},
        {"all in one point", {QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5)}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quadFitsForStraightening(c.quad), c.fits) << c.what;
}

TEST(StraightenedSize, FollowsTheMeanSidesAndFitsTheFrame)
{
    // Sides are measured in pixels of the w x h frame. For the trapezoid the top is 400 and the
    // bottom 800, mean 600; each slanted side is sqrt(200² + 800²), about 824.6. Fitted to a
    // height of 1000, the width is 727.6, which becomes the even 728.
    const struct {
        const char* what;
        Quad quad;
        int w, h;
        QSize expected;
    } cases[] = {
        // A region with the frame's own proportions is enlarged to the frame's size.
        {"default quad, 1080p", kDefaultQuad, 1920, 1080, {1920, 1080}},
        {"default quad, 720p", kDefaultQuad, 1280, 720, {1280, 720}},
        {"whole frame", {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}, 640, 480, {640, 480}},
        // A square region of a wide frame fits the height.
        {"square of 1080p", {QPointF(0.25, 0.1), QPointF(0.25 + 0.9 * 1080 / 1920, 0.1),
                             QPointF(0.25 + 0.9 * 1080 / 1920, 1.0), QPointF(0.25, 1.0)}, 1920, 1080, {1080, 1080}},
        // A wide strip fits the width.
        {"wide strip", {QPointF(0, 0.4), QPointF(1, 0.4), QPointF(1, 0.6), QPointF(0, 0.6)}, 1000, 1000, {1000, 200}},
        // Sides are even: 1000 x 333.33 gives 334.
        {"odd side", {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1.0 / 3), QPointF(0, 1.0 / 3)}, 1000, 1000, {1000, 334}},
        // Never below 2.
        {"thin sliver", {QPointF(0, 0.5), QPointF(1, 0.5), QPointF(1, 0.5005), QPointF(0, 0.5005)}, 1000, 1000, {1000, 2}},
        // Mean of the top and bottom edges, of the left and right edges.
        {"trapezoid", {QPointF(0.3, 0.1), QPointF(0.7, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)}, 1000, 1000,
         {728, 1000}},
    };
    // The sliver is only half a pixel high and would not pass the fit check, so straightenedSize
    // has to cope with such quads by itself.
    for (const auto& c : cases)
        EXPECT_EQ(straightenedSize(c.quad, c.w, c.h), c.expected) << c.what;
}

TEST(QuadJson, StoredCornersAreLimitedAndCheckedForShape)
{
    const Quad quad{QPointF(0.1, 0.2), QPointF(0.9, 0.15), QPointF(0.85, 0.8), QPointF(0.05, 0.95)};
    const auto back = quadFromJson(quadToJson(quad));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, quad);

    // Numbers outside 0 to 1 are limited to the nearest bound; text, null and missing coordinates
    // become 0.5.
    const QJsonArray odd{QJsonObject{{"x", -0.5}, {"y", 1.5}}, QJsonObject{{"x", "a"}, {"y", QJsonValue::Null}},
                         QJsonObject{}, QJsonObject{{"x", 0.3}, {"y", 0.4}}};
    const auto limited = quadFromJson(odd);
    ASSERT_TRUE(limited);
    // The result has two equal corners and is still returned, so a successful read does not mean
    // that the quad can be straightened.
    EXPECT_EQ((*limited)[0], QPointF(0, 1));
    EXPECT_EQ((*limited)[1], QPointF(0.5, 0.5));
    EXPECT_EQ((*limited)[2], QPointF(0.5, 0.5));
    EXPECT_EQ((*limited)[3], QPointF(0.3, 0.4));

    // Bad coordinates are replaced, but a wrong container is not: three entries, a string or null
    // give no quad.
    EXPECT_FALSE(quadFromJson(QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{}}));
    EXPECT_FALSE(quadFromJson(QJsonValue("corners")));
    EXPECT_FALSE(quadFromJson(QJsonValue::Null));
}
