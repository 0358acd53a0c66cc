// The rules of counters and virtual cards on the pictures: drags, drops, keys, the editor's
// place and the chips' texts and looks.
#include "table/boardrules.h"

#include <gtest/gtest.h>

using namespace hl::table;

// The distance is measured in a straight line, not per axis, and exactly 4 pixels already counts.
// A move of 2.8 on both axes is √(2 × 2.8²) ≈ 3.96 and stays a press, though its two parts add up
// to 5.6.
TEST(BoardRules, APressBecomesADragAtFourPixels)
{
    struct Case {
        QPointF now;
        bool drag;
    };
    const QPointF press(100, 100);
    const Case cases[] = {
        {{100, 100}, false}, {{103.9, 100}, false}, {{104, 100}, true},  {{100, 96}, true},
        {{102.8, 102.8}, false}, // 3.96 px along the diagonal
        {{102.9, 102.9}, true},  // 4.10 px
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragBegins(press, c.now), c.drag) << c.now.x() << "," << c.now.y();
}

// Positions are fractions of the picture, 0 to 1 on each axis, with a margin of 0.04 around it. A
// drop at 1.04 is still kept, while 1.05 and -0.041 are removed; being outside on one axis is
// enough.
TEST(BoardRules, ADropBeyondTheMarginRemovesAndJustOutsideStays)
{
    struct Case {
        QPointF at;
        bool removed;
    };
    const Case cases[] = {
        {{0.5, 0.5}, false},  {{1.03, 0.5}, false}, {{1.04, 0.5}, false}, {{1.05, 0.5}, true},
        {{-0.03, 0.5}, false}, {{-0.05, 0.5}, true}, {{0.5, 1.05}, true},  {{0.5, -0.041}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removedWhenDropped(c.at), c.removed) << c.at.x() << "," << c.at.y();
}

// A position is the point's offset from the layer's corner divided by the layer's size. It must be
// able to leave 0 to 1, since removedWhenDropped could not see a drop outside the picture
// otherwise.
TEST(BoardRules, LayerPositionsAreNotClampedAndAZeroLayerGivesTheMiddle)
{
    EXPECT_EQ(layerPosition({150, 75}, {50, 25, 200, 100}), QPointF(0.5, 0.5));
    // (260 - 50) / 200 = 1.05 and (15 - 25) / 100 = -0.1.
    EXPECT_EQ(layerPosition({260, 15}, {50, 25, 200, 100}), QPointF(1.05, -0.1));
    // One side of zero length is enough to give the middle on both axes; dividing by it would
    // yield no usable position.
    EXPECT_EQ(layerPosition({10, 10}, {50, 25, 0, 100}), QPointF(0.5, 0.5));
    EXPECT_EQ(layerPosition({10, 10}, {50, 25, 200, 0}), QPointF(0.5, 0.5));
}

// The editor stands 22 pixels to the side of the point, with its top or its bottom edge level with
// it. Each axis chooses its side separately, by the half of the layer the point is in.
TEST(BoardRules, TheEditorOpensTowardsTheMiddleOfThePicture)
{
    const QSizeF layer(800, 400);
    const QSizeF editor(220, 300);
    struct Case {
        QPointF point;
        QPointF topLeft;
    };
    // For (0.51, 0.2) the point is at 408, 80. That is just past the middle, so the editor goes
    // left to 408 - 22 - 220 = 166, and its top stays at 80. At (0.5, 0.5) it reaches down to 200
    // + 300 = 500, past the layer's 400, and is not pushed back.
    const Case cases[] = {
        {{0, 0}, {22, 0}},                         // top left corner: right of and below the point
        {{0.5, 0.5}, {422, 200}},                  // the middle counts as the left and top half
        {{1, 0}, {800 - 22 - 220, 0}},             // top right: left of it
        {{0, 1}, {22, 400 - 300}},                 // bottom left: above it
        {{1, 1}, {800 - 22 - 220, 400 - 300}},     // bottom right
        {{0.51, 0.2}, {408 - 22 - 220, 80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(counterEditorPlacement(c.point, layer, editor), c.topLeft) << c.point.x() << "," << c.point.y();
}

TEST(BoardRules, WheelAndKeysOfChipsAndCards)
{
    EXPECT_EQ(counterWheelStep({0, 120}, {}), 1);
    EXPECT_EQ(counterWheelStep({0, -120}, {}), -1);
    EXPECT_EQ(counterWheelStep({120, 0}, {}), -1) << "any other wheel event takes one";
    // With nothing in the first argument the second one decides, and a small upward value is a
    // whole step.
    EXPECT_EQ(counterWheelStep({}, {0, 3}), 1);

    // Each key goes through both counterKey and virtualCardKey, so a row also shows where the two
    // differ: the arrows change only counters, and T acts only on virtual cards.
    struct Case {
        int key;
        const char16_t* text;
        CounterKey counter;
        VirtualCardKey card;
    };
    // "=" counts as plus, so the key works without Shift on layouts where the two share it. Key
    // and text agree in each row, so the table does not settle which of them decides.
    const Case cases[] = {
        {Qt::Key_Plus, u"+", CounterKey::Increase, VirtualCardKey::AddCopy},
        {Qt::Key_Equal, u"=", CounterKey::Increase, VirtualCardKey::AddCopy},
        {Qt::Key_Up, u"", CounterKey::Increase, VirtualCardKey::None},
        {Qt::Key_Minus, u"-", CounterKey::Decrease, VirtualCardKey::RemoveCopy},
        {Qt::Key_Down, u"", CounterKey::Decrease, VirtualCardKey::None},
        {Qt::Key_Delete, u"", CounterKey::Remove, VirtualCardKey::Remove},
        {Qt::Key_Backspace, u"\b", CounterKey::Remove, VirtualCardKey::Remove},
        {Qt::Key_T, u"t", CounterKey::None, VirtualCardKey::ToggleTapped},
        {Qt::Key_T, u"T", CounterKey::None, VirtualCardKey::ToggleTapped},
        {Qt::Key_A, u"a", CounterKey::None, VirtualCardKey::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(counterKey(c.key, c.text), c.counter) << c.key;
        EXPECT_EQ(virtualCardKey(c.key, c.text), c.card) << c.key;
    }
}

// A given label is used as the tag, and without one the kind's own name is. The p1p1 and m1m1
// kinds leave the tag empty, yet their accessible names still spell the kind out. An unknown kind
// is treated as "Other".
TEST(BoardRules, CounterTagsNamesAndLooks)
{
    struct Case {
        const char* kind;
        QString label;
        QString tag;
        QString name;
    };
    const Case cases[] = {
        {"p1p1", "", "", "+1/+1 counter: 3"},
        {"p1p1", "Grizzly Bears", "Grizzly Bears", "+1/+1 counter on Grizzly Bears: 3"},
        {"m1m1", "", "", "\u22121/\u22121 counter: 3"},
        {"loyalty", "", "Loyalty", "Loyalty counter: 3"},
        {"token", "Plant 0/1", "Plant 0/1", "Token counter on Plant 0/1: 3"},
        {"oil", "", "Oil", "Oil counter: 3"},
        {"bogus", "", "Other", "Other counter: 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(counterTag(QString(c.kind), c.label), c.tag) << c.kind;
        EXPECT_EQ(counterAccessibleName(QString(c.kind), c.label, 3), c.name) << c.kind;
    }

    struct Look {
        const char* kind;
        QColor background;
        QColor text;
        double top;
        double bottom;
    };
    // The unknown kind "bogus" must look the same as "other". Only loyalty and token have rounded
    // corners, and shield and token take dark text on their light backgrounds.
    const Look looks[] = {
        {"p1p1", QColor("#2f9e44"), Qt::white, 0, 0},     {"m1m1", QColor("#c92a2a"), Qt::white, 0, 0},
        {"loyalty", QColor("#5f3dc4"), Qt::white, 6, 14}, {"charge", QColor("#1971c2"), Qt::white, 0, 0},
        {"shield", QColor("#e0a800"), QColor("#1a1405"), 0, 0}, {"stun", QColor("#e8590c"), Qt::white, 0, 0},
        {"lore", QColor("#8c6a4a"), Qt::white, 0, 0},     {"time", QColor("#0c8599"), Qt::white, 0, 0},
        {"oil", QColor("#212529"), Qt::white, 0, 0},      {"token", QColor("#f1f3f5"), QColor("#111111"), 6, 6},
        {"other", QColor("#495057"), Qt::white, 0, 0},    {"bogus", QColor("#495057"), Qt::white, 0, 0},
    };
    // The fields are compared one by one, so a failure shows which part of the look is off.
    for (const Look& l : looks) {
        const CounterLook look = counterLook(QString(l.kind));
        EXPECT_EQ(look.background, l.background) << l.kind;
        EXPECT_EQ(look.text, l.text) << l.kind;
        EXPECT_EQ(look.topRadius, l.top) << l.kind;
        EXPECT_EQ(look.bottomRadius, l.bottom) << l.kind;
    }
}

// A count appears only above one, written with the multiplication sign U+00D7 rather than the
// letter x. In the description the tapped note follows the count.
TEST(BoardRules, VirtualCardDescriptionsAndMenuTitles)
{
    EXPECT_EQ(virtualCardDescription("Sol Ring", 1, false), "Sol Ring");
    EXPECT_EQ(virtualCardDescription("Sol Ring", 3, true), "Sol Ring \u00d73 (tapped)");
    EXPECT_EQ(virtualCardMenuTitle("Goblin", 1), "Goblin (virtual card)");
    EXPECT_EQ(virtualCardMenuTitle("Goblin", 2), "Goblin \u00d72 (virtual card)");
}
