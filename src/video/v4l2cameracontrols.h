#pragma once

#include "video/cameracontrols.h"
#include "video/v4l2device.h"

#include <memory>

namespace hl::video {

// A camera's picture controls through V4L2, which Qt Multimedia does not expose: brightness,
// contrast, saturation, sharpness, exposure bias, absolute exposure time (in 100 µs, as the W3C
// exposureTime) and white-balance temperature as ranges; the auto-exposure menu as the exposure
// modes (manual; continuous as aperture priority or full auto) and auto white balance as the
// white-balance modes.
class V4l2CameraControls final : public CameraControls {
public:
    explicit V4l2CameraControls(std::unique_ptr<V4l2Device> device);

    // For a camera whose device id is a V4L2 node (/dev/video...); null otherwise or when the node
    // does not open.
    [[nodiscard]] static std::shared_ptr<CameraControls> forDevice(const QString& deviceId);

    [[nodiscard]] std::optional<Capabilities> capabilities() override;
    [[nodiscard]] Settings settings() override;
    bool apply(const QString& name, const QJsonValue& value) override;

private:
    [[nodiscard]] bool usable(uint32_t id);
    std::unique_ptr<V4l2Device> m_device;
};

} // namespace hl::video
