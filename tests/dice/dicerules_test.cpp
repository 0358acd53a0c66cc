// The overlay's texts and colours, and the dice solids' numbering.

#include "dice/dicerules.h"
#include "dice/dieshape.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace hl::dice {
namespace {

TEST(DiceRules, CaptionTexts)
{
    struct Case {
        int sides;
        int result;
        QList<int> values;
        const char* text;
    };
    const Case cases[] = {
        {2, 1, {1}, "Ann flipped heads"},
        {2, 2, {2}, "Ann flipped tails"},
        {20, 17, {17}, "Ann rolled 17 on a d20"},
        {4, 1, {1}, "Ann rolled 1 on a d4"},
        {6, 9, {2, 3, 4}, "Ann rolled 9 (2 + 3 + 4)"},
        {10, 11, {10, 1}, "Ann rolled 11 (10 + 1)"},
    };
    for (const Case& c : cases) {
        const RollLine roll{"id", "a", c.sides, c.result, c.values};
        EXPECT_EQ(captionText("Ann", roll), c.text);
    }
}

TEST(DiceRules, PipColourByLuminance)
{
    struct Case {
        const char* body;
        const char* pip;
    };
    const Case cases[] = {
        {"#d9a846", "#15171c"}, {"#4ea8de", "#15171c"}, {"#e5704d", "#15171c"},
        {"#5fb86a", "#15171c"}, {"#a98ae6", "#15171c"}, {"#e88fb4", "#15171c"},
        {"#000000", "#ffffff"}, {"#ffffff", "#15171c"},
        // Just at and just above the line: 0.5 itself is not light enough.
        {"#808080", "#15171c"}, {"#7f7f7f", "#ffffff"}, {"#0000ff", "#ffffff"}, {"#00ff00", "#15171c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pipColour(QColor(c.body)).name(), c.pip) << c.body;
}

TEST(DiceRules, ColourSetOfASeat)
{
    const DiceColours colours = diceColours(QColor("#4ea8de"));
    EXPECT_EQ(colours.name, "seat #4ea8de");
    EXPECT_EQ(colours.pip.name(), "#15171c");
    EXPECT_EQ(colours.body.name(), "#4ea8de");
    EXPECT_EQ(colours.outline.name(), "#4ea8de");
}

// Every die, lying with any reading up, turned to show any value, then reads that value on top.
TEST(DieShape, TurningTheNumbersShowsEveryValueOnTop)
{
    for (int sides : {4, 6, 8, 10, 12, 20}) {
        const DieShape shape(sides, 30);
        ASSERT_EQ(shape.readings().size(), sides) << "d" << sides;
        EXPECT_EQ(shape.faces().size(), sides == 4 ? 4 : sides) << "d" << sides;
        QRandomGenerator random(sides);
        for (const QVector3D& reading : shape.readings()) {
            // A die never rests exactly level: tilt the up direction a little.
            const QVector3D up = (reading.normalized()
                                  + 0.05f * QVector3D(float(random.generateDouble()), float(random.generateDouble()), 0))
                                     .normalized();
            for (int value = 1; value <= sides; ++value) {
                const QQuaternion turn = shape.turnToShow(value, up);
                EXPECT_EQ(shape.valueUp(turn.inverted().rotatedVector(up)), value)
                    << "d" << sides << " showing " << value;
            }
        }
    }
}

// The faces are flat, face outwards and wind counter-clockwise seen from outside (the renderer
// culls the other side).
TEST(DieShape, FacesAreFlatAndFaceOutwards)
{
    for (int sides : {4, 6, 8, 10, 12, 20}) {
        const DieShape shape(sides, 30);
        for (qsizetype f = 0; f < shape.faces().size(); ++f) {
            const QList<int>& face = shape.faces()[f];
            const QVector3D& n = shape.normals()[f];
            ASSERT_GE(face.size(), 3);
            const float plane = QVector3D::dotProduct(shape.vertices()[face[0]], n);
            EXPECT_GT(plane, 0) << "d" << sides;
            for (int corner : face)
                EXPECT_NEAR(QVector3D::dotProduct(shape.vertices()[corner], n), plane, 0.05) << "d" << sides;
            const QVector3D winding = QVector3D::crossProduct(shape.vertices()[face[1]] - shape.vertices()[face[0]],
                                                              shape.vertices()[face[2]] - shape.vertices()[face[0]]);
            EXPECT_GT(QVector3D::dotProduct(winding, n), 0) << "d" << sides << " face " << f;
        }
    }
}

} // namespace
} // namespace hl::dice
