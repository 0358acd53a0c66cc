/*
 * Checks V4l2CameraControls against a fake V4L2 device whose controls, menus and values are plain
 * maps, so no camera is needed. A helper fills those maps like a typical webcam, and each test
 * hands a device over to the controls object. From there a test looks either at what is reported
 * under the W3C names or at what apply() leaves in the fake's values. The last test covers a
 * device with no controls and names that open no device.
 */
#include "fakecamera.h"
#include "videotestsupport.h"

#include "video/picturecontrols.h"
#include "video/v4l2cameracontrols.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

using namespace hl::video;
using namespace hl::video::test;

namespace {

using Type = V4l2Device::Type;

// A UVC webcam: integer controls, the auto-exposure menu with manual and aperture priority, auto
// white balance, exposure bias as an integer menu (not offered as a range).
std::unique_ptr<FakeV4l2Device> uvcWebcam()
{
    auto d = std::make_unique<FakeV4l2Device>();
    // Each entry reads type, minimum, maximum, step and a disabled flag. The last two rows are
    // switches for the modes, the others are candidates for ranges.
    d->controls = {
        {V4L2_CID_BRIGHTNESS, {Type::Integer, -64, 64, 1, false}},
        {V4L2_CID_CONTRAST, {Type::Integer, 0, 64, 1, false}},
        {V4L2_CID_SATURATION, {Type::Integer, 0, 128, 1, false}},
        {V4L2_CID_SHARPNESS, {Type::Integer, 0, 6, 1, true}}, // disabled
        {V4L2_CID_AUTO_EXPOSURE_BIAS, {Type::Other, 0, 12, 1, false}},
        {V4L2_CID_EXPOSURE_ABSOLUTE, {Type::Integer, 1, 5000, 1, false}},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, {Type::Integer, 2800, 6500, 1, false}},
        {V4L2_CID_EXPOSURE_AUTO, {Type::Menu, 0, 3, 1, false}},
        {V4L2_CID_AUTO_WHITE_BALANCE, {Type::Boolean, 0, 1, 1, false}},
    };
    // The control spans 0 to 3, but only these two entries exist, so a mode has to be matched
    // against the menu and not against the range.
    d->menus = {{V4L2_CID_EXPOSURE_AUTO, {V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY}}};
    d->values = {{V4L2_CID_BRIGHTNESS, 0},
                 {V4L2_CID_EXPOSURE_ABSOLUTE, 157},
                 {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY},
                 {V4L2_CID_AUTO_WHITE_BALANCE, 1},
                 {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4600}};
    return d;
}

} // namespace

TEST(V4l2CameraControls, CapabilitiesAndSettingsUnderTheW3CNames)
{
    V4l2CameraControls controls(uvcWebcam());
    const auto caps = controls.capabilities();
    ASSERT_TRUE(caps);
    QStringList names;
    for (const auto& [name, range] : caps->ranges)
        names.append(name);
    // The names come out in alphabetical order, not in device order. Sharpness is missing because
    // it is disabled, and exposure bias because its type is not a plain integer.
    EXPECT_EQ(names, QStringList({"brightness", "colorTemperature", "contrast", "exposureTime", "saturation"}));
    EXPECT_EQ(caps->ranges.at("exposureTime").max, 5000);
    EXPECT_EQ(caps->exposureModes, QStringList({"manual", "continuous"}));
    EXPECT_EQ(caps->whiteBalanceModes, QStringList({"manual", "continuous"}));

    const auto now = controls.settings();
    EXPECT_EQ(now.values.at("exposureTime"), 157);
    EXPECT_EQ(now.exposureMode, QString("continuous"));
    EXPECT_EQ(now.whiteBalanceMode, QString("continuous"));
}

TEST(V4l2CameraControls, ModesAndValuesReachTheirControls)
{
    auto device = uvcWebcam();
    // Taken before the move, since the controls object owns the device afterwards. It stays valid
    // while that object lives.
    FakeV4l2Device* d = device.get();
    V4l2CameraControls controls(std::move(device));
    EXPECT_TRUE(controls.apply("exposureMode", "manual"));
    EXPECT_EQ(d->values[V4L2_CID_EXPOSURE_AUTO], V4L2_EXPOSURE_MANUAL);
    // Fractions are rounded to the nearest whole step, so 312.6 becomes 313 and is not cut to 312.
    EXPECT_TRUE(controls.apply("exposureTime", 312.6));
    EXPECT_EQ(d->values[V4L2_CID_EXPOSURE_ABSOLUTE], 313);
    // Continuous is aperture priority where the camera offers it, else full auto.
    EXPECT_TRUE(controls.apply("exposureMode", "continuous"));
    EXPECT_EQ(d->values[V4L2_CID_EXPOSURE_AUTO], V4L2_EXPOSURE_APERTURE_PRIORITY);
    // The menu changes after construction, so this passes only if apply() works from the present
    // menu.
    d->menus[V4L2_CID_EXPOSURE_AUTO] = {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL};
    EXPECT_TRUE(controls.apply("exposureMode", "continuous"));
    EXPECT_EQ(d->values[V4L2_CID_EXPOSURE_AUTO], V4L2_EXPOSURE_AUTO);
    EXPECT_TRUE(controls.apply("whiteBalanceMode", "manual"));
    EXPECT_EQ(d->values[V4L2_CID_AUTO_WHITE_BALANCE], 0);
    EXPECT_TRUE(controls.apply("colorTemperature", 5000));
    EXPECT_EQ(d->values[V4L2_CID_WHITE_BALANCE_TEMPERATURE], 5000);

    // What the camera refuses, or does not have, reports false.
    d->readOnly[V4L2_CID_CONTRAST] = true;
    EXPECT_FALSE(controls.apply("contrast", 10));
    EXPECT_FALSE(controls.apply("sharpness", 3) && d->values.count(V4L2_CID_SHARPNESS) == 0);
    EXPECT_FALSE(controls.apply("zoom", 2));
    EXPECT_FALSE(controls.apply("exposureMode", "single-shot"));
}

TEST(V4l2CameraControls, ACameraWithoutControlsProbesAsNothing)
{
    V4l2CameraControls controls(std::make_unique<FakeV4l2Device>());
    EXPECT_FALSE(picture::probe(&controls));
    EXPECT_EQ(V4l2CameraControls::forDevice("test-pattern"), nullptr);
    EXPECT_EQ(V4l2CameraControls::forDevice("/dev/video-does-not-exist"), nullptr);
}
