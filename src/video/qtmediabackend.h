#pragma once

#include "video/camerasource.h"
#include "video/mediabackend.h"

#include <memory>

class QMediaDevices;

namespace hl::video {

class MediaThread;

// The platform through Qt Multimedia: QMediaDevices for the lists and their changes, cameras and
// video files through Qt, the test pattern drawn here, all carried to the one media thread this
// backend owns. Cameras get their picture controls from the factory, V4L2 unless told otherwise.
class QtMediaBackend final : public MediaBackend {
public:
    explicit QtMediaBackend(CameraSource::ControlsFactory controls = {});
    ~QtMediaBackend() override;

    [[nodiscard]] DeviceLists devices() const override;
    void setDevicesChangedHandler(std::function<void()> fn) override;
    void openCamera(const CameraRequest& request, VideoDone done) override;
    void openTestPattern(QSize size, VideoDone done) override;
    void openVideo(const QUrl& url, VideoDone done) override;
    void openMicrophone(const std::optional<QString>& deviceId, AudioDone done) override;

    [[nodiscard]] MediaThread& mediaThread() { return *m_thread; }

private:
    std::unique_ptr<MediaThread> m_thread;
    std::unique_ptr<QMediaDevices> m_devices;
    CameraSource::ControlsFactory m_controls;
};

} // namespace hl::video
