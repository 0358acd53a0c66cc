#pragma once

#include "core/emitter.h"
#include "core/persistedsetting.h"
#include "media/videotrack.h"
#include "video/cameracontrols.h"
#include "video/picturecontrols.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace hl {
class Clock;
class KeyValueStore;
} // namespace hl

namespace hl::video {

// The camera's picture controls for the one open source: what the camera offers, the tuning stored
// per camera key (`camera-tuning`) and put on the camera whenever camera or tuning change, the
// exposure held steady while a game runs, and the picture's brightness measured at once and then
// every 4 s. The media controller tells it which source is open.
//
// GUI thread; events are delivered there.
class PictureController final : public Emitter {
public:
    Event<> controlsChanged;
    Event<> tuningChanged;
    Event<> brightnessChanged;

    static constexpr qint64 kBrightnessIntervalMs = 4000;

    PictureController(KeyValueStore& store, Clock& clock);
    ~PictureController() override;

    // The open source: its raw track, a camera's controls (none for other sources) and the key its
    // settings are stored under; all empty when no source is open. Lets go of the exposure held on
    // the previous camera first.
    void setSource(std::shared_ptr<media::VideoTrack> raw, std::shared_ptr<CameraControls> camera,
                   std::optional<QString> cameraKey);

    // What the open camera offers; nothing for other sources, without a source, or when the camera
    // offers nothing usable.
    [[nodiscard]] const std::optional<picture::Capabilities>& controls() const { return m_controls; }
    // The camera key's tuning record, or an empty one.
    [[nodiscard]] QJsonObject tuning() const;
    // Merges the patch into the camera key's record, stores it and puts it on the camera; nothing
    // without a camera key.
    void setTuning(const QJsonObject& patch);
    // Forgets the camera key's record and puts the camera back to automatic.
    void resetPicture();
    // Fixes the exposure the camera chose by itself while a game runs (on), or lets it go (off).
    void holdExposure(bool on);
    // The raw picture's mean luminance (0 to 1), or nothing when it cannot be measured.
    [[nodiscard]] std::optional<double> brightness() const { return m_brightness; }

private:
    void applyTuning(const QJsonObject& tuning);
    void releaseHold(const QJsonObject& tuning);
    void applyHold();
    void storeTuning(const std::optional<QJsonObject>& record);
    void measureBrightness();
    void setBrightness(std::optional<double> value);

    Clock& m_clock;
    PersistedSetting m_tuningStore;
    std::shared_ptr<media::VideoTrack> m_raw;
    std::shared_ptr<CameraControls> m_camera;
    std::optional<QString> m_cameraKey;
    std::optional<picture::Capabilities> m_controls;
    bool m_holding = false; // a game is running
    std::optional<double> m_brightness;
    quint64 m_brightnessTimer = 0;
};

} // namespace hl::video
