/*
 * Opens a camera and ties it to a new track. The device is looked up, the best matching format is
 * chosen, and the Qt capture objects are built around it; frames then go from the sink through a
 * FrameIntake into the track. A PendingOpen holds the caller's callback until a camera signal
 * settles the outcome. The track's producer holds the release of the Qt objects, so ending the
 * track is what closes the camera.
 */
#include "video/camerasource.h"

#include "video/finddevice.h"
#include "video/frameintake.h"
#include "video/mediathread.h"
#include "video/pendingopen.h"
#include "video/videolog.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

namespace hl::video {

namespace {

// Dividing by the larger magnitude puts pixels and frame rates on one scale, so they can be
// summed: 1280 against 1920 gives 640 / 1920, about 0.33. Two zeros return 0 rather than dividing
// by zero.
double relativeDistance(double actual, double ideal)
{
    const double larger = std::max(std::abs(actual), std::abs(ideal));
    return larger == 0 ? 0 : std::abs(actual - ideal) / larger;
}

// The camera and what reads it, on the GUI thread, for as long as the track lives.
class CameraObjects : public QObject {
public:
    explicit CameraObjects(const QCameraDevice& device) : camera(device)
    {
        // The session takes ownership of neither the camera nor the sink, so all three live and
        // die together as members here.
        session.setCamera(&camera);
        session.setVideoSink(&sink);
    }

    QCamera camera;
    QMediaCaptureSession session;
    QVideoSink sink;
    PendingOpen open;
};

} // namespace

int CameraSource::chooseFormat(const QList<Format>& formats, QSize idealSize, double idealFrameRate)
{
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < formats.size(); ++i) {
        const Format& f = formats[i];
        // The rate within the format's range that comes nearest the ideal: for 15 to 30, an ideal
        // of 24 stays 24 and costs nothing, while 60 becomes 30 and costs 0.5. The inner max keeps
        // the upper bound from falling below the lower one, which std::clamp requires.
        const double rate = std::clamp(idealFrameRate, f.minFrameRate, std::max(f.minFrameRate, f.maxFrameRate));
        // For an ideal of 1920x1080 at 30, a 1280x720 format reaching 30 scores 0.33 + 0.33 + 0,
        // and 3840x2160 scores 0.5 + 0.5 + 0, so the smaller one wins.
        const double distance = relativeDistance(f.resolution.width(), idealSize.width())
            + relativeDistance(f.resolution.height(), idealSize.height()) + relativeDistance(rate, idealFrameRate);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The tests run in order and the first match decides, so a text with both "busy" and "permission"
// counts as InUse. The text is passed on in each case.
MediaError CameraSource::classify(const QString& errorString)
{
    if (errorString.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        return {MediaError::Kind::InUse, errorString};
    if (errorString.contains(QLatin1String("permission"), Qt::CaseInsensitive))
        return {MediaError::Kind::PermissionDenied, errorString};
    if (errorString.contains(QLatin1String("no such"), Qt::CaseInsensitive)
        || errorString.contains(QLatin1String("not found"), Qt::CaseInsensitive))
        return {MediaError::Kind::NotFound, errorString};
    return MediaError::other(errorString);
}

void CameraSource::open(const MediaThread& thread, const MediaBackend::CameraRequest& request,
                        const ControlsFactory& controls, MediaBackend::VideoDone done)
{
    const std::optional<QCameraDevice> device =
        findDevice(QMediaDevices::videoInputs(), QMediaDevices::defaultVideoInput(), request.deviceId);
    // Here the callback runs before open() returns, and no track or Qt object has been created
    // yet.
    if (!device) {
        done({nullptr, MediaError{MediaError::Kind::NotFound, QString()}});
        return;
    }
    // Both lists keep the same order, so the index chosen from the plain formats also picks the Qt
    // format.
    const QList<QCameraFormat> qtFormats = device->videoFormats();
    QList<Format> formats;
    for (const QCameraFormat& f : qtFormats)
        formats.append({f.resolution(), f.minFrameRate(), f.maxFrameRate()});

    auto track = std::make_shared<media::VideoTrack>();
    auto* objects = new CameraObjects(*device);
    const int chosen = chooseFormat(formats, request.idealSize, request.idealFrameRate);
    QSize size;
    // A camera that lists no formats gives -1 and is left on Qt's own choice.
    if (chosen >= 0) {
        objects->camera.setCameraFormat(qtFormats[chosen]);
        size = qtFormats[chosen].resolution();
    }
    // findDevice() compares ids in this same UTF-8 form, so the id in the track's settings can be
    // used to request the device again.
    const QString deviceId = QString::fromUtf8(device->id());
    track->setSettings({size.width(), size.height(), deviceId});
    track->setContentHint(QStringLiteral("detail"));

    // The intake keeps only a weak reference to the track; a strong one would form a cycle, as the
    // track owns the producer and the producer holds the intake.
    auto intake = std::make_shared<FrameIntake>(thread, track);
    FrameIntake::connect(intake, &objects->sink);
    // Deleting the objects closes the camera, on the GUI thread.
    track->setProducer(std::make_unique<FrameIntake::Producer>(intake, [objects] { objects->deleteLater(); }));
    objects->open = PendingOpen(std::move(done), track, controls ? controls(deviceId) : nullptr);

    // The outcome: the camera started, or failed before it did. Later failures end the picture.
    QObject::connect(&objects->camera, &QCamera::activeChanged, objects, [objects](bool active) {
        if (active)
            objects->open.succeed();
    });
    QObject::connect(&objects->camera, &QCamera::errorOccurred, objects,
                     [objects](QCamera::Error, const QString& errorString) {
                         qCWarning(lcVideo) << "camera failed:" << errorString;
                         objects->open.fail(classify(errorString));
                     });
    // Started last, so that the callback and both signal handlers are in place before the camera
    // can report anything.
    objects->camera.start();
}

} // namespace hl::video
