#include "recognition/worker/cardgeometry.h"
#include "video/homography.h"

#include <QPainter>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hl::recognition {
namespace {

void expectQuadNear(const Quad& actual, const Quad& expected, double tolerance = 1e-6)
{
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), tolerance) << "corner " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), tolerance) << "corner " << i;
    }
}

// The corners of a w x h card centred on c, turned by theta, as the detector describes it:
// centre + half-width + half-height, + -, - -, - +.
Quad turnedCard(QPointF c, double w, double h, double theta)
{
    const QPointF hw(w / 2 * std::cos(theta), w / 2 * std::sin(theta));
    const QPointF hh(-h / 2 * std::sin(theta), h / 2 * std::cos(theta));
    return {c + hw + hh, c + hw - hh, c - hw - hh, c - hw + hh};
}

TEST(CardGeometry, CornerOrderIsTheSameForEveryInputOrder)
{
    const Quad turned30 = turnedCard(QPointF(200, 200), 60, 90, std::numbers::pi / 6);
    const Quad tapped = turnedCard(QPointF(200, 200), 60, 90, std::numbers::pi / 2);
    struct Case {
        const char* name;
        Quad corners;
        Quad expected;
    };
    const std::vector<Case> cases{
        {"upright card", {QPointF(73, 98), QPointF(10, 10), QPointF(10, 98), QPointF(73, 10)},
         {QPointF(10, 10), QPointF(73, 10), QPointF(73, 98), QPointF(10, 98)}},
        // Lying sideways: the top side is long, so the list starts one corner later and the first
        // side is the card's short right edge.
        {"landscape card", {QPointF(10, 10), QPointF(98, 10), QPointF(98, 73), QPointF(10, 73)},
         {QPointF(98, 10), QPointF(98, 73), QPointF(10, 73), QPointF(10, 10)}},
        // Turned by 30 degrees: the top-most corner (smallest x + y) starts, its first side is the
        // 60 pixel one.
        {"turned by 30 degrees", turned30, {turned30[2], turned30[1], turned30[0], turned30[3]}},
        // A tapped card (turned by 90 degrees) is a landscape card again.
        {"tapped card", tapped, {QPointF(245, 170), QPointF(245, 230), QPointF(155, 230), QPointF(155, 170)}},
        // (50, 0) and (0, 50) tie on x + y: the first in angle order, the top one, starts.
        {"tie on x + y", {QPointF(0, 50), QPointF(50, 100), QPointF(100, 50), QPointF(50, 0)},
         {QPointF(50, 0), QPointF(100, 50), QPointF(50, 100), QPointF(0, 50)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<int, 4> perm{0, 1, 2, 3};
        do {
            const Quad input{c.corners[size_t(perm[0])], c.corners[size_t(perm[1])], c.corners[size_t(perm[2])],
                             c.corners[size_t(perm[3])]};
            expectQuadNear(orderCorners(input), c.expected);
        } while (std::next_permutation(perm.begin(), perm.end()));
    }
}

TEST(CardGeometry, EvenOddPointTest)
{
    const Quad card{QPointF(10, 10), QPointF(70, 20), QPointF(60, 100), QPointF(5, 90)};
    // Crossed corners make a bow tie: only its two side triangles are inside.
    const Quad bowTie{QPointF(0, 0), QPointF(10, 10), QPointF(10, 0), QPointF(0, 10)};
    const std::vector<std::tuple<Quad, QPointF, bool>> cases{
        {card, QPointF(40, 50), true},   {card, QPointF(12, 12), true},   {card, QPointF(69, 21), true},
        {card, QPointF(40, 12), false},  {card, QPointF(3, 50), false},   {card, QPointF(65, 95), false},
        {card, QPointF(-1e9, 50), false}, {bowTie, QPointF(2, 5), true}, {bowTie, QPointF(8, 5), true},
        {bowTie, QPointF(5, 2), false},  {bowTie, QPointF(5, 8), false},
    };
    for (const auto& [quad, point, inside] : cases)
        EXPECT_EQ(quadContains(quad, point), inside) << point.x() << ", " << point.y();
}

TEST(CardGeometry, LetterboxOffsets)
{
    struct Case {
        QSize picture, input;
        Letterbox expected;
    };
    const std::vector<Case> cases{
        {{1280, 720}, {640, 640}, {0.5, 0, 140, 640, 360}},
        {{720, 1280}, {640, 640}, {0.5, 140, 0, 360, 640}},
        {{320, 180}, {640, 640}, {2, 0, 140, 640, 360}},
        {{640, 640}, {640, 384}, {0.6, 128, 0, 384, 384}},
        // 640 - 427 = 213 spare rows: 106.5 above would be an exact half, which rounds down.
        {{640, 427}, {640, 640}, {1, 0, 106, 640, 427}},
        {{101, 100}, {64, 64}, {64.0 / 101, 0, 0, 64, 63}},
        {{100, 50}, {64, 64}, {0.64, 0, 16, 64, 32}},
    };
    for (const Case& c : cases) {
        const Letterbox box = letterboxFor(c.picture, c.input);
        EXPECT_DOUBLE_EQ(box.k, c.expected.k);
        EXPECT_EQ(box.left, c.expected.left) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(box.top, c.expected.top) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(box.width, c.expected.width);
        EXPECT_EQ(box.height, c.expected.height);
    }
}

QImage pictureOf(int w, int h, const std::vector<QRgb>& pixels)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, pixels[size_t(y * w + x)]);
    return image;
}

TEST(CardGeometry, LetterboxedInputHasGreyBandsAndRgbPlanes)
{
    const QImage picture = pictureOf(4, 2, {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(10, 20, 30),
                                            qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9), qRgb(200, 100, 50)});
    const QSize input(4, 4);
    const Letterbox box = letterboxFor(picture.size(), input);
    ASSERT_EQ(box.top, 1);
    std::vector<float> chw(3 * 16, -1);
    fillLetterboxed(picture.convertToFormat(QImage::Format_ARGB32), box, input, chw.data());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool grey = y == 0 || y == 3;
            const QRgb p = grey ? qRgb(114, 114, 114) : picture.pixel(x, y - 1);
            const size_t i = size_t(y * 4 + x);
            EXPECT_FLOAT_EQ(chw[i], qRed(p) / 255.0f) << x << "," << y;
            EXPECT_FLOAT_EQ(chw[16 + i], qGreen(p) / 255.0f) << x << "," << y;
            EXPECT_FLOAT_EQ(chw[32 + i], qBlue(p) / 255.0f) << x << "," << y;
        }
}

TEST(CardGeometry, LetterboxShrinksByAreaAveraging)
{
    const QImage picture = pictureOf(4, 2, {qRgb(10, 0, 0), qRgb(20, 0, 0), qRgb(100, 0, 0), qRgb(100, 0, 0),
                                            qRgb(30, 0, 0), qRgb(40, 0, 0), qRgb(200, 0, 0), qRgb(200, 0, 0)});
    const QSize input(2, 2);
    const Letterbox box = letterboxFor(picture.size(), input);
    ASSERT_EQ(box, (Letterbox{0.5, 0, 0, 2, 1}));
    std::vector<float> chw(3 * 4, -1);
    fillLetterboxed(picture, box, input, chw.data());
    EXPECT_FLOAT_EQ(chw[0], 25 / 255.0f);
    EXPECT_FLOAT_EQ(chw[1], 150 / 255.0f);
    EXPECT_FLOAT_EQ(chw[2], 114 / 255.0f);
    EXPECT_FLOAT_EQ(chw[3], 114 / 255.0f);
}

TEST(CardGeometry, DetectionsAreDecodedIntoPicturePixels)
{
    // A 1280 x 720 picture in a 640 x 640 input: k = 0.5, 140 grey rows above.
    const Letterbox box = letterboxFor(QSize(1280, 720), QSize(640, 640));
    const float turn30 = float(std::numbers::pi / 6);
    const float tapped = float(std::numbers::pi / 2);
    const std::vector<float> output{
        100, 240, 30, 45, 0.9f, 7, turn30, // kept
        300, 300, 30, 45, 0.2f, 7, 0,      // below the minimum
        400, 200, 30, 45, 0.5f, 7, tapped, // exactly the minimum: kept
        400, 200, 30, 45, NAN, 7, 0,       // not a score
        500, 300, 30, 45, 0.99f, 7,        // trailing part of a group
    };
    const auto detections = decodeDetections(output, box, 0.5);
    ASSERT_EQ(detections.size(), 2u);

    const auto back = [](const Quad& input) {
        Quad q;
        for (size_t i = 0; i < 4; ++i)
            q[i] = QPointF(input[i].x() / 0.5, (input[i].y() - 140) / 0.5);
        return q;
    };
    const Quad first = back(turnedCard(QPointF(100, 240), 30, 45, turn30));
    EXPECT_DOUBLE_EQ(detections[0].score, 0.9f);
    expectQuadNear(detections[0].quad, {first[2], first[1], first[0], first[3]}, 1e-3);
    // Tapped: 45 wide and 30 high in the input, so 90 x 60 in the picture; the first side is the
    // right edge.
    EXPECT_DOUBLE_EQ(detections[1].score, 0.5);
    expectQuadNear(detections[1].quad, {QPointF(845, 90), QPointF(845, 150), QPointF(755, 150), QPointF(755, 90)},
                   1e-3);
}

TEST(CardGeometry, OverlappingDetectionsPickTheHighestScoreUnderThePoint)
{
    const Quad left{QPointF(0, 0), QPointF(60, 0), QPointF(60, 90), QPointF(0, 90)};
    const Quad right{QPointF(40, 10), QPointF(100, 10), QPointF(100, 100), QPointF(40, 100)};
    const Quad third{QPointF(45, 20), QPointF(55, 20), QPointF(55, 30), QPointF(45, 30)};
    const std::vector<Detection> detections{{left, 0.6}, {right, 0.8}, {third, 0.8}};
    struct Case {
        QPointF point;
        std::optional<size_t> expected;
    };
    const std::vector<Case> cases{
        {QPointF(50, 50), 1},           // in both: the higher score
        {QPointF(50, 25), 1},           // in all three, two equal best scores: the first of them
        {QPointF(20, 50), 0},           // only in the weaker one
        {QPointF(90, 95), 1},           // only in the stronger one
        {QPointF(120, 50), std::nullopt}, // in none
    };
    for (const Case& c : cases) {
        const auto found = detectionAt(detections, c.point);
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.point.x() << "," << c.point.y();
        if (found) {
            EXPECT_EQ(*found, detections[*c.expected]) << c.point.x() << "," << c.point.y();
        }
    }
}

} // namespace
} // namespace hl::recognition

namespace hl::recognition {
namespace {

// A card drawn on a striped table: a light border, a darker frame inside it and a bright name bar,
// so edges run inside the card as well as round it.
QImage drawnCard(const Quad& corners, QColor border)
{
    QImage picture(640, 480, QImage::Format_RGB888);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    for (int x = 0; x < 640; x += 16)
        p.fillRect(x, 0, 16, 480, (x / 16) % 2 ? QColor(0x6a, 0x4a, 0x30) : QColor(0x74, 0x52, 0x36));
    const video::Homography m = video::squareToQuad(corners);
    const auto area = [&](double u0, double v0, double u1, double v1, QColor colour) {
        QPolygonF polygon;
        for (const QPointF& uv : {QPointF(u0, v0), QPointF(u1, v0), QPointF(u1, v1), QPointF(u0, v1)})
            polygon << m.map(uv);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(polygon);
    };
    area(0, 0, 1, 1, border);
    area(0.05, 0.04, 0.95, 0.96, QColor(0x2f, 0x5a, 0x3a));
    area(0.08, 0.06, 0.92, 0.11, QColor(0xe8, 0xe0, 0xc8));
    return picture;
}

Quad rotatedCard(QPointF centre, double width, double height, double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    const QPointF across(std::cos(a) * width / 2, std::sin(a) * width / 2);
    const QPointF down(-std::sin(a) * height / 2, std::cos(a) * height / 2);
    return {centre - across - down, centre + across - down, centre + across + down, centre - across + down};
}

// The rough outline a detector gives: shifted, a little too large and turned a few degrees.
Quad roughened(const Quad& quad, QPointF shift, double scale, double degrees)
{
    QPointF centre;
    for (const QPointF& p : quad)
        centre += p / 4.0;
    const double a = degrees * std::numbers::pi / 180;
    Quad out{};
    for (size_t i = 0; i < 4; ++i) {
        const QPointF d = (quad[i] - centre) * scale;
        out[i] = centre + shift + QPointF(d.x() * std::cos(a) - d.y() * std::sin(a), d.x() * std::sin(a) + d.y() * std::cos(a));
    }
    return out;
}

double worstCorner(const Quad& a, const Quad& b)
{
    double worst = 0;
    for (size_t i = 0; i < 4; ++i)
        worst = std::max(worst, std::hypot(a[i].x() - b[i].x(), a[i].y() - b[i].y()));
    return worst;
}

TEST(OutlineRefinement, MovesARoughOutlineOntoTheCardsOuterEdges)
{
    struct Case {
        const char* what;
        double angle;
        double height;
        QColor border;
        QPointF shift;
        double scale;
        double turn;
    };
    const std::vector<Case> cases{
        {"upright, black border, too large", 0, 300, QColor(0x12, 0x12, 0x14), {6, -4}, 1.07, 0},
        {"turned 20 degrees, white border, too small", 20, 260, QColor(0xee, 0xee, 0xea), {-5, 7}, 0.94, 3},
        {"tapped, silver border, turned off", 88, 220, QColor(0xb4, 0xb6, 0xba), {4, 4}, 1.05, -4},
        {"small card upside down", 183, 130, QColor(0x12, 0x12, 0x14), {3, -2}, 1.08, 2},
    };
    for (const Case& c : cases) {
        const Quad truth = orderCorners(rotatedCard({320, 240}, c.height * 63 / 88, c.height, c.angle));
        const QImage picture = drawnCard(truth, c.border);
        const Quad rough = orderCorners(roughened(truth, c.shift, c.scale, c.turn));
        ASSERT_GT(worstCorner(rough, truth), 6) << c.what;
        const auto refined = refineOutline(picture, rough);
        ASSERT_TRUE(refined.has_value()) << c.what;
        EXPECT_LT(worstCorner(*refined, truth), 2.0) << c.what;
    }
}

TEST(OutlineRefinement, KeepsTheRoughLinesWhereThereIsNoEdge)
{
    QImage plain(400, 300, QImage::Format_RGB888);
    plain.fill(QColor(0x70, 0x50, 0x34));
    const Quad rough = orderCorners(rotatedCard({200, 150}, 120, 168, 10));
    const auto refined = refineOutline(plain, rough);
    ASSERT_TRUE(refined.has_value());
    EXPECT_LT(worstCorner(*refined, rough), 1e-6);

    // Edges that would make the outline something other than a card are refused: a long stripe
    // across a rough outline pulls two sides far apart.
    QImage striped = plain;
    {
        QPainter p(&striped);
        p.fillRect(0, 120, 400, 60, Qt::white);
    }
    const Quad wide = orderCorners(rotatedCard({200, 150}, 100, 140, 0));
    const auto moved = refineOutline(striped, wide);
    if (moved) {
        const double a = std::hypot((*moved)[0].x() - (*moved)[1].x(), (*moved)[0].y() - (*moved)[1].y());
        const double b = std::hypot((*moved)[1].x() - (*moved)[2].x(), (*moved)[1].y() - (*moved)[2].y());
        EXPECT_GE(std::max(a, b) / std::min(a, b), EdgeSearch::kMinAspect);
        EXPECT_LE(std::max(a, b) / std::min(a, b), EdgeSearch::kMaxAspect);
    }
    EXPECT_FALSE(refineOutline(QImage(), rough).has_value());
}

} // namespace
} // namespace hl::recognition
