#include "recognition/worker/outlinefinder.h"

#include "printqt.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace hl::recognition {
namespace {

const QString kNoCard = "No card found there. Click the middle of a card.";
const QString kTooSmall = "That spot is too small to be a card.";
const QString kNotSeparated =
    "Couldn't separate that card from its neighbours. Try again after spacing the cards out a little.";

// A dark table (brightness 20) of 640 x 360 with bright shapes (230) and dark areas inside them.
QImage table(const std::vector<QRect>& bright, const std::vector<QRect>& dark = {})
{
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(qRgb(20, 20, 20));
    QPainter painter(&image);
    for (const QRect& r : bright)
        painter.fillRect(r, qRgb(230, 225, 210));
    for (const QRect& r : dark)
        painter.fillRect(r, qRgb(30, 10, 20));
    return image;
}

// A card of 63 x 88 pixels with its top left at (x, y).
QRect card(int x, int y)
{
    return {x, y, 63, 88};
}

// The outline found for a card rect: the rectangle through its boundary pixels' centres.
Quad outlineOf(const QRect& r)
{
    return {QPointF(r.left(), r.top()), QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()),
            QPointF(r.left(), r.bottom())};
}

TEST(OutlineFinder, FindsTheClickedCardOrSaysWhyNot)
{
    const QRect a = card(100, 100);
    struct Case {
        const char* name;
        QImage picture;
        QPointF point;
        std::variant<Quad, QString> expected;
    };
    const std::vector<Case> cases{
        {"one card", table({a}), QPointF(130, 140), outlineOf(a)},
        {"dark picture", table({}), QPointF(130, 140), kNoCard},
        // 15 x 20 = 300 pixels, below 0.2 % of the picture (460.8).
        {"tiny spot", table({QRect(300, 200, 15, 20)}), QPointF(307, 210), kTooSmall},
        {"square region", table({QRect(100, 100, 100, 100)}), QPointF(150, 150), kNotSeparated},
        // Three cards touching along whole sides: two side by side, one under the left one. The
        // rectangle round them has a fine side ratio but is only 76 % full, and no erosion splits
        // sides that long.
        {"L-shaped group", table({card(100, 50), card(163, 50), card(100, 138)}), QPointF(130, 90), kNotSeparated},
        // An 8 pixel bridge does not survive the opening.
        {"thin bridge", table({a, card(200, 100), QRect(163, 140, 37, 8)}), QPointF(130, 140), outlineOf(a)},
        // An 8 pixel line is opened away: nothing is left near a click on it.
        {"thin line", table({QRect(50, 250, 400, 8)}), QPointF(200, 254), kNoCard},
        // A 12 pixel bridge survives the opening and the erosions by 2 and 4; by 6 the clicked card
        // comes apart and replaces the joined region, which is too wide to be a card.
        {"wide bridge", table({a, card(200, 100), QRect(163, 140, 37, 12)}), QPointF(130, 140), outlineOf(a)},
        // Joined to a small bright bar below through a 10 pixel neck, the region still looks like
        // one card (side ratio 0.6, well filled); the erosion by 6 cuts bar and neck off and the
        // card alone, being smaller, replaces it.
        {"card with a bar", table({a, QRect(126, 188, 10, 6), QRect(116, 194, 30, 10)}), QPointF(130, 140),
         outlineOf(a)},
        {"click 20 px left of the card", table({a}), QPointF(80, 140), outlineOf(a)},
        {"click 20 px below the card", table({a}), QPointF(120, 207), outlineOf(a)},
        {"click 20 px off a corner", table({a}), QPointF(80, 80), outlineOf(a)},
        {"click 21 px left of the card", table({a}), QPointF(79, 140), kNoCard},
        // Equally near two cards: rings are searched row by row from the top, left to right.
        {"midway between cards side by side", table({a, card(182, 100)}), QPointF(172, 140), outlineOf(a)},
        {"midway between cards one above the other", table({card(100, 50), card(100, 157)}), QPointF(130, 147),
         outlineOf(card(100, 50))},
        {"click 21 px below the card", table({a}), QPointF(120, 208), kNoCard},
        // A dark picture inside the card holding a 13 x 13 square counts as card...
        {"dark area of 40 x 50", table({a}, {QRect(112, 120, 40, 50)}), QPointF(130, 110), outlineOf(a)},
        {"two dark areas 13 wide", table({a}, {QRect(110, 109, 13, 70), QRect(140, 109, 13, 70)}), QPointF(104, 140),
         outlineOf(a)},
        // ... but areas only 12 wide are not filled, and leave the card too empty.
        {"two dark areas 12 wide", table({a}, {QRect(110, 109, 12, 70), QRect(140, 109, 12, 70)}), QPointF(104, 140),
         kNotSeparated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = findCardOutline(c.picture, c.point);
        ASSERT_EQ(found.index(), c.expected.index())
            << (found.index() == 1 ? std::get<QString>(found).toStdString() : "a quad");
        if (const auto* text = std::get_if<QString>(&c.expected)) {
            EXPECT_EQ(std::get<QString>(found), *text);
            continue;
        }
        const Quad& quad = std::get<Quad>(found);
        const Quad& expected = std::get<Quad>(c.expected);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i].x(), expected[i].x(), 1e-6) << "corner " << i;
            EXPECT_NEAR(quad[i].y(), expected[i].y(), 1e-6) << "corner " << i;
        }
    }
}

TEST(OutlineFinder, BrightMeansAboveThePercentileThreshold)
{
    // Bright is strictly above 30 plus the level under which 30 % of the pixels lie, at most 200;
    // a pixel's brightness is its largest colour value.
    struct Case {
        QRgb table, card;
        bool found;
    };
    const std::vector<Case> cases{
        {qRgb(20, 20, 20), qRgb(50, 0, 0), false},   {qRgb(20, 20, 20), qRgb(0, 51, 0), true},
        {qRgb(0, 0, 100), qRgb(130, 0, 0), false},   {qRgb(0, 0, 100), qRgb(0, 0, 131), true},
        {qRgb(180, 180, 180), qRgb(200, 200, 200), false}, {qRgb(180, 180, 180), qRgb(201, 0, 0), true},
    };
    for (const Case& c : cases) {
        QImage picture(640, 360, QImage::Format_RGB32);
        picture.fill(c.table);
        QPainter(&picture).fillRect(card(100, 100), c.card);
        EXPECT_EQ(findCardOutline(picture, QPointF(130, 140)).index() == 0, c.found)
            << qRed(c.table) << " " << qBlue(c.table) << " / " << qRed(c.card) << " " << qGreen(c.card);
    }
}

TEST(OutlineFinder, TurnedCardsComeInCornerOrder)
{
    // A card turned by 30 degrees: the outline's first side is a short side and it goes clockwise.
    QImage picture = table({});
    {
        QPainter painter(&picture);
        painter.translate(320, 180);
        painter.rotate(30);
        painter.fillRect(QRectF(-60, -84, 120, 168), qRgb(230, 230, 230));
    }
    const auto found = findCardOutline(picture, QPointF(320, 180));
    ASSERT_EQ(found.index(), 0u) << std::get<QString>(found).toStdString();
    const Quad& q = std::get<Quad>(found);
    const auto length = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    EXPECT_NEAR(length(q[0], q[1]), 120, 3);
    EXPECT_NEAR(length(q[0], q[3]), 168, 3);
    // Corner 0 is the top-most one (smallest x + y), and the corners go clockwise on screen.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_LT(q[0].x() + q[0].y(), q[i].x() + q[i].y());
    const double turn = (q[1].x() - q[0].x()) * (q[2].y() - q[1].y()) - (q[1].y() - q[0].y()) * (q[2].x() - q[1].x());
    EXPECT_GT(turn, 0);
}

TEST(OutlineFinder, LengthsScaleWithThePicture)
{
    // At 1280 pixels every length doubles: a 16 pixel bridge is cut by the opening (radius 8) and
    // a click 40 pixels off the card still finds it.
    QImage picture(1280, 720, QImage::Format_RGB32);
    picture.fill(qRgb(20, 20, 20));
    QPainter painter(&picture);
    painter.fillRect(QRect(200, 200, 126, 176), qRgb(230, 230, 230));
    painter.fillRect(QRect(400, 200, 126, 176), qRgb(230, 230, 230));
    painter.fillRect(QRect(326, 280, 74, 16), qRgb(230, 230, 230));
    painter.end();
    const auto found = findCardOutline(picture, QPointF(160, 280));
    ASSERT_EQ(found.index(), 0u) << std::get<QString>(found).toStdString();
    EXPECT_EQ(std::get<Quad>(found), outlineOf(QRect(200, 200, 126, 176)));
}

TEST(RecentSizes, GuessesTheUpperMediansAroundThePoint)
{
    struct Case {
        std::vector<std::pair<double, double>> added;
        double width, height;
    };
    const std::vector<Case> cases{
        {{{60, 90}}, 60, 90},
        // Each side on its own: widths 50, 60, 70 and heights 80, 85, 100.
        {{{70, 80}, {50, 100}, {60, 85}}, 60, 85},
        // An even count takes the upper of the two middle values.
        {{{10, 40}, {30, 20}, {20, 10}, {40, 30}}, 30, 30},
    };
    for (const Case& c : cases) {
        RecentSizes sizes;
        EXPECT_TRUE(sizes.empty());
        for (const auto& [w, h] : c.added)
            sizes.add(w, h);
        EXPECT_FALSE(sizes.empty());
        const Quad expected{QPointF(100 - c.width / 2, 50 - c.height / 2), QPointF(100 + c.width / 2, 50 - c.height / 2),
                            QPointF(100 + c.width / 2, 50 + c.height / 2), QPointF(100 - c.width / 2, 50 + c.height / 2)};
        EXPECT_EQ(sizes.guessAround(QPointF(100, 50)), expected);
    }
}

TEST(RecentSizes, KeepsTheLastFifteen)
{
    RecentSizes sizes;
    // Five huge sizes first, then fifteen of 60 x 90: the huge ones are forgotten.
    for (int i = 0; i < 5; ++i)
        sizes.add(1000, 1000);
    for (int i = 0; i < 15; ++i)
        sizes.add(60, 90);
    EXPECT_EQ(sizes.guessAround(QPointF(0, 0))[2], QPointF(30, 45));
    // Eight more huge sizes make them the majority of the fifteen kept.
    for (int i = 0; i < 8; ++i)
        sizes.add(1000, 1000);
    EXPECT_EQ(sizes.guessAround(QPointF(0, 0))[2], QPointF(500, 500));
}

} // namespace
} // namespace hl::recognition
