/*
 * Offers a V4L2 camera's controls under W3C names. forDevice() opens the node; after that
 * capabilities(), settings() and apply() ask the device on each call and cache nothing here.
 * Numeric controls go through the kRanges table, while the exposure and white balance modes are
 * translated case by case between V4L2 values and the two picture modes, manual and continuous.
 */
#include "video/v4l2cameracontrols.h"

#include "video/picturecontrols.h"

#include <linux/videodev2.h>

#include <cmath>

namespace hl::video {

namespace {

// One row ties a name to a control id; capabilities(), settings() and apply() all read the table,
// so a new row reaches all three.
struct Mapping {
    const char* name;
    uint32_t id;
};

// W3C control names and the V4L2 controls behind them.
constexpr Mapping kRanges[] = {
    {"brightness", V4L2_CID_BRIGHTNESS},
    {"contrast", V4L2_CID_CONTRAST},
    {"saturation", V4L2_CID_SATURATION},
    {"sharpness", V4L2_CID_SHARPNESS},
    {"exposureCompensation", V4L2_CID_AUTO_EXPOSURE_BIAS},
    {"exposureTime", V4L2_CID_EXPOSURE_ABSOLUTE},
    {"colorTemperature", V4L2_CID_WHITE_BALANCE_TEMPERATURE},
};

std::optional<uint32_t> rangeId(const QString& name)
{
    for (const Mapping& m : kRanges)
        if (name == QLatin1String(m.name))
            return m.id;
    return std::nullopt;
}

} // namespace

V4l2CameraControls::V4l2CameraControls(std::unique_ptr<V4l2Device> device) : m_device(std::move(device)) { }

std::shared_ptr<CameraControls> V4l2CameraControls::forDevice(const QString& deviceId)
{
    // An id of another form is turned away before any file is opened.
    if (!deviceId.startsWith(QLatin1String("/dev/video")))
        return nullptr;
    auto device = V4l2DeviceFile::open(deviceId);
    if (!device)
        return nullptr;
    return std::make_shared<V4l2CameraControls>(std::move(device));
}

bool V4l2CameraControls::usable(uint32_t id)
{
    const auto control = m_device->query(id);
    return control && !control->disabled;
}

std::optional<CameraControls::Capabilities> V4l2CameraControls::capabilities()
{
    Capabilities caps;
    for (const Mapping& m : kRanges) {
        const auto control = m_device->query(m.id);
        // Only an integer control can be offered as a range of min, max and step; a missing or
        // disabled one is left out of the map.
        if (!control || control->disabled || control->type != V4l2Device::Type::Integer)
            continue;
        caps.ranges[QLatin1String(m.name)] = {double(control->min), double(control->max), double(control->step)};
    }
    if (const auto exposure = m_device->query(V4L2_CID_EXPOSURE_AUTO);
        exposure && !exposure->disabled && exposure->type == V4l2Device::Type::Menu) {
        if (m_device->hasMenuItem(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL))
            caps.exposureModes.append(picture::kManual);
        // One of the two items is enough, as apply() prefers aperture priority and falls back to
        // full auto. Shutter priority alone does not count as continuous.
        if (m_device->hasMenuItem(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY)
            || m_device->hasMenuItem(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO))
            caps.exposureModes.append(picture::kContinuous);
    }
    if (usable(V4L2_CID_AUTO_WHITE_BALANCE))
        caps.whiteBalanceModes = {picture::kManual, picture::kContinuous};
    return caps;
}

CameraControls::Settings V4l2CameraControls::settings()
{
    Settings settings;
    // A control that gives no value is left out, so the map may hold fewer names than kRanges.
    for (const Mapping& m : kRanges)
        if (const auto value = m_device->get(m.id))
            settings.values[QLatin1String(m.name)] = double(*value);
    if (const auto mode = m_device->get(V4L2_CID_EXPOSURE_AUTO)) {
        // In shutter priority neither branch matches and exposureMode keeps its initial value.
        if (*mode == V4L2_EXPOSURE_MANUAL)
            settings.exposureMode = picture::kManual;
        else if (*mode == V4L2_EXPOSURE_AUTO || *mode == V4L2_EXPOSURE_APERTURE_PRIORITY)
            settings.exposureMode = picture::kContinuous;
    }
    if (const auto automatic = m_device->get(V4L2_CID_AUTO_WHITE_BALANCE))
        settings.whiteBalanceMode = *automatic ? picture::kContinuous : picture::kManual;
    return settings;
}

// Returns false without setting anything for an unknown name, an unknown mode or a value that is
// not a finite number; otherwise the result is the device's own answer.
bool V4l2CameraControls::apply(const QString& name, const QJsonValue& value)
{
    if (name == picture::kExposureMode) {
        if (value.toString() == picture::kManual)
            return m_device->set(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
        if (value.toString() != picture::kContinuous)
            return false;
        // Webcams (UVC) offer aperture priority as their automatic mode; others full auto.
        if (m_device->hasMenuItem(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY))
            return m_device->set(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY);
        return m_device->set(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO);
    }
    if (name == picture::kWhiteBalanceMode) {
        if (value.toString() != picture::kManual && value.toString() != picture::kContinuous)
            return false;
        return m_device->set(V4L2_CID_AUTO_WHITE_BALANCE, value.toString() == picture::kContinuous ? 1 : 0);
    }
    const auto id = rangeId(name);
    // Text such as "50" is refused, because isDouble() accepts only JSON numbers.
    if (!id || !value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    // V4L2 takes whole numbers here, so 127.5 becomes 128 and -0.4 becomes 0.
    return m_device->set(*id, int32_t(std::lround(value.toDouble())));
}

} // namespace hl::video
