// The view models of the video views over a fake platform: the camera check's texts, choices and
// badge, the picture section's rules, the keystone editor's rules, and the pacing of frames.
#include "fakecamera.h"
#include "fakemediabackend.h"
#include "videotestsupport.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/keyvaluestore.h"
#include "core/settingkeys.h"
#include "video/cameracheckmodel.h"
#include "video/framecoalescer.h"
#include "video/keystoneeditormodel.h"
#include "video/mediasession.h"
#include "video/picturesectionmodel.h"
#include "video/trackpresenter.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <map>
#include <QTest>
#include <QVideoSink>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::media;
using namespace hl::video;
using namespace hl::video::test;

namespace {

// Wires both view models to one session over a fake backend. Members are destroyed in reverse
// order, so the models, which were given a bare session pointer, go before the session, and the
// session goes before the store, clock and state it was built with. Keep that order when adding
// members.
class ViewModelTest : public ::testing::Test {
protected:
    // Kept apart from construction so that a test can fill state->devices first. Starting also
    // requests a camera, so an entry in videoOpens is waiting for an answer as soon as this
    // returns.
    void start()
    {
        session = std::make_unique<MediaSession>(store, clock, std::make_unique<FakeMediaBackend>(state));
        check.setSession(session.get());
        section.setSession(session.get());
    }

    // Answers the latest open request with a track of the given size, so a request must already
    // have been made: back() on an empty list is undefined. Without a camera argument the track
    // comes with no picture controls. The returned track is the source, into which tests deliver
    // frames.
    std::shared_ptr<VideoTrack> open(int w, int h, const QString& deviceId = {}, std::shared_ptr<FakeCamera> camera = {})
    {
        auto track = sourceTrack(w, h, deviceId);
        state->videoOpens.back().done({track, std::nullopt, camera});
        return track;
    }

    // Reads the store and not the session, so a check on it proves that a choice was really saved.
    // Before anything is saved the result is an empty object.
    QJsonObject prefs() const
    {
        const auto text = store.read(settings::kMediaPrefs);
        return text ? parseJsonText(*text)->toObject() : QJsonObject();
    }

    // Names in row order, so comparisons cover the order of the sliders as well as which ones are
    // there.
    QStringList sliderNames()
    {
        QStringList names;
        for (const auto& s : section.sliders()->sliders())
            names.append(s.name);
        return names;
    }

    MemoryKeyValueStore store;
    ManualClock clock;
    std::shared_ptr<FakeMediaBackend::State> state = std::make_shared<FakeMediaBackend::State>();
    std::unique_ptr<MediaSession> session;
    CameraCheckModel check;
    PictureSectionModel section;
};

std::shared_ptr<FakeCamera> webcam()
{
    auto camera = std::make_shared<FakeCamera>();
    // Each range reads minimum, maximum, step. Two entries are edge cases: saturation has a step
    // of 0, and sharpness has equal ends and so nothing to adjust.
    camera->offered = CameraControls::Capabilities{{{"brightness", {-64, 64, 1}},
                                                    {"contrast", {0, 100, 1}},
                                                    {"saturation", {0, 1, 0}},
                                                    {"sharpness", {2, 2, 1}},
                                                    {"exposureCompensation", {-2, 2, 0.5}},
                                                    {"exposureTime", {1, 5000, 1}},
                                                    {"colorTemperature", {2800, 6500, 10}}},
                                                   {"manual", "continuous"},
                                                   {"manual", "continuous"}};
    // Contrast and saturation have no present value on purpose, which makes their sliders fall
    // back to the middle of the range.
    camera->now.values = {{"exposureTime", 156}, {"brightness", 7}, {"colorTemperature", 4600}};
    camera->now.exposureMode = "continuous";
    camera->now.whiteBalanceMode = "continuous";
    return camera;
}

} // namespace

TEST_F(ViewModelTest, WithoutACameraTheSelectorStillOffersTheOtherSources)
{
    start();
    EXPECT_EQ(check.cameraOptions(), QStringList({"Default camera", "Test pattern (no camera)", "Video file\u2026"}));
    EXPECT_EQ(check.cameraIndex(), 0);
    // The request made by start() fails here, which is what puts the error text in the preview.
    state->videoOpens.back().done({nullptr, MediaError{MediaError::Kind::NotFound, {}}});
    EXPECT_EQ(check.previewText(), "That device wasn't found.");
    EXPECT_TRUE(check.previewIsError());
    EXPECT_EQ(check.badgeText(), QString());
    EXPECT_FALSE(check.showStraighten());
    EXPECT_FALSE(section.shown());

    // With no cameras listed, index 1 is the test pattern. Once devices are listed they come
    // before it, and the same index means the first camera.
    check.chooseCamera(1);
    EXPECT_EQ(prefs().value("cameraId"), "test-pattern");
    EXPECT_EQ(check.cameraIndex(), 1);
    EXPECT_EQ(check.previewText(), "That device wasn't found."); // until an open succeeds
    open(1920, 1080);
    EXPECT_EQ(check.previewText(), QString());
    EXPECT_EQ(check.badgeText(), QString("1920\u00d71080"));
}

TEST_F(ViewModelTest, SelectorsListDevicesByLabelOrPosition)
{
    // One camera and one microphone have no label. Their fallback names count the position in the
    // whole list, so the second camera becomes "Camera 2" although it is the only unnamed one.
    state->devices.cameras = {{"/dev/video0", "Desk cam"}, {"/dev/video2", ""}};
    state->devices.mics = {{"mic-a", ""}, {"mic-b", "Headset"}};
    start();
    EXPECT_EQ(check.cameraOptions(),
              QStringList({"Default camera", "Desk cam", "Camera 2", "Test pattern (no camera)", "Video file\u2026"}));
    EXPECT_EQ(check.micOptions(), QStringList({"Default microphone", "Microphone 1", "Headset"}));
    EXPECT_EQ(check.qualityOptions(), QStringList({"720p", "1080p (recommended)", "4K"}));
    EXPECT_EQ(check.qualityIndex(), 1);

    // The default entry takes index 0, so device i of the list sits at i + 1, and index 2 is the
    // second camera.
    check.chooseCamera(2);
    EXPECT_EQ(prefs().value("cameraId"), "/dev/video2");
    EXPECT_EQ(check.cameraIndex(), 2);
    check.chooseCamera(0);
    // The default is saved as an explicit JSON null. A missing key would read as undefined, for
    // which isNull() is false.
    EXPECT_TRUE(prefs().value("cameraId").isNull());
    check.chooseMic(2);
    EXPECT_EQ(prefs().value("micId"), "mic-b");
    EXPECT_EQ(check.micIndex(), 2);
    check.chooseMic(0);
    EXPECT_TRUE(prefs().value("micId").isNull());
    check.chooseQuality(2);
    EXPECT_EQ(prefs().value("quality"), "4k");
    EXPECT_EQ(check.qualityIndex(), 2);

    // Turning the camera off and choosing a camera turns it on again.
    check.toggleCamera();
    EXPECT_FALSE(check.camOn());
    EXPECT_EQ(check.previewText(), "Camera is off");
    EXPECT_EQ(check.cameraTooltip(), "Turn camera on");
    check.chooseCamera(1);
    EXPECT_TRUE(check.camOn());
    EXPECT_EQ(check.previewText(), "Starting camera\u2026");
}

TEST_F(ViewModelTest, VideoFileIsPickedThenOpenedOnTheNextTurn)
{
    start();
    QSignalSpy picker(&check, &CameraCheckModel::videoFilePickerRequested);
    const QJsonObject before = prefs();
    check.chooseCamera(2); // "Video file…"
    EXPECT_EQ(picker.count(), 1);
    EXPECT_EQ(prefs(), before); // the picker alone changes nothing

    const QUrl file = QUrl::fromLocalFile("/clips/a.webm");
    // The camera is switched off first so that the test can see the file choice switch it on
    // again.
    check.toggleCamera();
    check.chooseVideoFile(file);
    // Choosing a file only schedules the change: camera and on/off state are still the old ones
    // until the clock runs the next turn.
    EXPECT_TRUE(prefs().value("cameraId").isNull());
    EXPECT_FALSE(prefs().value("camOn").toBool());
    // Advancing by 0 runs what is already due without letting any time pass.
    clock.advance(0);
    EXPECT_EQ(prefs().value("cameraId"), "video-file");
    EXPECT_TRUE(prefs().value("camOn").toBool());
    EXPECT_EQ(state->videoOpens.back().url, file);
    EXPECT_EQ(check.cameraIndex(), 2);
    // A cancelled picker (an empty choice) changes nothing.
    const size_t opens = state->videoOpens.size();
    check.chooseVideoFile(QUrl());
    clock.advance(0);
    EXPECT_EQ(state->videoOpens.size(), opens);
}

TEST_F(ViewModelTest, BadgeButtonsAndHints)
{
    start();
    open(1920, 1080, "cam");
    EXPECT_EQ(check.rotateTooltip(), "Rotate the camera 90\u00b0 clockwise (now 0\u00b0)");
    EXPECT_EQ(check.straightenTooltip(),
              "Straighten: mark the corners of your play area to show it from straight above");
    // A quarter turn swaps the sides, so the badge goes from 1920 by 1080 to 1080 by 1920.
    check.rotate();
    EXPECT_EQ(check.rotateTooltip(), "Rotate the camera 90\u00b0 clockwise (now 90\u00b0)");
    EXPECT_EQ(check.badgeText(), QString("1080\u00d71920 \u00b7 rotated 90\u00b0"));
    // Corners are fractions of the picture, clockwise from the top left.
    check.saveCorners({QPointF(0.12, 0.12), QPointF(0.88, 0.12), QPointF(0.88, 0.88), QPointF(0.12, 0.88)});
    EXPECT_TRUE(check.straightened());
    EXPECT_EQ(check.badgeText(), QString("1080\u00d71920 \u00b7 rotated 90\u00b0 \u00b7 straightened"));
    EXPECT_EQ(check.straightenTooltip(), "Straightened: the marked play area is shown from above (click to change)");
    EXPECT_EQ(check.corners().toList().size(), 4);
    check.clearCorners();
    // No corners is an invalid QVariant, not an empty list.
    EXPECT_FALSE(check.corners().isValid());
    // The rotation stands at 90, so three more turns go through 180 and 270 and wrap to 0, not
    // 360.
    for (int turn = 0; turn < 3; ++turn)
        check.rotate();
    EXPECT_EQ(prefs().value("rotation"), 0);

    EXPECT_EQ(check.micTooltip(), "Mute");
    check.toggleMic();
    EXPECT_EQ(check.micTooltip(), "Unmute");
    EXPECT_TRUE(check.hintText().endsWith("rotate the camera until they're upright."));
    EXPECT_TRUE(check.hintText().startsWith("Point the camera straight down at your play area."));
}

TEST_F(ViewModelTest, DarkPictureWarningBelow022)
{
    // The limit itself does not count as dark, and neither does a missing measurement.
    EXPECT_TRUE(CameraCheckModel::isDark(0.21));
    EXPECT_FALSE(CameraCheckModel::isDark(0.22));
    EXPECT_FALSE(CameraCheckModel::isDark(std::nullopt));
    EXPECT_FALSE(CameraCheckModel::isDark(0.9));

    start();
    auto raw = open(64, 36, "cam");
    EXPECT_EQ(check.darkWarning(), QString()); // not measured yet
    // Luma 40 is about 0.16 of 255, below the limit, and the 200 used further down is about 0.78.
    // Chroma 128 keeps the picture grey.
    raw->deliver(patternFrame(64, 36, 0, [](int plane, int, int) { return plane == 0 ? uint8_t(40) : uint8_t(128); }));
    // Brightness is sampled on a timer, so the test lets one interval pass after the frame before
    // it reads the warning.
    clock.advance(PictureController::kBrightnessIntervalMs);
    EXPECT_TRUE(check.darkWarning().startsWith("Your picture is dark"));
    raw->deliver(patternFrame(64, 36, 0, [](int plane, int, int) { return plane == 0 ? uint8_t(200) : uint8_t(128); }));
    clock.advance(PictureController::kBrightnessIntervalMs);
    EXPECT_EQ(check.darkWarning(), QString());
}

TEST_F(ViewModelTest, EachCameraCheckValueIsAnnouncedOnlyWhenItChanged)
{
    start();
    state->devices.mics = {{"mic-1", "Headset"}};
    auto raw = open(64, 36, "cam");
    // Set before the spies are attached, so the signals this causes are not counted.
    session->controller().setCorners(kDefaultQuad);
    // A spy on every property's change signal, by property name.
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject& meta = CameraCheckModel::staticMetaObject;
    // Starting at propertyOffset() leaves out properties inherited from the base classes.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        if (const QMetaProperty p = meta.property(i); p.hasNotifySignal())
            spies[p.name()] = std::make_unique<QSignalSpy>(&check, p.notifySignal());
    // Returns the properties announced since the previous call, then clears every spy so that each
    // step is judged alone. The map is sorted by name, which makes the lists below alphabetical.
    const auto announced = [&] {
        QStringList names;
        for (auto& [name, spy] : spies)
            if (!spy->isEmpty())
                names.append(name);
        for (auto& [name, spy] : spies)
            spy->clear();
        return names;
    };
    // Guards the checks for an empty list, which would pass without testing anything if no spies
    // had been made.
    ASSERT_GE(spies.size(), 20u);

    // The inner lambda takes y by value because it is used after the outer call has returned.
    const auto luma = [](uint8_t y) { return [y](int plane, int, int) { return plane == 0 ? y : uint8_t(128); }; };
    raw->deliver(patternFrame(64, 36, 0, luma(40)));
    clock.advance(PictureController::kBrightnessIntervalMs);
    EXPECT_EQ(announced(), QStringList{"darkWarning"});
    // Another dark sample: the brightness changed, nothing the view shows did.
    raw->deliver(patternFrame(64, 36, 0, luma(44)));
    clock.advance(PictureController::kBrightnessIntervalMs);
    EXPECT_EQ(announced(), QStringList());

    // Devices: only the selectors that list them.
    state->devices.mics.append(DeviceInfo{"mic-2", "Desk"});
    state->devicesChanged();
    EXPECT_EQ(announced(), QStringList{"micOptions"});
    session->controller().setPrefs({{"micOn", false}});
    EXPECT_EQ(announced(), (QStringList{"micOn", "micTooltip"}));
    // A tuning belongs to the picture section, so the camera check has nothing to announce.
    session->controller().picture().setTuning({{"contrast", 20}});
    EXPECT_EQ(announced(), QStringList());
}

TEST_F(ViewModelTest, PictureSectionFollowsTheCameraAndItsModes)
{
    start();
    open(640, 360, "cam-plain");
    EXPECT_TRUE(section.shown());
    EXPECT_FALSE(section.hasControls()); // the hint instead

    check.chooseCamera(0);
    // This time the open brings controls along, so the section replaces the hint with sliders.
    auto camera = webcam();
    open(640, 360, "cam", camera);
    ASSERT_TRUE(section.hasControls());
    EXPECT_TRUE(section.showManualExposure());
    EXPECT_TRUE(section.showManualWhiteBalance());
    EXPECT_TRUE(section.showHold());
    EXPECT_TRUE(section.hold());
    EXPECT_FALSE(section.manualExposure());
    // Max equal to min: no sharpness. Automatic exposure: "Exposure", not "Exposure time".
    EXPECT_EQ(sliderNames(), QStringList({"brightness", "contrast", "saturation", "exposureCompensation"}));
    const auto& sliders = section.sliders()->sliders();
    EXPECT_EQ(sliders[0].value, 7);  // the camera's present value
    EXPECT_EQ(sliders[1].value, 50); // the middle of the range
    // The camera gives a step of 0 for saturation, which a slider could not use, so the row offers
    // 0.01 instead. With no present value the slider starts halfway between 0 and 1, shown as
    // 0.50.
    const QModelIndex saturation = section.sliders()->index(2);
    EXPECT_EQ(section.sliders()->data(saturation, PictureSliderList::StepRole).toDouble(), 0.01);
    EXPECT_EQ(section.sliders()->data(saturation, PictureSliderList::ValueTextRole).toString(), "0.50");
    EXPECT_EQ(section.sliders()->data(section.sliders()->index(0), PictureSliderList::LabelRole).toString(),
              "Brightness");

    // Going manual also stores the exposure time the camera reports at that moment, 156, so the
    // picture carries on from where the automatic left it. The compensation slider gives way to
    // the exposure time.
    section.setManualExposure(true);
    EXPECT_TRUE(section.manualExposure());
    EXPECT_EQ(session->controller().picture().tuning(), QJsonObject({{"exposureMode", "manual"}, {"exposureTime", 156}}));
    EXPECT_EQ(sliderNames(), QStringList({"brightness", "contrast", "saturation", "exposureTime"}));
    section.setManualWhiteBalance(true);
    EXPECT_EQ(sliderNames(), QStringList({"brightness", "contrast", "saturation", "exposureTime", "colorTemperature"}));
    EXPECT_EQ(session->controller().picture().tuning().value("colorTemperature"), 4600);
    // The two modes are independent: exposure returns to automatic and gets its compensation
    // slider back, while the colour temperature slider stays.
    section.setManualExposure(false);
    EXPECT_EQ(session->controller().picture().tuning().value("exposureMode"), "continuous");
    EXPECT_EQ(sliderNames(), QStringList({"brightness", "contrast", "saturation", "exposureCompensation", "colorTemperature"}));
}

TEST_F(ViewModelTest, MovingASliderUpdatesItsRowOnlyAndResetNeedsMoreThanTheHold)
{
    start();
    auto camera = webcam();
    open(640, 360, "cam", camera);
    // Attached after the open, so building the list is not counted. A reset makes a view rebuild
    // its rows, which would disturb a slider being dragged, so a move has to arrive as dataChanged
    // for one row.
    QSignalSpy resets(section.sliders(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(section.sliders(), &QAbstractItemModel::dataChanged);
    section.setSlider("contrast", 73);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    // The first argument of the first signal is the top left index of the change, and row 1 is
    // contrast.
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(section.sliders()->data(section.sliders()->index(1), PictureSliderList::ValueTextRole).toString(), "73");
    EXPECT_EQ(camera->now.values.at("contrast"), 73);

    // Drops the contrast set above, so nothing is left to reset.
    section.reset();
    EXPECT_FALSE(section.resetEnabled());
    section.setHold(false);
    EXPECT_FALSE(section.hold());
    EXPECT_FALSE(section.resetEnabled()); // lockExposure alone
    // Any real picture value makes a reset worthwhile again, unlike the hold setting before it.
    section.setSlider("brightness", 1);
    EXPECT_TRUE(section.resetEnabled());
}

TEST(KeystoneEditorModel, DefaultCornersDraggingAndValidity)
{
    KeystoneEditorModel editor;
    // An invalid QVariant stands for no stored corners: the editor starts from the default quad
    // and has no straightening to stop.
    editor.setInitialCorners(QVariant());
    EXPECT_EQ(editor.quad(), kDefaultQuad);
    EXPECT_FALSE(editor.canStop());
    EXPECT_TRUE(editor.valid());
    EXPECT_EQ(editor.handleNames()[0], "top-left corner of the play area");
    EXPECT_EQ(editor.handleValues()[2], "88%, 88%");

    // A 16:9 picture in a 400 x 400 editor: the frame is 400 x 225 at y = 87.5.
    editor.setEditorSize(QSizeF(400, 400));
    editor.setPictureSize(QSize(1920, 1080));
    // Fitted to the width, the height is 400 * 1080 / 1920 = 225, and the remaining 175 is split
    // evenly above and below.
    EXPECT_EQ(editor.pictureFrame(), QRectF(0, 87.5, 400, 225));
    // Positions are in editor coordinates and are converted relative to the picture frame: 40 /
    // 400 = 0.1 and 45 / 225 = 0.2.
    editor.dragTo(0, QPointF(40, 87.5 + 45));
    EXPECT_EQ(editor.quad()[0], QPointF(0.1, 0.2));
    // Past the edges the corner is pinned at 0 or 1.
    editor.dragTo(0, QPointF(-50, 10));
    EXPECT_EQ(editor.quad()[0], QPointF(0, 0));
    editor.dragTo(2, QPointF(900, 900));
    EXPECT_EQ(editor.quad()[2], QPointF(1, 1));
    EXPECT_TRUE(editor.valid());
    EXPECT_EQ(editor.invalidText(), QString());

    // Crossing two handles breaks the order round the area.
    editor.dragTo(1, QPointF(0, 87.5 + 225));
    editor.dragTo(3, QPointF(400, 87.5));
    EXPECT_FALSE(editor.valid());
    EXPECT_EQ(editor.invalidText(), " The corners must go round the area in order and enclose a fair bit of it.");

    KeystoneEditorModel reopened;
    // Corners that were already set make stopping available and are taken over unchanged.
    reopened.setInitialCorners(QVariantList{QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)});
    EXPECT_TRUE(reopened.canStop());
    EXPECT_EQ(reopened.quad()[1], QPointF(0.9, 0.1));
}

TEST(FrameCoalescer, ManyPicturesRedrawTogetherAtMostOncePerInterval)
{
    ManualClock clock;
    FrameCoalescer coalescer(clock);
    auto trackA = std::make_shared<VideoTrack>();
    auto trackB = std::make_shared<VideoTrack>();
    TrackRef refA(trackA, coalescer);
    TrackRef refB(trackB, coalescer);
    // The presenters are given plain pointers to the track references and sinks, so these are
    // declared first and outlive them.
    QVideoSink sinkA;
    QVideoSink sinkB;
    TrackPresenter a;
    TrackPresenter b;
    a.setTrack(&refA);
    a.setVideoSink(&sinkA);
    a.setContainerSize(QSizeF(400, 400));
    b.setTrack(&refB);
    b.setVideoSink(&sinkB);
    QSignalSpy shownA(&sinkA, &QVideoSink::videoFrameChanged);
    QSignalSpy shownB(&sinkB, &QVideoSink::videoFrameChanged);
    const VideoFrame frame = patternFrame(64, 36, 0, smooth);

    // The first frame after a quiet spell goes out at once.
    trackA->deliver(frame);
    // Events are processed before the clock is advanced, so that both queued work and due timers
    // have run by the time the counts are read.
    QCoreApplication::processEvents();
    clock.advance(0);
    EXPECT_EQ(shownA.count(), 1);
    EXPECT_EQ(a.pictureSize(), QSize(64, 36));
    EXPECT_EQ(a.pictureFrame(), QRectF(0, 87.5, 400, 225));

    // Both streams deliver five frames each within one interval: one batch shows the newest of each.
    for (int i = 0; i < 5; ++i) {
        trackA->deliver(frame);
        trackB->deliver(frame);
        QCoreApplication::processEvents();
        // Five rounds of 5 ms make 25 ms, still inside the interval, so the batch count stays at
        // the one from the first frame.
        clock.advance(5);
    }
    EXPECT_EQ(coalescer.batches(), 1);
    clock.advance(FrameCoalescer::kIntervalMs);
    EXPECT_EQ(coalescer.batches(), 2);
    // Five deliveries add only one redraw: A goes from 1 to 2, and B gets its first.
    EXPECT_EQ(shownA.count(), 2);
    EXPECT_EQ(shownB.count(), 1);

    // A presenter whose track changes lets go of the old one.
    b.setTrack(nullptr);
    // The reference to the track still exists here, so letting go must detach from the track
    // itself and not wait for the reference to be destroyed.
    EXPECT_EQ(trackB->sinkCount(), 0);
    trackB->deliver(frame);
    QCoreApplication::processEvents();
    clock.advance(100);
    EXPECT_EQ(shownB.count(), 2); // only the blanking of the view
}
