/*
 * Drives MediaController against a fake platform in which an open does nothing but wait.
 * Preferences go in through the store before make() or through setPrefs after it, each resulting
 * open lands in the shared state, and the test calls its done callback when, and in whatever
 * order, it likes. A completed track then passes through up to two stages: raw, turned to upright,
 * straightened to video. A stage that is not needed is left out, so neighbouring accessors then
 * return the same pointer, and many checks compare pointers for that reason.
 */
#include "fakemediabackend.h"
#include "videotestsupport.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/keyvaluestore.h"
#include "core/settingkeys.h"
#include "video/mediacontroller.h"
#include "video/videotexts.h"

#include <QJsonArray>
#include <QStringList>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::media;
using namespace hl::video;
using namespace hl::video::test;

namespace {

// Global because a Qt message handler is a plain function and carries no state of its own.
QStringList g_log;

void keepLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log.append(message);
}

// GoogleTest builds a new fixture for each test, so the store starts empty every time. What the
// controller should find at its start must be stored before make().
class MediaControllerTest : public ::testing::Test {
protected:
    void storePrefs(const QJsonObject& prefs) { store.write(settings::kMediaPrefs, jsonText(prefs)); }

    MediaController& make()
    {
        // The controller takes over the backend, while the test keeps its own share of the state
        // behind it and can still reach the waiting opens.
        controller = std::make_unique<MediaController>(
            MediaController::Options{store, clock, std::make_unique<FakeMediaBackend>(state)});
        // The listeners are attached after construction, so whatever the constructor signals is
        // not counted.
        off += controller->tracksChanged.on([this] { ++trackEvents; });
        off += controller->cornersChanged.on([this] { ++cornerEvents; });
        return *controller;
    }

    // Needs at least one open. The reference points into a vector, so it must not be kept across a
    // call that may start another open.
    FakeMediaBackend::VideoOpen& lastOpen() { return state->videoOpens.back(); }

    // Completes the newest open with a fresh source track.
    std::shared_ptr<VideoTrack> openWith(int width, int height, const QString& deviceId = {})
    {
        auto track = sourceTrack(width, height, deviceId);
        lastOpen().done({track, std::nullopt});
        return track;
    }

    // Only usable once preferences have been written, since the value is taken without a check.
    QJsonObject storedPrefs() const { return parseJsonText(store.read(settings::kMediaPrefs).value())->toObject(); }
    QJsonObject storedKeystone() const { return parseJsonText(store.read(settings::kKeystone).value())->toObject(); }

    // Members are destroyed from the last to the first: the subscriptions go before the
    // controller, and the controller before the store and clock it was built with.
    MemoryKeyValueStore store;
    ManualClock clock;
    std::shared_ptr<FakeMediaBackend::State> state = std::make_shared<FakeMediaBackend::State>();
    std::unique_ptr<MediaController> controller;
    Subscriptions off;
    int trackEvents = 0;
    int cornerEvents = 0;
};

// Clockwise from the top left, in fractions of the picture. The shape is uneven, so no quarter or
// half turn maps it onto itself and a missed or doubled rotation shows.
const Quad kMarked{QPointF(0.1, 0.2), QPointF(0.8, 0.1), QPointF(0.9, 0.9), QPointF(0.2, 0.8)};

} // namespace

TEST_F(MediaControllerTest, StoredPreferencesAreLaidOverTheDefaultsFieldByField)
{
    // Two fields are usable and are kept. The quality, the rotation and the text given for micOn
    // are not valid values, and each falls back to its own default without spoiling the others.
    storePrefs({{"cameraId", "cam-2"}, {"quality", "8k"}, {"rotation", 45}, {"micOn", "no"}, {"camOn", false}});
    MediaController& media = make();
    EXPECT_EQ(media.prefs().cameraId, QString("cam-2"));
    EXPECT_EQ(media.prefs().micId, std::nullopt);
    EXPECT_EQ(media.prefs().quality, "1080p");
    EXPECT_EQ(media.prefs().rotation, 0);
    EXPECT_TRUE(media.prefs().micOn);
    EXPECT_FALSE(media.prefs().camOn);
    // With the camera off nothing is opened; the microphone opens regardless.
    EXPECT_TRUE(state->videoOpens.empty());
    EXPECT_EQ(state->micOpens.size(), 1u);

    // Only two fields are passed; the others keep their values and all are written out together.
    media.setPrefs({{"quality", "720p"}, {"rotation", 270}});
    const QJsonObject stored = storedPrefs();
    EXPECT_EQ(stored.value("quality"), "720p");
    EXPECT_EQ(stored.value("rotation"), 270);
    EXPECT_EQ(stored.value("cameraId"), "cam-2");
    EXPECT_TRUE(stored.value("micId").isNull());
    // The microphone that was never chosen is stored as an explicit null, so it counts as one of
    // the six keys.
    EXPECT_EQ(stored.size(), 6);
}

TEST_F(MediaControllerTest, NoRotationAndNoQuadGiveTheRawTrackItself)
{
    MediaController& media = make();
    // The camera is on by default, so the constructor has already asked for it. There is no video
    // until that open completes.
    ASSERT_EQ(state->videoOpens.size(), 1u);
    EXPECT_EQ(lastOpen().kind, FakeMediaBackend::VideoOpen::Kind::Camera);
    EXPECT_EQ(lastOpen().camera.deviceId, std::nullopt);
    EXPECT_EQ(lastOpen().camera.idealSize, QSize(1920, 1080));
    EXPECT_EQ(lastOpen().camera.idealFrameRate, 30);
    EXPECT_EQ(media.video(), nullptr);

    auto raw = openWith(1920, 1080, "/dev/video0");
    EXPECT_EQ(media.raw(), raw);
    EXPECT_EQ(media.upright(), raw);
    EXPECT_EQ(media.video(), raw);
    EXPECT_EQ(media.resolution(), QString("1920\u00d71080"));
    EXPECT_EQ(media.cameraKey(), QString("/dev/video0"));
}

TEST_F(MediaControllerTest, RotationTurnsThePictureAndItsResolution)
{
    storePrefs({{"rotation", 90}});
    MediaController& media = make();
    auto raw = openWith(1920, 1080);
    // Rotation adds a stage of its own. No corners are stored, so there is no third stage and
    // video is the upright track.
    ASSERT_NE(media.upright(), raw);
    EXPECT_EQ(media.video(), media.upright());
    EXPECT_EQ(media.resolution(), QString("1080\u00d71920"));
    CollectingSink sink;
    media.video()->addSink(&sink);
    // A frame put in at the raw end comes out turned, 1920 by 1080 becoming 1080 by 1920, with its
    // timestamp kept. It arrives during the call, so the count can be read at once.
    raw->deliver(patternFrame(1920, 1080, 42, smooth));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().width(), 1080);
    EXPECT_EQ(sink.last().height(), 1920);
    EXPECT_EQ(sink.last().timestampUs, 42);

    // Back to 0: the rotation stage goes (stopped) and the raw track is final again.
    auto turned = media.upright();
    media.setPrefs({{"rotation", 0}});
    // The test still holds the old stage, so it can be asked whether it was stopped after the
    // controller let go of it.
    EXPECT_FALSE(turned->isLive());
    EXPECT_TRUE(raw->isLive());
    EXPECT_EQ(media.video(), raw);
    EXPECT_EQ(media.resolution(), QString("1920\u00d71080"));
    // No new open for a rotation change.
    EXPECT_EQ(state->videoOpens.size(), 1u);
}

TEST_F(MediaControllerTest, SupersededCameraOpenIsStoppedAndNeverBecomesVideo)
{
    storePrefs({{"cameraId", "cam-a"}});
    MediaController& media = make();
    // Asks for another camera while the first open is still waiting, so two callbacks are pending
    // at once.
    media.setPrefs({{"cameraId", "cam-b"}});
    ASSERT_EQ(state->videoOpens.size(), 2u);
    EXPECT_EQ(state->videoOpens[1].camera.deviceId, QString("cam-b"));

    auto late = sourceTrack(1280, 720, "cam-a");
    // The older open succeeds late. Its track must be stopped, or that camera would stay in use
    // with nobody showing it.
    state->videoOpens[0].done({late, std::nullopt});
    EXPECT_FALSE(late->isLive());
    EXPECT_EQ(media.video(), nullptr);
    EXPECT_EQ(media.raw(), nullptr);

    // A superseded failure leaves no error either.
    media.setPrefs({{"cameraId", "cam-c"}});
    state->videoOpens[1].done({nullptr, MediaError{MediaError::Kind::InUse, {}}});
    EXPECT_EQ(media.error(), QString());

    auto current = sourceTrack(1280, 720, "cam-c");
    // Only the newest request may deliver, even though two older ones completed before it.
    state->videoOpens[2].done({current, std::nullopt});
    EXPECT_EQ(media.video(), current);
    EXPECT_TRUE(current->isLive());
}

TEST_F(MediaControllerTest, OpenFailuresBecomeTheErrorTextUntilTheNextSuccess)
{
    // The first three kinds have fixed texts and the detail from the platform is dropped; for
    // Other the detail is itself the text.
    const struct {
        MediaError error;
        QString text;
    } cases[] = {
        {{MediaError::Kind::PermissionDenied, "NotAllowedError"}, "Camera/microphone permission was denied."},
        {{MediaError::Kind::NotFound, {}}, "That device wasn't found."},
        {{MediaError::Kind::InUse, "Device or resource busy"}, "The device is in use by another app."},
        {{MediaError::Kind::Other, "gstreamer said no"}, "gstreamer said no"},
    };
    MediaController& media = make();
    int errorEvents = 0;
    off += media.errorChanged.on([&] { ++errorEvents; });
    for (const auto& c : cases) {
        // Each case uses a camera id of its own, because an unchanged preference would not start a
        // new open for the error to come from.
        media.setPrefs({{"cameraId", "cam-" + c.text}});
        lastOpen().done({nullptr, c.error});
        EXPECT_EQ(media.error(), c.text);
        EXPECT_EQ(media.video(), nullptr);
    }
    // One event for each case, since each text differs from the one before.
    EXPECT_EQ(errorEvents, 4);
    // Turning the camera off keeps the last failure; the next good open clears it.
    media.setPrefs({{"camOn", false}});
    EXPECT_EQ(media.error(), QString("gstreamer said no"));
    media.setPrefs({{"camOn", true}, {"cameraId", "test-pattern"}});
    openWith(1920, 1080);
    EXPECT_EQ(media.error(), QString());
}

TEST_F(MediaControllerTest, SourceKindsOpenTheirSources)
{
    MediaController& media = make();
    media.setPrefs({{"cameraId", "test-pattern"}, {"quality", "4k"}});
    EXPECT_EQ(lastOpen().kind, FakeMediaBackend::VideoOpen::Kind::TestPattern);
    EXPECT_EQ(lastOpen().size, QSize(1920, 1080)); // "4k" draws at 1080p
    media.setPrefs({{"quality", "720p"}});
    EXPECT_EQ(lastOpen().size, QSize(1280, 720));
    media.setPrefs({{"quality", "4k"}, {"cameraId", "cam-1"}});
    // A real camera is asked for the full 4k size, unlike the drawn pattern above.
    EXPECT_EQ(lastOpen().camera.idealSize, QSize(3840, 2160));

    // The count is taken first because a missing file is reported directly, without an open that
    // could fail.
    const size_t before = state->videoOpens.size();
    media.setPrefs({{"cameraId", "video-file"}});
    EXPECT_EQ(state->videoOpens.size(), before); // nothing to open
    EXPECT_EQ(media.error(), QString("Choose a video file first."));

    media.setPrefs({{"cameraId", "dev-test-video"}});
    EXPECT_EQ(lastOpen().kind, FakeMediaBackend::VideoOpen::Kind::Video);
    EXPECT_EQ(lastOpen().url, QUrl("http://localhost:8787/models/dev-testclip.mp4"));
}

TEST_F(MediaControllerTest, ChoosingTheSameVideoFileAgainReopensIt)
{
    MediaController& media = make();
    const QUrl file = QUrl::fromLocalFile("/clips/table.webm");
    // The second round chooses the very same file. Passing through a null camera id makes the
    // return to video-file a change again, so the file is opened anew.
    for (int round = 0; round < 2; ++round) {
        media.chooseVideoFile(file);
        // What the camera check does: no camera id, then on the next turn the file.
        media.setPrefs({{"cameraId", QJsonValue::Null}});
        media.setPrefs({{"cameraId", "video-file"}, {"camOn", true}});
        EXPECT_EQ(lastOpen().kind, FakeMediaBackend::VideoOpen::Kind::Video);
        EXPECT_EQ(lastOpen().url, file);
        auto track = openWith(640, 360);
        EXPECT_EQ(media.video(), track);
        EXPECT_EQ(media.cameraKey(), QString("video-file"));
    }
    // Only opens of a video are counted, because the null camera id in between can open the
    // default camera as well.
    EXPECT_EQ(std::count_if(state->videoOpens.begin(), state->videoOpens.end(),
                            [](const auto& o) { return o.kind == FakeMediaBackend::VideoOpen::Kind::Video; }),
              2);
}

TEST_F(MediaControllerTest, CameraKeyFollowsTheOpenSource)
{
    MediaController& media = make();
    EXPECT_EQ(media.cameraKey(), std::nullopt); // nothing open yet
    // This track carries no device id and no camera is chosen, which leaves the key "default". The
    // steps below show the order: the id reported by the track comes first, then the chosen camera
    // id, then this fallback.
    openWith(640, 480);
    EXPECT_EQ(media.cameraKey(), QString("default"));
    media.setPrefs({{"cameraId", "cam-7"}});
    // The key goes away as soon as another camera is chosen and returns when its open completes,
    // so corners cannot be filed under the wrong camera in between.
    EXPECT_EQ(media.cameraKey(), std::nullopt);
    openWith(640, 480);
    EXPECT_EQ(media.cameraKey(), QString("cam-7"));
    media.setPrefs({{"cameraId", "cam-8"}});
    // The chosen id and the reported id differ here, and the reported one wins.
    openWith(640, 480, "/dev/video2");
    EXPECT_EQ(media.cameraKey(), QString("/dev/video2"));
    media.setPrefs({{"cameraId", "test-pattern"}});
    openWith(640, 480);
    EXPECT_EQ(media.cameraKey(), QString("test-pattern"));
}

TEST_F(MediaControllerTest, CornersAreStoredInCameraOrientationAndStraightenTheUprightTrack)
{
    storePrefs({{"rotation", 90}});
    MediaController& media = make();
    EXPECT_EQ(media.corners(), std::nullopt);
    // Corners are stored under the camera key, so without an open source there is no place to put
    // them.
    media.setCorners(kMarked); // no camera key yet: nothing
    EXPECT_FALSE(store.read(settings::kKeystone));

    auto raw = openWith(1920, 1080, "/dev/video0");
    auto upright = media.upright();
    EXPECT_EQ(media.video(), upright);
    const int cornersBefore = cornerEvents;
    media.setCorners(kMarked);
    ASSERT_TRUE(media.corners());
    // Compared with a tolerance because the corners were turned by -90 for storage and back by 90
    // for reading, which can cost the last digits.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR((*media.corners())[i].x(), kMarked[i].x(), 1e-9);
        EXPECT_NEAR((*media.corners())[i].y(), kMarked[i].y(), 1e-9);
    }
    EXPECT_EQ(cornerEvents, cornersBefore + 1);
    // Stored turned back into the camera's own orientation.
    const auto stored = quadFromJson(storedKeystone().value("/dev/video0"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, rotateQuad(kMarked, -90));

    auto straightened = media.video();
    // Corners add a stage behind the upright track and leave that track itself in place, so
    // whoever uses it is not interrupted.
    ASSERT_NE(straightened, upright);
    EXPECT_EQ(media.upright(), upright);
    CollectingSink sink;
    straightened->addSink(&sink);
    raw->deliver(patternFrame(1920, 1080, 7, smooth));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().timestampUs, 7);

    // A new quad: a new final track, the old one stopped, the upright one untouched.
    media.setCorners(kDefaultQuad);
    EXPECT_NE(media.video(), straightened);
    EXPECT_FALSE(straightened->isLive());
    EXPECT_TRUE(upright->isLive());

    // Turning the camera: the quad follows the picture, because it is kept unrotated.
    media.setPrefs({{"rotation", 180}});
    ASSERT_TRUE(media.corners());
    // The stored quad is unrotated, so the expected one is found by turning it by the new rotation
    // alone, whatever the rotation was when it was marked.
    EXPECT_EQ(*media.corners(), rotateQuad(*quadFromJson(storedKeystone().value("/dev/video0")), 180));
    // A new rotation replaces the upright stage too, unlike a new quad, which replaced only the
    // last one.
    EXPECT_FALSE(upright->isLive());
    EXPECT_NE(media.video(), media.upright());

    // Clearing the corners removes this camera's entry from the store and takes the straightening
    // stage out of the chain.
    media.setCorners(std::nullopt);
    EXPECT_EQ(media.corners(), std::nullopt);
    EXPECT_FALSE(storedKeystone().contains("/dev/video0"));
    EXPECT_EQ(media.video(), media.upright());
}

TEST_F(MediaControllerTest, AQuadThatDoesNotFitLeavesVideoEqualToUpright)
{
    MediaController& media = make();
    auto raw = openWith(1280, 720, "cam");
    // The same four points with the second and fourth swapped, which reverses the direction they
    // run in.
    const Quad counterClockwise{kDefaultQuad[0], kDefaultQuad[3], kDefaultQuad[2], kDefaultQuad[1]};
    media.setCorners(counterClockwise);
    // The quad is still reported as the camera's corners although no straightening is built from
    // it, so having corners does not prove that video differs from upright.
    EXPECT_TRUE(media.corners());
    EXPECT_EQ(media.video(), raw);
    // Correctly ordered but only 0.1 by 0.1, one hundredth of the picture's area.
    const Quad small{QPointF(0.4, 0.4), QPointF(0.5, 0.4), QPointF(0.5, 0.5), QPointF(0.4, 0.5)};
    media.setCorners(small);
    EXPECT_EQ(media.video(), raw);
}

TEST_F(MediaControllerTest, KeystoneOfAnotherCameraAppliesWhenThatCameraOpens)
{
    // The store holds one object for all cameras, with the camera key as the name of each entry.
    // Only the second camera has one here.
    store.write(settings::kKeystone, jsonText(QJsonObject{{"cam-b", quadToJson(kDefaultQuad)}}));
    MediaController& media = make();
    auto plain = openWith(1280, 720, "cam-a");
    EXPECT_EQ(media.video(), plain);
    media.setPrefs({{"cameraId", "cam-b"}});
    auto other = openWith(1280, 720, "cam-b");
    // The corners come from the store when the matching camera opens, with no call to setCorners.
    EXPECT_EQ(media.corners(), kDefaultQuad);
    EXPECT_NE(media.video(), other);
    EXPECT_EQ(media.upright(), other);
}

TEST_F(MediaControllerTest, ReplacingTheSourceStopsTheWholeOldChain)
{
    storePrefs({{"rotation", 270}});
    // Together with the rotation this gives the longest chain, three different tracks, as the two
    // assertions below make sure.
    store.write(settings::kKeystone, jsonText(QJsonObject{{"cam", quadToJson(kDefaultQuad)}}));
    MediaController& media = make();
    auto raw = openWith(1280, 720, "cam");
    auto upright = media.upright();
    auto video = media.video();
    ASSERT_NE(raw, upright);
    ASSERT_NE(upright, video);
    // A new quality means a new open. The old chain is stopped right away and not when the new
    // track arrives, so video, corners and resolution are empty while the open waits.
    media.setPrefs({{"quality", "720p"}});
    EXPECT_FALSE(raw->isLive());
    EXPECT_FALSE(upright->isLive());
    EXPECT_FALSE(video->isLive());
    EXPECT_EQ(media.video(), nullptr);
    EXPECT_EQ(media.corners(), std::nullopt);
    EXPECT_EQ(media.resolution(), QString());
}

TEST_F(MediaControllerTest, MicrophoneFollowsMicIdAndMicOnAndOnlyLogsFailures)
{
    storePrefs({{"micOn", false}});
    MediaController& media = make();
    // Muting does not prevent the open. The track is held but disabled, so unmuting later only has
    // to enable it and needs no second open.
    ASSERT_EQ(state->micOpens.size(), 1u);
    EXPECT_EQ(state->micOpens[0].deviceId, std::nullopt);
    auto mic = std::make_shared<FakeAudioTrack>(AudioTrack::Settings{"mic-1", true, true});
    state->micOpens[0].done({mic, std::nullopt});
    EXPECT_EQ(media.audio(), mic);
    EXPECT_FALSE(mic->isEnabled()); // muted, yet open
    EXPECT_TRUE(mic->isLive());
    media.setPrefs({{"micOn", true}});
    EXPECT_TRUE(mic->isEnabled());
    EXPECT_EQ(state->micOpens.size(), 1u);

    // A new microphone: the old one stops at once; an older open completing late is stopped.
    media.setPrefs({{"micId", "mic-2"}});
    // No replacement has arrived yet, so there is no audio track at all for now.
    EXPECT_FALSE(mic->isLive());
    EXPECT_EQ(media.audio(), nullptr);
    media.setPrefs({{"micId", "mic-3"}});
    auto late = std::make_shared<FakeAudioTrack>(AudioTrack::Settings{"mic-2", true, true});
    // Entry 1 is the request for mic-2, already overtaken by the one for mic-3 in entry 2.
    state->micOpens[1].done({late, std::nullopt});
    EXPECT_FALSE(late->isLive());
    EXPECT_EQ(media.audio(), nullptr);

    g_log.clear();
    // The handler is swapped only around this one call, so the log holds what the failed open
    // wrote and nothing else, and it is put back before the checks run.
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);
    state->micOpens[2].done({nullptr, MediaError{MediaError::Kind::NotFound, {}}});
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_log, QStringList{"mic unavailable: That device wasn't found."});
    EXPECT_EQ(media.error(), QString()); // never shown to the player
}

TEST_F(MediaControllerTest, DeviceListsRefreshAtStartOnChangesAndAfterOpens)
{
    // Set before make(), because the controller reads the lists while it starts.
    state->devices.cameras = {{"/dev/video0", "Desk camera"}};
    MediaController& media = make();
    EXPECT_EQ(media.devices().cameras.size(), 1);
    int deviceEvents = 0;
    off += media.devicesChanged.on([&] { ++deviceEvents; });

    state->devices.cameras.append(DeviceInfo{"/dev/video2", ""});
    // Calls the handler the controller registered with the backend, just as a platform would after
    // a device is plugged in. The new camera has an empty label and is still listed.
    state->devicesChanged();
    EXPECT_EQ(media.devices().cameras.size(), 2);
    EXPECT_EQ(deviceEvents, 1);

    // Labels often appear only once a device has been opened.
    state->devices.mics = {{"mic-1", "Headset"}};
    const int reads = state->deviceReads;
    openWith(640, 480);
    // Only requires that another read took place, not how many.
    EXPECT_GT(state->deviceReads, reads);
    EXPECT_EQ(media.devices().mics.size(), 1);
    // The first event came from the notification, the second from the changed list found after the
    // open.
    EXPECT_EQ(deviceEvents, 2);
}

TEST_F(MediaControllerTest, EndingTheControllerStopsCameraAndMicrophone)
{
    storePrefs({{"rotation", 90}});
    make();
    auto raw = openWith(640, 480);
    auto upright = controller->upright();
    auto mic = std::make_shared<FakeAudioTrack>(AudioTrack::Settings{"mic", true, true});
    state->micOpens[0].done({mic, std::nullopt});
    controller->setPrefs({{"cameraId", "cam-2"}}); // an open still in flight
    // The callback is moved out so that it can be called after the controller is gone.
    auto pending = std::move(state->videoOpens.back().done);
    // The variable is reused for a fresh track, the one the waiting open will deliver.
    raw = sourceTrack(640, 480);
    controller.reset();
    EXPECT_FALSE(upright->isLive());
    EXPECT_FALSE(mic->isLive());
    // An open that completes after the end keeps nothing.
    pending({raw, std::nullopt});
    // The callback outlives its controller, so it must cope without it and still stop the track it
    // is given, or the device would stay open with no owner.
    EXPECT_FALSE(raw->isLive());
}
