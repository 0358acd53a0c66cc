// The media controller's picture controls against a fake camera: capabilities per raw track,
// tuning per camera key, reset, the exposure hold of a game, and the brightness timer.
#include "fakecamera.h"
#include "fakemediabackend.h"
#include "videotestsupport.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/keyvaluestore.h"
#include "core/settingkeys.h"
#include "video/mediacontroller.h"

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::media;
using namespace hl::video;
using namespace hl::video::test;

namespace {

class PictureControllerTest : public ::testing::Test {
protected:
    PictureControllerTest()
    {
        camera->offered = CameraControls::Capabilities{{{"brightness", {-64, 64, 1}},
                                                        {"contrast", {0, 100, 1}},
                                                        {"exposureCompensation", {-2, 2, 0.5}},
                                                        {"exposureTime", {1, 5000, 1}}},
                                                       {"manual", "continuous"},
                                                       {}};
        camera->now.values = {{"exposureTime", 156}, {"brightness", 3}};
        camera->now.exposureMode = "continuous";
    }

    MediaController& make()
    {
        controller = std::make_unique<MediaController>(
            MediaController::Options{store, clock, std::make_unique<FakeMediaBackend>(state)});
        return *controller;
    }

    // Opens the pending source as the camera `id` with the fake controls.
    std::shared_ptr<VideoTrack> openCamera(const QString& id)
    {
        auto track = sourceTrack(640, 360, id);
        state->videoOpens.back().done({track, std::nullopt, camera});
        return track;
    }

    QJsonObject storedTuning() const { return parseJsonText(store.read(settings::kCameraTuning).value())->toObject(); }

    MemoryKeyValueStore store;
    ManualClock clock;
    std::shared_ptr<FakeMediaBackend::State> state = std::make_shared<FakeMediaBackend::State>();
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
    std::unique_ptr<MediaController> controller;
};

} // namespace

TEST_F(PictureControllerTest, ControlsBelongToTheOpenCameraOnly)
{
    MediaController& media = make();
    EXPECT_FALSE(media.picture().controls());
    auto raw = openCamera("/dev/video0");
    ASSERT_TRUE(media.picture().controls());
    EXPECT_TRUE(media.picture().controls()->hasRange("contrast"));
    EXPECT_TRUE(camera->applied.empty()); // an empty tuning puts nothing on the camera

    media.setPrefs({{"cameraId", "test-pattern"}});
    EXPECT_FALSE(media.picture().controls());
    state->videoOpens.back().done({sourceTrack(1280, 720), std::nullopt});
    EXPECT_FALSE(media.picture().controls()); // no picture controls for a drawn picture
    EXPECT_EQ(media.picture().tuning(), QJsonObject());
}

TEST_F(PictureControllerTest, TuningIsStoredPerCameraKeyAndReachesTheCamera)
{
    MediaController& media = make();
    media.picture().setTuning({{"contrast", 80}}); // no camera key yet
    EXPECT_FALSE(store.read(settings::kCameraTuning));

    openCamera("/dev/video0");
    int tuningEvents = 0;
    Subscriptions off;
    off += media.picture().tuningChanged.on([&] { ++tuningEvents; });
    media.picture().setTuning({{"contrast", 80}});
    media.picture().setTuning({{"brightness", 500}});
    EXPECT_EQ(media.picture().tuning(), QJsonObject({{"contrast", 80}, {"brightness", 500}}));
    EXPECT_EQ(storedTuning().value("/dev/video0").toObject(), media.picture().tuning());
    EXPECT_EQ(camera->now.values.at("contrast"), 80);
    EXPECT_EQ(camera->now.values.at("brightness"), 64); // clamped on the way, stored as given
    EXPECT_EQ(tuningEvents, 2);

    // Another camera has its own record; the first one's is applied again when it comes back.
    media.setPrefs({{"cameraId", "/dev/video2"}});
    openCamera("/dev/video2");
    EXPECT_EQ(media.picture().tuning(), QJsonObject());
    camera->applied.clear();
    media.setPrefs({{"cameraId", "/dev/video0"}});
    openCamera("/dev/video0");
    EXPECT_EQ(camera->appliedNames(), QStringList({"brightness", "contrast"}));
}

TEST_F(PictureControllerTest, ResetForgetsTheRecordAndGoesBackToAutomatic)
{
    MediaController& media = make();
    openCamera("cam");
    media.picture().setTuning({{"exposureMode", "manual"}, {"exposureTime", 90}, {"lockExposure", false}});
    EXPECT_EQ(camera->now.exposureMode, QString("manual"));
    camera->applied.clear();
    media.picture().resetPicture();
    EXPECT_FALSE(storedTuning().contains("cam"));
    EXPECT_EQ(media.picture().tuning(), QJsonObject());
    EXPECT_EQ(camera->now.exposureMode, QString("continuous"));
    EXPECT_EQ(camera->appliedNames(), QStringList({"exposureMode", "brightness", "contrast", "exposureCompensation"}));
}

TEST_F(PictureControllerTest, GamesHoldTheExposureTheCameraChose)
{
    MediaController& media = make();
    openCamera("cam");
    media.picture().holdExposure(true);
    EXPECT_EQ(camera->now.exposureMode, QString("manual"));
    EXPECT_EQ(camera->now.values.at("exposureTime"), 156);
    EXPECT_EQ(media.picture().tuning(), QJsonObject()); // the record is not changed
    media.picture().holdExposure(false);
    EXPECT_EQ(camera->now.exposureMode, QString("continuous"));

    // With the hold switched off in the tuning, entering and leaving a game change nothing.
    media.picture().setTuning({{"lockExposure", false}});
    camera->applied.clear();
    media.picture().holdExposure(true);
    EXPECT_TRUE(camera->applied.empty());
    media.picture().holdExposure(false);
    EXPECT_EQ(camera->now.exposureMode, QString("continuous"));
}

TEST_F(PictureControllerTest, ATuningChangeDuringAGameReleasesThenHoldsAgain)
{
    MediaController& media = make();
    openCamera("cam");
    media.picture().holdExposure(true);
    camera->now.values["exposureTime"] = 180; // the camera kept adjusting before the hold took
    camera->applied.clear();
    media.picture().setTuning({{"contrast", 20}});
    // Released to continuous, the new tuning, then the new tuning held at the camera's present time.
    EXPECT_EQ(camera->appliedNames(),
              QStringList({"exposureMode", "contrast", "exposureMode", "contrast", "exposureTime"}));
    EXPECT_EQ(camera->applied[0].second, "continuous");
    EXPECT_EQ(camera->applied[2].second, "manual");
    EXPECT_EQ(camera->now.values.at("exposureTime"), 180);

    // Switching cameras during a game lets go of the old one.
    camera->applied.clear();
    media.setPrefs({{"cameraId", "other"}});
    EXPECT_EQ(camera->lastApplied("exposureMode"), "continuous");
}

TEST_F(PictureControllerTest, BrightnessIsMeasuredAtOnceAndEvery4Seconds)
{
    MediaController& media = make();
    auto raw = openCamera("cam");
    EXPECT_FALSE(media.picture().brightness()); // no frame yet
    raw->deliver(patternFrame(64, 36, 0, [](int plane, int, int) { return plane == 0 ? uint8_t(235) : uint8_t(128); }));
    clock.advance(3999);
    EXPECT_FALSE(media.picture().brightness());
    clock.advance(1);
    ASSERT_TRUE(media.picture().brightness());
    EXPECT_DOUBLE_EQ(*media.picture().brightness(), 1.0);
    raw->deliver(patternFrame(64, 36, 0, [](int plane, int, int) { return plane == 0 ? uint8_t(16) : uint8_t(128); }));
    clock.advance(4000);
    EXPECT_DOUBLE_EQ(*media.picture().brightness(), 0.0);

    // A new source: measured again at once (nothing to measure yet), the old timer gone.
    media.setPrefs({{"cameraId", "cam-2"}});
    EXPECT_FALSE(media.picture().brightness());
    EXPECT_EQ(clock.pendingTimers(), 0);
    auto next = openCamera("cam-2");
    EXPECT_EQ(clock.pendingTimers(), 1);
    controller.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
}
