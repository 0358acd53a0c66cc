/*
 * Filters what a camera reports into Capabilities, then uses that result to decide which settings
 * may be written to the camera. The probe comes first: applyTuning and applyAutomatic skip
 * whatever its result does not list, and rely on its ranges having min below max. heldTuning and
 * releasedTuning never touch the camera; they return a record for the caller to apply. Apart from
 * constant tables no state is kept between calls. The brightness measurement is independent of the
 * camera controls and works on a single frame.
 */
#include "video/picturecontrols.h"

#include <QJsonValue>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace hl::video::picture {

namespace {

// Only the mean of the small picture is used, so a frame of another shape may be squeezed into
// this size without harm.
constexpr int kBrightnessWidth = 32;
constexpr int kBrightnessHeight = 18;

// The controls "Back to automatic" centres, in order (exposure compensation goes to 0).
const QStringList kAutomaticControls = {QStringLiteral("brightness"), QStringLiteral("contrast"),
                                        QStringLiteral("saturation"), QStringLiteral("sharpness"),
                                        kExposureCompensation};

// A field missing from the record is not a string and gives false, so the camera's mode is then
// left as it is.
bool listsMode(const QStringList& modes, const QJsonValue& mode)
{
    return mode.isString() && modes.contains(mode.toString());
}

} // namespace

// The order counts twice: applyTuning writes the controls in it and the picture section lists its
// sliders in it.
const QStringList& controlNames()
{
    static const QStringList names{QStringLiteral("brightness"), QStringLiteral("contrast"),
                                   QStringLiteral("saturation"), QStringLiteral("sharpness"),
                                   kExposureCompensation,        kExposureTime,
                                   kColorTemperature};
    return names;
}

QString controlLabel(const QString& name)
{
    static const std::map<QString, QString> labels{
        {QStringLiteral("brightness"), QStringLiteral("Brightness")},
        {QStringLiteral("contrast"), QStringLiteral("Contrast")},
        {QStringLiteral("saturation"), QStringLiteral("Saturation")},
        {QStringLiteral("sharpness"), QStringLiteral("Sharpness")},
        {kExposureCompensation, QStringLiteral("Exposure")},
        {kExposureTime, QStringLiteral("Exposure time")},
        {kColorTemperature, QStringLiteral("Colour temperature")},
    };
    const auto it = labels.find(name);
    // A name without a label is shown as it stands.
    return it == labels.end() ? name : it->second;
}

std::optional<Capabilities> probe(CameraControls* camera)
{
    if (!camera)
        return std::nullopt;
    const std::optional<CameraControls::Capabilities> offered = camera->capabilities();
    if (!offered)
        return std::nullopt;
    const CameraControls::Settings settings = camera->settings();
    Capabilities caps;
    for (const QString& name : controlNames()) {
        const auto it = offered->ranges.find(name);
        if (it == offered->ranges.end())
            continue;
        const CameraControls::Range& r = it->second;
        // Besides broken numbers this drops controls whose min equals max, which leave nothing to
        // adjust. It also gives std::clamp the ordered bounds it needs later.
        if (!std::isfinite(r.min) || !std::isfinite(r.max) || !(r.max > r.min))
            continue;
        // A range of 0 to 255 without a usable step gets 2.55.
        const double step = (std::isfinite(r.step) && r.step > 0) ? r.step : (r.max - r.min) / 100;
        caps.ranges[name] = {r.min, r.max, step};
        // A missing or non-finite present value does not cost the control its range; it just has
        // no entry in `current`.
        const auto value = settings.values.find(name);
        if (value != settings.values.end() && std::isfinite(value->second))
            caps.current[name] = value->second;
    }
    caps.exposureModes = offered->exposureModes;
    caps.whiteBalanceModes = offered->whiteBalanceModes;
    caps.currentExposureMode = settings.exposureMode;
    caps.currentWhiteBalanceMode = settings.whiteBalanceMode;
    // Exposure modes are enough without a single slider, because the exposure can still be
    // switched and held.
    if (caps.ranges.empty() && caps.exposureModes.isEmpty())
        return std::nullopt;
    return caps;
}

// Works from the record alone: a field it lacks is not written, so the camera keeps its present
// value there. To undo an earlier setting, the record has to name the new value.
void applyTuning(CameraControls& camera, const QJsonObject& tuning, const Capabilities& caps)
{
    const QJsonValue exposureMode = tuning.value(kExposureMode);
    const QJsonValue whiteBalanceMode = tuning.value(kWhiteBalanceMode);
    if (listsMode(caps.exposureModes, exposureMode))
        camera.apply(kExposureMode, exposureMode);
    if (listsMode(caps.whiteBalanceModes, whiteBalanceMode))
        camera.apply(kWhiteBalanceMode, whiteBalanceMode);
    for (const QString& name : controlNames()) {
        const QJsonValue value = tuning.value(name);
        const auto range = caps.ranges.find(name);
        if (!value.isDouble() || !std::isfinite(value.toDouble()) || range == caps.ranges.end())
            continue;
        // The mode is read from the tuning, and a missing one converts to an empty string, so it
        // counts as not manual. A time left over from earlier manual use thus stays stored without
        // being sent.
        if (name == kExposureTime && exposureMode.toString() != kManual)
            continue;
        if (name == kColorTemperature && whiteBalanceMode.toString() != kManual)
            continue;
        // A record may hold values outside the range: 300 on a range of 0 to 255 is sent as 255.
        camera.apply(name, std::clamp(value.toDouble(), range->second.min, range->second.max));
    }
}

void applyAutomatic(CameraControls& camera, const Capabilities& caps)
{
    if (caps.exposureModes.contains(kContinuous))
        camera.apply(kExposureMode, kContinuous);
    if (caps.whiteBalanceModes.contains(kContinuous))
        camera.apply(kWhiteBalanceMode, kContinuous);
    for (const QString& name : kAutomaticControls) {
        const auto range = caps.ranges.find(name);
        if (range == caps.ranges.end())
            continue;
        const Capabilities::Range& r = range->second;
        // Zero compensation is clamped because a range need not contain it: -3 to 3 gives 0, but 1
        // to 5 gives 1. The others take the middle, so 0 to 255 gives 127.5.
        const double value = name == kExposureCompensation ? std::clamp(0.0, r.min, r.max) : (r.min + r.max) / 2;
        camera.apply(name, value);
    }
}

std::optional<QJsonObject> heldTuning(const QJsonObject& tuning, const Capabilities& caps,
                                      std::optional<double> currentExposureTime)
{
    if (!caps.exposureModes.contains(kManual))
        return std::nullopt;
    const QJsonValue lock = tuning.value(kLockExposure);
    // A missing or non-boolean field counts as locked, so the hold is on until the player turns it
    // off.
    const bool locked = !lock.isBool() || lock.toBool();
    if (!locked || tuning.value(kExposureMode).toString() == kManual)
        return std::nullopt;
    // The hold is made on a copy, so the player's own tuning is not altered by it.
    QJsonObject held = tuning;
    held.insert(kExposureMode, kManual);
    // Without a known present time, an exposure time already in the tuning stays in the record and
    // is used with the manual mode.
    if (currentExposureTime)
        held.insert(kExposureTime, *currentExposureTime);
    return held;
}

std::optional<QJsonObject> releasedTuning(const QJsonObject& tuning, const Capabilities& caps)
{
    if (!caps.exposureModes.contains(kManual))
        return std::nullopt;
    QJsonObject released = tuning;
    // The hold left the camera in manual mode, and applying a record without a mode would not
    // change that. So an empty tuning becomes continuous, while a stored mode, manual included, is
    // kept.
    if (!released.contains(kExposureMode))
        released.insert(kExposureMode, kContinuous);
    return released;
}

QString valueText(double value, double step)
{
    // With step 1 the value 127.5 reads "128"; with step 0.1 the value 0.5 reads "0.50".
    if (step >= 1)
        return QString::number(std::llround(value));
    return QString::number(value, 'f', 2);
}

bool hasPictureSettings(const QJsonObject& tuning)
{
    for (auto it = tuning.begin(); it != tuning.end(); ++it)
        if (it.key() != kLockExposure)
            return true;
    return false;
}

std::optional<double> brightness(const media::VideoFrame& frame)
{
    if (frame.isNull())
        return std::nullopt;
    const media::I420Buffer& in = *frame.buffer;
    media::I420Buffer small(kBrightnessWidth, kBrightnessHeight);
    // The box filter averages all source pixels of a block, 60 x 60 of them for a 1920 x 1080
    // frame, so small bright spots count by their area. libyuv returns 0 on success.
    if (libyuv::I420Scale(in.y(), in.strideY(), in.u(), in.strideUV(), in.v(), in.strideUV(), in.width(),
                          in.height(), small.y(), small.strideY(), small.u(), small.strideUV(), small.v(),
                          small.strideUV(), kBrightnessWidth, kBrightnessHeight, libyuv::kFilterBox)
        != 0)
        return std::nullopt;
    std::vector<uint8_t> rgb(size_t(kBrightnessWidth) * kBrightnessHeight * 3);
    // libyuv's "RAW" is R, G, B in memory.
    if (libyuv::I420ToRAW(small.y(), small.strideY(), small.u(), small.strideUV(), small.v(), small.strideUV(),
                          rgb.data(), kBrightnessWidth * 3, kBrightnessWidth, kBrightnessHeight)
        != 0)
        return std::nullopt;
    double sum = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        sum += 0.2126 * rgb[i] + 0.7152 * rgb[i + 1] + 0.0722 * rgb[i + 2];
    // The three weights add up to 1, so an all-white picture sums to 576 x 255 and gives exactly
    // the upper end, 1.
    return sum / (kBrightnessWidth * kBrightnessHeight * 255.0);
}

} // namespace hl::video::picture
