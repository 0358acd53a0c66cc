#pragma once

#include "video/cameracontrols.h"
#include "media/videoframe.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace hl::video {

// The camera's picture controls as the player sees them: which sliders and modes there are, the
// per-camera tuning records of `camera-tuning`, and the rules that put a tuning on the camera.
namespace picture {

// The control names in their fixed order, and their slider labels.
[[nodiscard]] const QStringList& controlNames();
[[nodiscard]] QString controlLabel(const QString& name);

inline const QString kExposureMode = QStringLiteral("exposureMode");
inline const QString kWhiteBalanceMode = QStringLiteral("whiteBalanceMode");
inline const QString kExposureTime = QStringLiteral("exposureTime");
inline const QString kColorTemperature = QStringLiteral("colorTemperature");
inline const QString kExposureCompensation = QStringLiteral("exposureCompensation");
inline const QString kLockExposure = QStringLiteral("lockExposure");
inline const QString kManual = QStringLiteral("manual");
inline const QString kContinuous = QStringLiteral("continuous");

// What the camera offers that the picture section can use (`controls`).
struct Capabilities {
    struct Range {
        double min = 0;
        double max = 0;
        double step = 0; // the camera's, or (max - min) / 100 when it gives none
        friend bool operator==(const Range&, const Range&) = default;
    };
    std::map<QString, Range> ranges; // only controls with max > min
    QStringList exposureModes;
    QStringList whiteBalanceModes;
    std::map<QString, double> current; // present values of the ranged controls
    std::optional<QString> currentExposureMode;
    std::optional<QString> currentWhiteBalanceMode;

    [[nodiscard]] bool hasRange(const QString& name) const { return ranges.count(name) > 0; }
    friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// The capability probe: nothing when the camera reports nothing usable (no ranged control and no
// exposure mode; white-balance modes alone do not count).
[[nodiscard]] std::optional<Capabilities> probe(CameraControls* camera);

// Puts the tuning on the camera, one setting at a time; refused settings are skipped. Modes
// first, then the controls in their order, each clamped into its range; the exposure time only
// with manual exposure and the colour temperature only with manual white balance in the tuning.
void applyTuning(CameraControls& camera, const QJsonObject& tuning, const Capabilities& caps);

// Back to automatic: continuous modes, exposure compensation 0, brightness, contrast, saturation
// and sharpness to the middle of their ranges. Exposure time and colour temperature stay.
void applyAutomatic(CameraControls& camera, const Capabilities& caps);

// Holding the exposure during a game. What to apply when the game opens (on) or closes (off), or
// nothing when there is nothing to do: no manual exposure mode on the camera, or (on) the tuning
// turns the hold off or already fixes the exposure. `currentExposureTime` freezes the camera's
// own choice.
[[nodiscard]] std::optional<QJsonObject> heldTuning(const QJsonObject& tuning, const Capabilities& caps,
                                                    std::optional<double> currentExposureTime);
[[nodiscard]] std::optional<QJsonObject> releasedTuning(const QJsonObject& tuning, const Capabilities& caps);

// The slider's value text: a whole number for steps of 1 or more, else 2 decimals.
[[nodiscard]] QString valueText(double value, double step);

// True when the tuning holds any field other than `lockExposure`.
[[nodiscard]] bool hasPictureSettings(const QJsonObject& tuning);

// The mean luminance of the frame from 0 (black) to 1 (white): averaged down to 32 x 18 pixels,
// then 0.2126 R + 0.7152 G + 0.0722 B (BT.709) over 0 to 255, divided by 32 x 18 x 255.
[[nodiscard]] std::optional<double> brightness(const media::VideoFrame& frame);

// Below this the lobby warns that the picture is dark.
inline constexpr double kDarkPicture = 0.22;

} // namespace picture

} // namespace hl::video
