// The camera check in the real window, offscreen, over Qt Multimedia on a machine without a
// camera: the selectors, the badge, the buttons and the keystone editor.
#include "app/viewharness.h"

#include "app/approotmodel.h"
#include "core/json.h"
#include "core/settingkeys.h"
#include "video/cameracheckmodel.h"
#include "video/mediasession.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStyleHints>

#include <gtest/gtest.h>

using hl::test::ViewHarness;

namespace {

QJsonObject prefs(ViewHarness& h)
{
    const auto text = h.local.read(hl::settings::kMediaPrefs);
    return text ? hl::parseJsonText(*text)->toObject() : QJsonObject();
}

hl::video::CameraCheckModel* checkModel(ViewHarness& h)
{
    return h.window->rootItem()->findChild<hl::video::CameraCheckModel*>("cameraCheckModel");
}

// Chooses an entry of a selector the way a pick from its list does.
void choose(ViewHarness& h, const QString& selector, int index)
{
    QQuickItem* box = qvariant_cast<QQuickItem*>(h.prop(selector, "box"));
    ASSERT_NE(box, nullptr);
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
    QCoreApplication::processEvents();
}

QString text(ViewHarness& h, const QString& name)
{
    return h.prop(name, "text").toString();
}

void startWithTestPattern(ViewHarness& h)
{
    h.window->window()->resize(1280, 1500); // room for the editor below the fold
    QCoreApplication::processEvents();
    choose(h, "cameraSelector", 1);
    ASSERT_TRUE(h.window->model()->media()->video());
}

// The editor opens once the upright picture exists, which the media thread delivers a moment after
// the source starts.
// A drag with the primary button. It then waits out the double-click time: QTest leaves a drag's
// press and release on the clock it times double clicks by, so a press soon after would count as a
// double click, which drags and clicks nothing.
void drag(QQuickWindow* window, QPoint from, QPoint to)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window, (from + to) / 2);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    QCoreApplication::processEvents();
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
}

// Opens the corner editor and waits until its layout has settled: the picture it lays out around
// may still be arriving, and a drag computed on the earlier layout lands elsewhere.
void openEditor(ViewHarness& h)
{
    QTRY_VERIFY_WITH_TIMEOUT((h.click("straightenButton"), h.shown("keystoneEditor")), 5000);
    QQuickItem* layer = h.require("keystoneLayer");
    ASSERT_NE(layer, nullptr);
    QRectF last;
    int steady = 0;
    const bool settled = QTest::qWaitFor([&] {
        const QRectF now = layer->mapRectToScene(QRectF(0, 0, layer->width(), layer->height()));
        steady = now == last ? steady + 1 : 0;
        last = now;
        return steady >= 5;
    }, 5000);
    ASSERT_TRUE(settled) << "the editor's layout kept changing";
}

} // namespace

TEST(CameraCheckView, WithoutACameraTheErrorShowsAndTheOtherSourcesAreOffered)
{
    ViewHarness h;
    EXPECT_TRUE(h.shown("cameraCheck"));
    QQuickItem* box = qvariant_cast<QQuickItem*>(h.prop("cameraSelector", "box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->property("count").toInt(), 3);
    EXPECT_EQ(box->property("displayText").toString(), "Default camera");
    EXPECT_EQ(text(h, "previewText"), "That device wasn't found.");
    EXPECT_EQ(h.prop("previewText", "color").value<QColor>(), QColor(0xe5, 0x48, 0x4d));
    EXPECT_FALSE(h.shown("resolutionBadge"));
    EXPECT_TRUE(h.shown("rotateButton"));
    EXPECT_FALSE(h.shown("straightenButton")); // nothing upright to straighten
    EXPECT_FALSE(h.shown("pictureSection"));
    EXPECT_TRUE(text(h, "cameraHint").startsWith("Point the camera straight down"));
    EXPECT_FALSE(h.shown("darkWarning"));
}

TEST(CameraCheckView, TestPatternRotationAndStraighteningShowInTheBadge)
{
    ViewHarness h;
    startWithTestPattern(h);
    EXPECT_EQ(prefs(h).value("cameraId"), "test-pattern");
    EXPECT_FALSE(h.shown("previewText"));
    EXPECT_EQ(text(h, "resolutionBadgeText"), QString("1920\u00d71080"));
    EXPECT_TRUE(h.shown("pictureSection"));

    h.click("rotateButton");
    EXPECT_EQ(prefs(h).value("rotation"), 90);
    EXPECT_EQ(text(h, "resolutionBadgeText"), QString("1080\u00d71920 \u00b7 rotated 90\u00b0"));
    EXPECT_EQ(h.prop("rotateButton", "toolTipText").toString(), "Rotate the camera 90\u00b0 clockwise (now 90\u00b0)");

    ASSERT_TRUE(h.shown("straightenButton"));
    EXPECT_FALSE(h.prop("straightenButton", "active").toBool());
    openEditor(h);
    ASSERT_TRUE(h.shown("keystoneEditor"));
    EXPECT_FALSE(h.shown("preview"));
    EXPECT_FALSE(h.shown("stopStraighteningButton")); // opened without corners
    h.click("useThisViewButton");
    EXPECT_FALSE(h.shown("keystoneEditor"));
    EXPECT_TRUE(h.shown("preview"));
    EXPECT_EQ(text(h, "resolutionBadgeText"),
              QString("1080\u00d71920 \u00b7 rotated 90\u00b0 \u00b7 straightened"));
    EXPECT_TRUE(h.prop("straightenButton", "active").toBool());
    EXPECT_TRUE(h.local.read(hl::settings::kKeystone)->contains("test-pattern"));
}

TEST(CameraCheckView, KeystoneHandlesPinAtTheEdgesAndCrossedHandlesBlockSaving)
{
    ViewHarness h;
    startWithTestPattern(h);
    openEditor(h);
    ASSERT_TRUE(h.shown("keystoneEditor"));
    QQuickItem* layer = h.require("keystoneLayer");
    QObject* model = h.window->rootItem()->findChild<QObject*>("keystoneModel");
    ASSERT_TRUE(layer && model);
    // Frames have not been shown (the manual clock holds the batcher), so the frame is the whole
    // preview; the layer follows the model's picture frame either way.
    QQuickWindow* window = h.window->window();
    auto dragHandle = [&](const QString& handle, QPointF toInLayer) {
        drag(window, h.require(handle)->mapToScene(QPointF(10, 10)).toPoint(), layer->mapToScene(toInLayer).toPoint());
    };
    dragHandle("keystoneHandle0", QPointF(-80, -80));
    QVariantList corners = model->property("corners").toList();
    EXPECT_EQ(corners[0].toPointF(), QPointF(0, 0));
    EXPECT_TRUE(h.prop("useThisViewButton", "enabled").toBool());
    EXPECT_EQ(model->property("handleValues").toStringList().value(0), "0%, 0%");
    EXPECT_TRUE(h.require("keystoneHandle0")->activeFocusOnTab());

    // Crossing the right-hand handles over.
    dragHandle("keystoneHandle1", QPointF(layer->width() * 0.9, layer->height() * 0.9));
    dragHandle("keystoneHandle2", QPointF(layer->width() * 0.9, layer->height() * 0.1));
    EXPECT_FALSE(model->property("valid").toBool()) << [&] {
        QString t = QString("layer %1x%2 corners").arg(layer->width()).arg(layer->height());
        for (const QVariant& c : model->property("corners").toList())
            t += QString(" %1,%2").arg(c.toPointF().x()).arg(c.toPointF().y());
        return t.toStdString();
    }();
    EXPECT_FALSE(h.prop("useThisViewButton", "enabled").toBool());
    EXPECT_TRUE(text(h, "keystoneHint").contains("The corners must go round the area in order"));

    // Escape cancels and keeps what was stored (nothing).
    h.key(Qt::Key_Escape);
    EXPECT_FALSE(h.shown("keystoneEditor"));
    EXPECT_FALSE(h.local.read(hl::settings::kKeystone));
}

TEST(CameraCheckView, TheCornerEditorKeepsTheDraggedCornersWhileTheControllerReports)
{
    ViewHarness h;
    startWithTestPattern(h);
    openEditor(h);
    QQuickItem* layer = h.require("keystoneLayer");
    QObject* model = h.window->rootItem()->findChild<QObject*>("keystoneModel");
    ASSERT_TRUE(layer && model);
    QQuickWindow* window = h.window->window();
    QQuickItem* handle = h.require("keystoneHandle0");
    const QPoint from = handle->mapToScene(QPointF(10, 10)).toPoint();
    const QPoint to = layer->mapToScene(QPointF(layer->width() * 0.3, layer->height() * 0.25)).toPoint();
    drag(window, from, to);
    const QVariantList dragged = model->property("corners").toList();
    ASSERT_NE(dragged.value(0).toPointF(), QPointF(0.12, 0.12));
    const QPointF handleAt(handle->x(), handle->y());

    // What the controller reports while the player works: brightness samples every 4 s, a stored
    // picture tuning, new device lists.
    hl::video::MediaController& media = h.window->model()->media()->controller();
    for (int sample = 0; sample < 3; ++sample) {
        h.clock.advance(hl::video::PictureController::kBrightnessIntervalMs);
        media.picture().brightnessChanged.emit();
        QCoreApplication::processEvents();
    }
    media.picture().setTuning({{"brightness", 10}});
    media.devicesChanged.emit();
    media.resolutionChanged.emit();
    QCoreApplication::processEvents();

    EXPECT_TRUE(h.shown("keystoneEditor"));
    EXPECT_EQ(model->property("corners").toList(), dragged);
    EXPECT_EQ(QPointF(handle->x(), handle->y()), handleAt);
    h.click("useThisViewButton");
    HL_ASSERT_SOON(media.corners().has_value());
    EXPECT_NEAR(media.corners()->at(0).x(), dragged[0].toPointF().x(), 1e-4);
    EXPECT_NEAR(media.corners()->at(0).y(), dragged[0].toPointF().y(), 1e-4);
}

TEST(CameraCheckView, StopStraighteningIsOfferedWhenCornersAreSet)
{
    ViewHarness h;
    startWithTestPattern(h);
    openEditor(h);
    h.click("useThisViewButton");
    openEditor(h);
    ASSERT_TRUE(h.shown("stopStraighteningButton"));
    h.click("stopStraighteningButton");
    EXPECT_FALSE(h.shown("keystoneEditor"));
    EXPECT_EQ(text(h, "resolutionBadgeText"), QString("1920\u00d71080"));
    openEditor(h);
    h.click("cancelKeystoneButton");
    EXPECT_FALSE(h.shown("keystoneEditor"));
}

TEST(CameraCheckView, CameraAndMicrophoneButtons)
{
    ViewHarness h;
    startWithTestPattern(h);
    EXPECT_EQ(h.prop("cameraButton", "iconName").toString(), "video");
    h.click("cameraButton");
    EXPECT_FALSE(prefs(h).value("camOn").toBool());
    EXPECT_EQ(h.prop("cameraButton", "iconName").toString(), "video-off");
    EXPECT_EQ(text(h, "previewText"), "Camera is off");
    EXPECT_TRUE(h.prop("cameraButton", "danger").toBool());
    EXPECT_EQ(h.prop("cameraButton", "toolTipText").toString(), "Turn camera on");
    EXPECT_FALSE(h.shown("resolutionBadge"));
    EXPECT_FALSE(h.shown("pictureSection"));

    EXPECT_FALSE(h.prop("micButton", "danger").toBool());
    EXPECT_EQ(h.prop("micButton", "iconName").toString(), "mic");
    h.click("micButton");
    EXPECT_FALSE(prefs(h).value("micOn").toBool());
    EXPECT_EQ(h.prop("micButton", "iconName").toString(), "mic-off");
    EXPECT_TRUE(h.prop("micButton", "danger").toBool());
    EXPECT_EQ(h.prop("micButton", "toolTipText").toString(), "Unmute");
}

TEST(CameraCheckView, QualityAndVideoFilePicker)
{
    ViewHarness h;
    startWithTestPattern(h);
    choose(h, "qualitySelector", 0);
    EXPECT_EQ(prefs(h).value("quality"), "720p");
    EXPECT_EQ(text(h, "resolutionBadgeText"), QString("1280\u00d7720"));

    const QJsonObject before = prefs(h);
    QSignalSpy pickerRequests(checkModel(h), &hl::video::CameraCheckModel::videoFilePickerRequested);
    choose(h, "cameraSelector", 2); // "Video file…": only the picker opens
    EXPECT_EQ(pickerRequests.count(), 1);
    EXPECT_EQ(prefs(h), before);
    QQuickItem* box = qvariant_cast<QQuickItem*>(h.prop("cameraSelector", "box"));
    EXPECT_EQ(box->property("currentIndex").toInt(), 1);
    QObject* picker = h.window->rootItem()->findChild<QObject*>("videoFilePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->property("nameFilters").toStringList().value(0).startsWith("Video files ("));
}

TEST(CameraCheckView, TheMediaControllerOutlivesTheLobby)
{
    ViewHarness h;
    auto* media = h.window->model()->media();
    startWithTestPattern(h);
    const auto video = media->controller().video();
    h.type("nameField", "Alex");
    h.click("createButton");
    ASSERT_TRUE(h.window->model()->inGame());
    EXPECT_EQ(h.window->model()->media(), media);
    EXPECT_EQ(media->controller().video(), video);
    EXPECT_TRUE(video->isLive());
    h.click("leaveButton");
    EXPECT_TRUE(h.shown("cameraCheck"));
    EXPECT_EQ(media->controller().video(), video);
}
