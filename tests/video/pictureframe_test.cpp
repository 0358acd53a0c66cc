/*
 * Pins how pictureFrame scales a picture into a container, centres it, and returns the whole
 * container when a picture side is zero.
 */
#include "video/pictureframe.h"

#include <gtest/gtest.h>

using hl::video::pictureFrame;

TEST(PictureFrame, FitsWithoutCroppingAndCentres)
{
    // Second row: the scale is 1000 / 1920, the height 562.5, and the top margin (1000 - 562.5) /
    // 2 = 218.75.
    const struct {
        QSizeF container;
        QSizeF picture;
        QRectF expected;
    } cases[] = {
        {{1600, 900}, {1920, 1080}, {0, 0, 1600, 900}},
        {{1000, 1000}, {1920, 1080}, {0, 218.75, 1000, 562.5}},
        {{1000, 1000}, {1080, 1920}, {218.75, 0, 562.5, 1000}},
        {{400, 300}, {100, 100}, {50, 0, 300, 300}},
        {{400, 300}, {0, 0}, {0, 0, 400, 300}},
        {{400, 300}, {640, 0}, {0, 0, 400, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureFrame(c.container, c.picture), c.expected)
            << c.container.width() << "x" << c.container.height() << " / " << c.picture.width() << "x"
            << c.picture.height();
}
