#pragma once

#include "media/audiotrack.h"
#include "video/cameracontrols.h"
#include "video/mediaerror.h"
#include "media/videotrack.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace hl::video {

struct DeviceInfo {
    QString id;
    QString label; // may be empty

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

// The platform's cameras and microphones with a non-empty id, in the platform's order.
struct DeviceLists {
    QList<DeviceInfo> cameras;
    QList<DeviceInfo> mics;

    friend bool operator==(const DeviceLists&, const DeviceLists&) = default;
};

// The outcome of an open: a live track, or why there is none.
struct VideoOpenResult {
    VideoOpenResult() = default;
    VideoOpenResult(std::shared_ptr<media::VideoTrack> track, std::optional<MediaError> error,
                    std::shared_ptr<CameraControls> controls = {})
        : track(std::move(track)), error(std::move(error)), controls(std::move(controls))
    {
    }

    std::shared_ptr<media::VideoTrack> track;
    std::optional<MediaError> error;
    // A camera's picture controls; none for other sources.
    std::shared_ptr<CameraControls> controls;
};
struct AudioOpenResult {
    std::shared_ptr<media::AudioTrack> track;
    std::optional<MediaError> error;
};

// What the media controller needs of the platform: devices and the opening of sources. The real
// one is Qt Multimedia's; tests give their own. Every call and callback runs on the GUI thread.
// Each open calls its `done` exactly once, at once or later; a track handed over after its
// requester lost interest is stopped by the requester.
class MediaBackend {
public:
    using VideoDone = std::function<void(VideoOpenResult)>;
    using AudioDone = std::function<void(AudioOpenResult)>;

    struct CameraRequest {
        std::optional<QString> deviceId; // exactly this device; the default one when null
        QSize idealSize;
        int idealFrameRate = 30;
    };

    virtual ~MediaBackend() = default;

    [[nodiscard]] virtual DeviceLists devices() const = 0;
    // Called whenever the platform reports a change of its devices.
    virtual void setDevicesChangedHandler(std::function<void()> fn) = 0;

    // A camera; its track reports the device id, and the result carries the camera's picture controls.
    virtual void openCamera(const CameraRequest& request, VideoDone done) = 0;
    // The drawn test pattern at that size.
    virtual void openTestPattern(QSize size, VideoDone done) = 0;
    // A muted video played in a loop.
    virtual void openVideo(const QUrl& url, VideoDone done) = 0;
    // The microphone with echo cancellation and noise suppression.
    virtual void openMicrophone(const std::optional<QString>& deviceId, AudioDone done) = 0;
};

} // namespace hl::video
