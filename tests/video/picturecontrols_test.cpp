/*
 * Exercises the functions of hl::video::picture directly, with no media controller in between. A
 * scripted camera's offer goes through probe, and the resulting capabilities then steer what
 * applyTuning and applyAutomatic send and what heldTuning and releasedTuning return. The fake
 * camera records the settings in the order they were tried, so the tests compare whole sequences
 * as well as final values. The hold and release functions take no camera: they turn one tuning
 * object into another. The last tests cover value texts and frame brightness, which need no camera
 * either.
 */
#include "fakecamera.h"
#include "videotestsupport.h"

#include "video/picturecontrols.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace hl::media;
using namespace hl::video;
using namespace hl::video::test;
namespace picture = hl::video::picture;

namespace {

// A typical webcam: most controls, both exposure and white-balance modes.
FakeCamera webcam()
{
    // Returned by value, so a test can change the offer or refuse settings on its own camera
    // without affecting another test.
    FakeCamera camera;
    camera.offered = CameraControls::Capabilities{
        {{"brightness", {-64, 64, 1}},
         {"contrast", {0, 100, 1}},
         {"saturation", {0, 200, 0}},       // no step given
         {"sharpness", {3, 3, 1}},          // max equal to min: no slider
         {"exposureCompensation", {-2, 2, 0.5}},
         {"exposureTime", {1, 5000, 1}},
         {"colorTemperature", {2800, 6500, 10}}},
        {"manual", "continuous"},
        {"manual", "continuous"}};
    // Saturation, sharpness and exposure compensation are offered but have no present value here,
    // which lets the probe test tell a missing reading from a reading of zero.
    camera.now.values = {{"brightness", 10}, {"contrast", 50}, {"exposureTime", 156}, {"colorTemperature", 4600}};
    camera.now.exposureMode = "continuous";
    camera.now.whiteBalanceMode = "continuous";
    return camera;
}

} // namespace

TEST(PictureProbe, KeepsUsableRangesFillsMissingStepsAndReadsTheCurrentValues)
{
    FakeCamera camera = webcam();
    const auto caps = picture::probe(&camera);
    ASSERT_TRUE(caps);
    // Seven ranges are offered; sharpness falls out because its minimum and maximum are both 3,
    // which leaves six.
    EXPECT_FALSE(caps->hasRange("sharpness"));
    EXPECT_EQ(caps->ranges.size(), 6u);
    EXPECT_EQ(caps->ranges.at("saturation").step, 2); // (200 - 0) / 100
    EXPECT_EQ(caps->ranges.at("exposureCompensation").step, 0.5);
    EXPECT_EQ(caps->current.at("brightness"), 10);
    // A control without a reading stays absent from the current values instead of being entered as
    // 0.
    EXPECT_EQ(caps->current.count("saturation"), 0u);
    EXPECT_EQ(caps->exposureModes, QStringList({"manual", "continuous"}));
    EXPECT_EQ(caps->currentExposureMode, QString("continuous"));
}

TEST(PictureProbe, NothingUsableMeansNoControls)
{
    FakeCamera silent;
    EXPECT_FALSE(picture::probe(&silent)); // cannot report
    EXPECT_FALSE(picture::probe(nullptr)); // not a camera

    FakeCamera flat;
    flat.offered = CameraControls::Capabilities{{{"brightness", {5, 5, 1}}}, {}, {"manual", "continuous"}};
    EXPECT_FALSE(picture::probe(&flat)); // white-balance modes alone count as nothing

    FakeCamera modesOnly;
    modesOnly.offered = CameraControls::Capabilities{{}, {"continuous"}, {}};
    // One exposure mode is enough for controls to exist, even with no range at all.
    EXPECT_TRUE(picture::probe(&modesOnly));
}

TEST(PictureTuning, ModesFirstThenControlsInOrderClampedAndConditional)
{
    FakeCamera camera = webcam();
    const auto caps = *picture::probe(&camera);
    // QJsonObject keeps its keys sorted, so the sequence expected below comes from applyTuning and
    // not from the order written here. The exposure time of 300 lies inside 1 to 5000 and is still
    // left out, because the same tuning asks for continuous exposure.
    picture::applyTuning(camera,
                         QJsonObject{{"colorTemperature", 9000},
                                     {"exposureTime", 300},
                                     {"brightness", -100},
                                     {"saturation", 120},
                                     {"sharpness", 3},
                                     {"whiteBalanceMode", "manual"},
                                     {"exposureMode", "continuous"},
                                     {"lockExposure", false}},
                         caps);
    // Exposure time needs manual exposure in the tuning; sharpness has no range.
    EXPECT_EQ(camera.appliedNames(),
              QStringList({"exposureMode", "whiteBalanceMode", "brightness", "saturation", "colorTemperature"}));
    // The range is -64 to 64, so -100 lands on -64; colour temperature ends at 6500, so 9000 lands
    // there.
    EXPECT_EQ(camera.lastApplied("brightness"), -64);        // clamped
    EXPECT_EQ(camera.lastApplied("colorTemperature"), 6500); // clamped
}

TEST(PictureTuning, RefusedSettingsAreSkippedOneByOne)
{
    FakeCamera camera = webcam();
    // Names listed here are turned down by the fake when they are applied, but the attempt is
    // still recorded.
    camera.refused = {"exposureMode", "contrast"};
    const auto caps = *picture::probe(&camera);
    picture::applyTuning(camera, QJsonObject{{"exposureMode", "manual"}, {"exposureTime", 80}, {"contrast", 70},
                                             {"exposureCompensation", 1}},
                         caps);
    // Both refused settings appear in the list and the ones after them are still tried. The
    // exposure time goes out although the camera stayed on continuous: the condition looks at the
    // mode the tuning asks for, not at the mode the camera ended up in.
    EXPECT_EQ(camera.appliedNames(), QStringList({"exposureMode", "contrast", "exposureCompensation", "exposureTime"}));
    EXPECT_EQ(camera.now.values.at("exposureTime"), 80);
    EXPECT_EQ(camera.now.exposureMode, QString("continuous"));

    // A mode the camera does not list is not even tried.
    FakeCamera plain = webcam();
    // Must be changed before probe runs, since applyTuning judges modes by the capabilities it is
    // handed.
    plain.offered->exposureModes = {"continuous"};
    picture::applyTuning(plain, QJsonObject{{"exposureMode", "manual"}}, *picture::probe(&plain));
    EXPECT_TRUE(plain.applied.empty());
}

TEST(PictureTuning, BackToAutomatic)
{
    FakeCamera camera = webcam();
    const auto caps = *picture::probe(&camera);
    picture::applyAutomatic(camera, caps);
    // Exposure time and colour temperature are not sent, although both have ranges; with the modes
    // back on continuous they are left to the camera.
    EXPECT_EQ(camera.appliedNames(), QStringList({"exposureMode", "whiteBalanceMode", "brightness", "contrast",
                                                  "saturation", "exposureCompensation"}));
    EXPECT_EQ(camera.lastApplied("exposureMode"), "continuous");
    // These controls go to the middle of their range, not to the camera's present value: (-64 +
    // 64) / 2 = 0 although brightness reads 10, and (0 + 200) / 2 = 100 for saturation.
    EXPECT_EQ(camera.lastApplied("brightness"), 0);
    EXPECT_EQ(camera.lastApplied("contrast"), 50);
    EXPECT_EQ(camera.lastApplied("saturation"), 100);
    EXPECT_EQ(camera.lastApplied("exposureCompensation"), 0);

    // Exposure compensation 0 is clamped into a range that excludes it.
    FakeCamera bright;
    bright.offered = CameraControls::Capabilities{{{"exposureCompensation", {1, 3, 1}}}, {}, {}};
    picture::applyAutomatic(bright, *picture::probe(&bright));
    // The middle of 1 to 3 would be 2. Getting 1 shows that this control aims for 0 and is then
    // limited to the nearest bound.
    EXPECT_EQ(bright.lastApplied("exposureCompensation"), 1);
}

TEST(PictureHold, HoldAndReleaseTable)
{
    FakeCamera camera = webcam();
    const auto caps = *picture::probe(&camera);
    // Each row gives a tuning and what holding and releasing make of it; nullopt means the
    // function has no tuning to offer. An absent lockExposure counts as true. Release does not
    // look at the lock: the "lock false" row still gets continuous exposure, while a tuning that
    // is manual by itself comes back unchanged.
    const struct {
        const char* what;
        QJsonObject tuning;
        std::optional<QJsonObject> held;
        std::optional<QJsonObject> released;
    } cases[] = {
        {"lock absent, automatic", {}, QJsonObject{{"exposureMode", "manual"}, {"exposureTime", 156}},
         QJsonObject{{"exposureMode", "continuous"}}},
        {"lock true", {{"lockExposure", true}, {"brightness", 4}},
         QJsonObject{{"lockExposure", true}, {"brightness", 4}, {"exposureMode", "manual"}, {"exposureTime", 156}},
         QJsonObject{{"lockExposure", true}, {"brightness", 4}, {"exposureMode", "continuous"}}},
        {"lock false", {{"lockExposure", false}}, std::nullopt,
         QJsonObject{{"lockExposure", false}, {"exposureMode", "continuous"}}},
        {"already manual", {{"exposureMode", "manual"}, {"exposureTime", 40}}, std::nullopt,
         QJsonObject{{"exposureMode", "manual"}, {"exposureTime", 40}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 156 stands for the camera's present exposure time. It is merged into the tuning beside
        // the manual mode, and other entries such as brightness 4 survive.
        EXPECT_EQ(picture::heldTuning(c.tuning, caps, 156), c.held);
        EXPECT_EQ(picture::releasedTuning(c.tuning, caps), c.released);
    }
    // Without a current exposure time the mode alone is fixed.
    EXPECT_EQ(picture::heldTuning({}, caps, std::nullopt), QJsonObject({{"exposureMode", "manual"}}));
    // A camera without manual exposure is left alone both ways.
    auto automaticOnly = caps;
    // Continuous is still on offer, yet release returns nothing too: without a manual mode there
    // was no hold to undo.
    automaticOnly.exposureModes = {"continuous"};
    EXPECT_EQ(picture::heldTuning({}, automaticOnly, 156), std::nullopt);
    EXPECT_EQ(picture::releasedTuning({}, automaticOnly), std::nullopt);
}

TEST(PictureValues, ValueTextAndResetAvailability)
{
    // The second argument decides the decimals, not the value: 1 and 5 give whole numbers, while
    // 0.5, 0.01 and 0.02 give two places, so 2 is written as 2.00.
    EXPECT_EQ(picture::valueText(12.6, 1), "13");
    EXPECT_EQ(picture::valueText(-3.4, 5), "-3");
    EXPECT_EQ(picture::valueText(0.5, 0.5), "0.50");
    EXPECT_EQ(picture::valueText(1.0 / 3, 0.01), "0.33");
    EXPECT_EQ(picture::valueText(2, 0.02), "2.00");
    EXPECT_FALSE(picture::hasPictureSettings({}));
    // The exposure lock alone does not count as a picture setting; it takes another entry, such as
    // contrast, to make a reset worthwhile.
    EXPECT_FALSE(picture::hasPictureSettings({{"lockExposure", false}}));
    EXPECT_TRUE(picture::hasPictureSettings({{"lockExposure", true}, {"contrast", 3}}));
    EXPECT_EQ(picture::controlLabel("exposureCompensation"), "Exposure");
    EXPECT_EQ(picture::controlLabel("colorTemperature"), "Colour temperature");
    EXPECT_EQ(picture::controlNames().size(), 7);
}

TEST(PictureBrightness, WhiteBlackAndAKnownGrey)
{
    // Plane 0 carries the luma and the chroma planes stay at the neutral 128, so the frame has no
    // colour and only y matters.
    const auto flat = [](uint8_t y) {
        return patternFrame(64, 36, 0, [y](int plane, int, int) { return plane == 0 ? y : uint8_t(128); });
    };
    // Video range: Y 235 is white, Y 16 black; Y 126 is RGB 128 (BT.601 as libyuv converts).
    EXPECT_DOUBLE_EQ(*picture::brightness(flat(235)), 1.0);
    EXPECT_DOUBLE_EQ(*picture::brightness(flat(16)), 0.0);
    // One 8-bit level of tolerance leaves room for rounding in the conversion to RGB.
    EXPECT_NEAR(*picture::brightness(flat(126)), 128.0 / 255, 1.0 / 255);
    // An empty frame gives no value at all, which keeps it distinct from a black one measuring
    // 0.0.
    EXPECT_FALSE(picture::brightness(VideoFrame{}));
    // Weights: a pure green picture weighs 0.7152, pure red 0.2126.
    const auto green = patternFrame(64, 36, 0, [](int plane, int, int) {
        return uint8_t(plane == 0 ? 145 : plane == 1 ? 54 : 34);
    });
    EXPECT_NEAR(*picture::brightness(green), 0.7152, 0.01);
    // Half white, half black averages to a half.
    const auto halves = patternFrame(64, 36, 0, [](int plane, int x, int) {
        // The frame is 64 wide, so columns 0 to 31 are white and 32 to 63 black: (1.0 + 0.0) / 2 =
        // 0.5.
        return plane == 0 ? uint8_t(x < 32 ? 235 : 16) : uint8_t(128);
    });
    EXPECT_NEAR(*picture::brightness(halves), 0.5, 0.01);
}
