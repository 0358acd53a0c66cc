// The overlay's presentations over real game documents: which rolls are shown, in what order, with
// which caption, and how a slow, hidden or broken 3D renderer is handled, on a manual clock.

#include "dicetable.h"

#include "dice/dicerules.h"

#include <gtest/gtest.h>

namespace hl::dice::test {
namespace {

TEST(DicePresenter, RollsBeforeTheFirstLookAreNeverReplayed)
{
    DiceTable t;
    t.roll("b", 20);
    t.roll("c", 2);
    DicePresenter& p = t.present();
    t.frames.show();
    t.clock.advance(10'000);
    EXPECT_FALSE(p.presenting());
    EXPECT_EQ(t.frames.requests, 0);
    EXPECT_TRUE(t.renderer.throws.isEmpty());

    t.roll("b", 6, 3);
    ASSERT_TRUE(p.presenting()) << "a roll made afterwards is shown";
    t.frames.show();
    ASSERT_EQ(t.renderer.throws.size(), 1);
    EXPECT_EQ(t.renderer.throws[0].values.size(), 3);
}

TEST(DicePresenter, RollsArrivingTogetherAreShownOneAfterAnother)
{
    DiceTable t;
    DicePresenter& p = t.present();
    p.setDice3d(false);
    // Both arrive while the first is still shown; they are shown in the order they arrived.
    t.roll("b", 20);
    t.roll("c", 2);
    EXPECT_TRUE(t.captionText().startsWith("Bob rolled ")) << t.captionText().toStdString();
    EXPECT_EQ(p.queued(), 1);
    t.clock.advance(kCaptionMs - 1);
    EXPECT_TRUE(t.captionText().startsWith("Bob rolled ")) << "each caption stays 2600 ms";
    t.clock.advance(1);
    EXPECT_TRUE(t.captionText().startsWith("Cat flipped ")) << t.captionText().toStdString();
    EXPECT_EQ(p.caption()->colour, QColor("#e5704d")) << "Cat's seat colour";
    t.clock.advance(kCaptionMs);
    EXPECT_FALSE(p.caption().has_value());
    EXPECT_FALSE(p.presenting());
}

TEST(DicePresenter, ARollerNoLongerSeatedIsSomeoneInTheFirstSeatColour)
{
    DiceTable t;
    DicePresenter& p = t.present();
    p.setDice3d(false);
    t.roll("a", 20);
    t.roll("c", 12);
    // Cat is voted out while her roll waits behind Ann's.
    t.docs.at("a")->voteKick("c");
    t.docs.at("b")->voteKick("c");
    t.hub.deliverAll();
    ASSERT_EQ(t.docs.at("a")->getSnapshot()->seated(QStringLiteral("c")), nullptr);
    EXPECT_TRUE(t.captionText().startsWith("Ann rolled ")) << t.captionText().toStdString();
    t.clock.advance(kCaptionMs);
    EXPECT_TRUE(t.captionText().startsWith("Someone rolled ")) << t.captionText().toStdString();
    EXPECT_TRUE(t.captionText().endsWith(" on a d12"));
    EXPECT_EQ(p.caption()->colour, QColor("#d9a846"));
}

// What the tray's count becomes: the dice thrown and the caption's shape.
TEST(DicePresenter, CountLimitsReachTheThrowAndTheCaption)
{
    struct Case {
        int sides;
        double count;
        int thrown; // dice in the 3D throw; 0: no throw
        const char* captionPart;
    };
    const Case cases[] = {
        {6, 3, 3, " ("},   {6, 15, 10, " ("},       {20, 1, 1, " on a d20"}, {4, 0, 1, " on a d4"},
        {8, 10, 10, " ("}, {2, 4, 0, " flipped "}, {2, 1, 0, " flipped "},
    };
    for (const Case& c : cases) {
        DiceTable t;
        t.present();
        t.roll("b", c.sides, c.count);
        t.frames.show();
        ASSERT_EQ(t.renderer.throws.size(), c.thrown ? 1 : 0) << c.sides << " x" << c.count;
        if (c.thrown) {
            EXPECT_EQ(t.renderer.throws[0].values.size(), c.thrown);
            EXPECT_EQ(t.renderer.throws[0].sides, c.sides);
            EXPECT_EQ(t.renderer.colours.last().name, "seat #4ea8de") << "Bob's seat colour";
            t.renderer.landing(std::nullopt);
        }
        EXPECT_TRUE(t.captionText().startsWith("Bob")) << t.captionText().toStdString();
        EXPECT_TRUE(t.captionText().contains(c.captionPart)) << t.captionText().toStdString();
    }
}

TEST(DicePresenter, TheThrowLandsOnTheRecordedValuesBeforeTheCaption)
{
    DiceTable t;
    DicePresenter& p = t.present();
    t.roll("a", 6, 4);
    t.frames.show();
    const game::GameEvent& event = *t.docs.at("a")->getSnapshot()->log.last().event;
    ASSERT_EQ(t.renderer.throws.size(), 1);
    QList<int> recorded;
    for (double value : *event.dice)
        recorded << int(value);
    EXPECT_EQ(t.renderer.throws[0].values, recorded);
    EXPECT_FALSE(p.caption().has_value()) << "the caption waits for the landing";
    t.clock.advance(1200);
    t.renderer.landing(std::nullopt);
    ASSERT_TRUE(p.caption().has_value());
    t.clock.advance(kCaptionMs);
    EXPECT_EQ(t.renderer.clears, 1) << "the dice leave with the caption";
    EXPECT_EQ(t.renderer.made, 1);
}

// The throw starts only when the window shows a frame within 300 ms; else only the caption.
TEST(DicePresenter, ThrowsOnlyWhenTheWindowShowsAFrameSoon)
{
    struct Case {
        std::optional<qint64> frameAfterMs;
        bool thrown;
    };
    const Case cases[] = {{0, true}, {kFrameGateMs - 1, true}, {kFrameGateMs, false}, {std::nullopt, false}};
    for (const Case& c : cases) {
        DiceTable t;
        DicePresenter& p = t.present();
        t.roll("b", 20);
        ASSERT_EQ(t.frames.requests, 1);
        if (c.frameAfterMs) {
            t.clock.advance(*c.frameAfterMs);
            t.frames.show();
        } else {
            t.clock.advance(kFrameGateMs);
        }
        EXPECT_EQ(t.renderer.throws.size(), c.thrown ? 1 : 0) << c.frameAfterMs.value_or(-1);
        EXPECT_EQ(p.caption().has_value(), !c.thrown) << c.frameAfterMs.value_or(-1);
        if (!c.thrown) {
            t.clock.advance(kCaptionMs);
            EXPECT_FALSE(p.caption().has_value()) << "a caption of its own 2600 ms";
            EXPECT_EQ(t.renderer.made, 0) << "no renderer for a window that shows nothing";
        }
    }
}

TEST(DicePresenter, AThrowThatNeverLandsIsAbandonedAfterSixSeconds)
{
    DiceTable t;
    DicePresenter& p = t.present();
    t.roll("b", 20);
    t.frames.show();
    ASSERT_EQ(t.renderer.throws.size(), 1);
    t.clock.advance(kThrowCapMs - 1);
    EXPECT_FALSE(p.caption().has_value());
    t.clock.advance(1);
    ASSERT_TRUE(p.caption().has_value());
    EXPECT_TRUE(t.captionText().startsWith("Bob rolled "));
    // A landing that comes after all changes nothing.
    t.renderer.landing(std::nullopt);
    t.clock.advance(kCaptionMs - 1);
    EXPECT_TRUE(p.caption().has_value());
    t.clock.advance(1);
    EXPECT_FALSE(p.caption().has_value());
    EXPECT_TRUE(t.diagnostics.isEmpty());
}

// A renderer that cannot be made fails every 3D presentation of the screen the same way, without
// a caption; coins and presentations with 3D off still get theirs, and the queue goes on.
TEST(DicePresenter, AFailingRendererLeavesTheCaptionsGoingOn)
{
    DiceTable t;
    DicePresenter& p = t.present(QStringLiteral("no OpenGL"));
    t.roll("b", 20);
    t.roll("c", 2);
    t.roll("a", 6, 2);
    t.frames.show();
    EXPECT_EQ(t.diagnostics, QStringList{"dice animation failed: no OpenGL"});
    EXPECT_TRUE(t.captionText().startsWith("Cat flipped ")) << "the coin after it is shown at once";
    t.clock.advance(kCaptionMs);
    t.frames.show();
    EXPECT_EQ(t.diagnostics.size(), 2) << "the failed creation is reused";
    EXPECT_EQ(t.renderer.made, 1) << "made at most once";
    EXPECT_FALSE(p.presenting());

    p.setDice3d(false);
    t.roll("b", 8);
    EXPECT_TRUE(t.captionText().startsWith("Bob rolled ")) << "3D off: the caption alone";
    EXPECT_EQ(t.diagnostics.size(), 2);
}

TEST(DicePresenter, AThrowThatFailsEndsWithoutACaption)
{
    DiceTable t;
    DicePresenter& p = t.present();
    t.roll("b", 10);
    t.roll("c", 12);
    t.frames.show();
    t.renderer.landing(QStringLiteral("lost the device"));
    EXPECT_EQ(t.diagnostics, QStringList{"dice animation failed: lost the device"});
    // The next roll goes on with the same renderer.
    EXPECT_EQ(t.frames.requests, 2);
    t.frames.show();
    ASSERT_EQ(t.renderer.throws.size(), 2);
    t.renderer.landing(std::nullopt);
    EXPECT_TRUE(t.captionText().startsWith("Cat rolled "));
    EXPECT_EQ(t.renderer.made, 1);
    EXPECT_TRUE(p.presenting());
}

} // namespace
} // namespace hl::dice::test
