/*
 * Connects the media backend interface to Qt Multimedia and hands each opened source the one media
 * thread owned here. Device lists are read afresh on each call, while the QMediaDevices object
 * serves only for change signals. Results of opening come back through the `done` callback, not as
 * a return value.
 */
#include "video/qtmediabackend.h"

#include "video/mediathread.h"
#include "video/microphonesource.h"
#include "video/testpattern.h"
#include "video/v4l2cameracontrols.h"
#include "video/videofilesource.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

namespace hl::video {

QtMediaBackend::QtMediaBackend(CameraSource::ControlsFactory controls)
    : m_thread(std::make_unique<MediaThread>())
    , m_devices(std::make_unique<QMediaDevices>())
    , m_controls(controls ? std::move(controls) : CameraSource::ControlsFactory(&V4l2CameraControls::forDevice))
{
}

// Defined here because the header only forward-declares MediaThread and QMediaDevices, and
// unique_ptr needs the complete types to delete them.
QtMediaBackend::~QtMediaBackend() = default;

DeviceLists QtMediaBackend::devices() const
{
    DeviceLists lists;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs())
        if (!camera.id().isEmpty())
            lists.cameras.append({QString::fromUtf8(camera.id()), camera.description()});
    for (const QAudioDevice& mic : QMediaDevices::audioInputs())
        if (!mic.id().isEmpty())
            lists.mics.append({QString::fromUtf8(mic.id()), mic.description()});
    return lists;
}

void QtMediaBackend::setDevicesChangedHandler(std::function<void()> fn)
{
    // Dropping all connections first keeps a single handler in force; an empty function therefore
    // just removes the old one. The handler is connected to both lists and runs once for each
    // signal.
    QObject::disconnect(m_devices.get(), nullptr, nullptr, nullptr);
    if (!fn)
        return;
    QObject::connect(m_devices.get(), &QMediaDevices::videoInputsChanged, m_devices.get(), fn);
    QObject::connect(m_devices.get(), &QMediaDevices::audioInputsChanged, m_devices.get(), fn);
}

void QtMediaBackend::openCamera(const CameraRequest& request, VideoDone done)
{
    CameraSource::open(*m_thread, request, m_controls, std::move(done));
}

void QtMediaBackend::openTestPattern(QSize size, VideoDone done)
{
    // Here `done` runs before this method returns, so the caller must be ready for the result when
    // it makes the call.
    done({TestPattern::start(*m_thread, size), std::nullopt});
}

void QtMediaBackend::openVideo(const QUrl& url, VideoDone done)
{
    VideoFileSource::open(*m_thread, url, std::move(done));
}

void QtMediaBackend::openMicrophone(const std::optional<QString>& deviceId, AudioDone done)
{
    MicrophoneSource::open(*m_thread, deviceId, std::move(done));
}

} // namespace hl::video
