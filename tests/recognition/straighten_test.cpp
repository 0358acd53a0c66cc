#include "recognition/worker/straighten.h"

#include <gtest/gtest.h>

namespace hl::recognition {
namespace {

// 10 x 10 pixels: red 20 x column, green 20 x row, blue 7. Bilinear sampling of it between pixel
// centres is exact: red at x is 20 (x - 0.5).
QImage gradient()
{
    QImage image(10, 10, QImage::Format_RGB888);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, qRgb(20 * x, 20 * y, 7));
    return image;
}

const Quad kWhole{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)};
constexpr std::array<double, 4> kNoCrop{0, 0, 1, 1};

TEST(Straighten, EmbeddingInputAgainstHandComputedPixels)
{
    struct Case {
        const char* name;
        Quad quad;
        std::array<double, 4> crop;
        QSize input;
        bool turned;
        int c, r;
        double red, green, blue;
    };
    // Output column 0 of 2 is u = 0.25, inset to 0.035 + 0.25 x 0.93 = 0.2675 of the card: x = 2.675
    // on the whole picture, red 20 x 2.175 = 43.5. Column 1: 0.7325, x = 7.325, red 136.5.
    const std::vector<Case> cases{
        {"first pixel", kWhole, kNoCrop, {2, 2}, false, 0, 0, 43.5, 43.5, 7},
        {"last pixel", kWhole, kNoCrop, {2, 2}, false, 1, 1, 136.5, 136.5, 7},
        {"mixed pixel", kWhole, kNoCrop, {2, 2}, false, 1, 0, 136.5, 43.5, 7},
        {"turned", kWhole, kNoCrop, {2, 2}, true, 0, 0, 136.5, 136.5, 7},
        {"turned mixed", kWhole, kNoCrop, {2, 2}, true, 1, 0, 43.5, 136.5, 7},
        // The crop's right half: u = 0.5 + 0.25 x 0.5 = 0.625, inset 0.61625, x 6.1625.
        {"cropped", kWhole, {0.5, 0, 1, 1}, {2, 2}, false, 0, 0, 113.25, 43.5, 7},
        // Corner 0 at the top right: the card lies on its side and card x runs down the picture.
        {"card on its side", {QPointF(10, 0), QPointF(10, 10), QPointF(0, 10), QPointF(0, 0)}, kNoCrop, {2, 2}, false,
         0, 0, 136.5, 43.5, 7},
        // A card reaching 10 pixels past every edge: x = -1.975 takes column 0, x = 11.975 column 9.
        {"outside the picture, top left", {QPointF(-10, -10), QPointF(20, -10), QPointF(20, 20), QPointF(-10, 20)},
         kNoCrop, {2, 2}, false, 0, 0, 0, 0, 7},
        {"outside the picture, bottom right", {QPointF(-10, -10), QPointF(20, -10), QPointF(20, 20), QPointF(-10, 20)},
         kNoCrop, {2, 2}, false, 1, 1, 180, 180, 7},
    };
    const QImage picture = gradient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t plane = size_t(c.input.width() * c.input.height());
        std::vector<float> chw(3 * plane, -1);
        straightenForEmbedding(picture, c.quad, c.crop, c.input, c.turned, chw.data());
        const size_t i = size_t(c.r * c.input.width() + c.c);
        EXPECT_NEAR(chw[i], c.red / 255, 1e-5);
        EXPECT_NEAR(chw[plane + i], c.green / 255, 1e-5);
        EXPECT_NEAR(chw[2 * plane + i], c.blue / 255, 1e-5);
    }
}

TEST(Straighten, BilinearWeightsBothAxes)
{
    // Red 0, 100 / 200, 40. A one-pixel output samples the centre of the quad, (1.2, 0.8): between
    // the centres fx = 0.7, fy = 0.3, so 0.21 x 0 + 0.49 x 100 + 0.09 x 200 + 0.21 x 40 = 75.4.
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(1, 0, qRgb(100, 0, 0));
    picture.setPixel(0, 1, qRgb(200, 0, 0));
    picture.setPixel(1, 1, qRgb(40, 0, 0));
    const Quad aroundPoint{QPointF(0.2, -0.2), QPointF(2.2, -0.2), QPointF(2.2, 1.8), QPointF(0.2, 1.8)};
    std::array<float, 3> chw{};
    straightenForEmbedding(picture, aroundPoint, kNoCrop, QSize(1, 1), false, chw.data());
    EXPECT_NEAR(chw[0], 75.4 / 255, 1e-5);
}

TEST(Straighten, SampleIsTheWholeCardInBytes)
{
    const QImage sample = straightenSample(gradient(), kWhole);
    ASSERT_EQ(sample.size(), QSize(224, 308));
    EXPECT_FALSE(sample.hasAlphaChannel());
    struct Case {
        int c, r;
        QRgb expected;
    };
    // Column c is u = (c + 0.5) / 224 and row r is v = (r + 0.5) / 308, both inset: column 100 is
    // x = 4.5225, red 80.45; row 154 is y = 5.0151, green 90.30; the edges clamp.
    const std::vector<Case> cases{
        {0, 0, qRgb(0, 0, 7)},
        {100, 154, qRgb(80, 90, 7)},
        {223, 307, qRgb(180, 180, 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sample.pixel(c.c, c.r), c.expected) << c.c << "," << c.r;
}

} // namespace
} // namespace hl::recognition
