#pragma once

#include "core/emitter.h"
#include "core/persistedsetting.h"
#include "video/audiotrack.h"
#include "video/mediabackend.h"
#include "video/mediaprefs.h"
#include "video/picturecontrols.h"
#include "video/quad.h"
#include "video/videotrack.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace hl {
class Clock;
class KeyValueStore;
} // namespace hl

namespace hl::video {

// The program's one owner of the camera picture and the microphone, made by the application root
// for the whole run. It opens the chosen source (a camera, the test pattern, a looping video file,
// the development clip), turns the picture upright and straightens the marked play area, and gives
// the final track that the table sends and recognition reads (`video`), the rotated one before
// straightening (`upright`), the microphone (`audio`) and the camera key per-camera settings are
// stored under.
//
// It also owns the camera's picture controls: the capabilities of the open camera, the tuning
// stored per camera key (`camera-tuning`) and put on the camera whenever camera or tuning change,
// the exposure held steady while a game runs, and the picture's brightness measured every 4 s.
//
// Events are delivered on the GUI thread.
//
// Tracks: every rebuilt stage and every opened source is a new track object; a stage with nothing
// to do hands on its input. A track that is replaced is stopped, unless it is still in use
// further down the chain. Opens are asynchronous; only the newest open of the camera or of the
// microphone keeps its track (a generation check): an older one that completes is stopped at once.
class MediaController final : public Emitter {
public:
    Event<> prefsChanged;
    Event<> devicesChanged;
    Event<> tracksChanged; // the raw, upright or final track
    Event<> audioChanged;
    Event<> cornersChanged;
    Event<> resolutionChanged;
    Event<> errorChanged;
    Event<> controlsChanged;
    Event<> tuningChanged;
    Event<> brightnessChanged;

    // Where `dev-test-video` plays from, below the development server's address.
    static inline const QString kDevClipPath = QStringLiteral("/models/dev-testclip.mp4");

    struct Options {
        KeyValueStore& store;
        Clock& clock;
        std::unique_ptr<MediaBackend> backend;
        // The local development server (the signaling server's HTTP side).
        QUrl devServer = QUrl(QStringLiteral("http://localhost:8787"));
    };

    explicit MediaController(Options options);
    ~MediaController() override;

    [[nodiscard]] const MediaPrefs& prefs() const { return m_prefs; }
    // Merges the fields of the patch into the preferences, stores them and applies the change.
    void setPrefs(const QJsonObject& patch);

    [[nodiscard]] const DeviceLists& devices() const { return m_devices; }
    [[nodiscard]] std::shared_ptr<VideoTrack> raw() const { return m_raw; }
    [[nodiscard]] std::shared_ptr<VideoTrack> upright() const { return m_upright; }
    [[nodiscard]] std::shared_ptr<VideoTrack> video() const { return m_video; }
    [[nodiscard]] std::shared_ptr<AudioTrack> audio() const { return m_audio; }

    // The stored straightening quad of the camera key, turned into the current rotation.
    [[nodiscard]] std::optional<Quad> corners() const;
    // Stores the quad (given in the current rotation) for the camera key, or removes the entry;
    // nothing without a camera key.
    void setCorners(const std::optional<Quad>& quad);

    // Null while no raw track is open; else the source kind for non-camera sources, the open
    // camera's device id, the chosen id, or "default".
    [[nodiscard]] std::optional<QString> cameraKey() const;
    // The raw picture's size as "W×H", turned with the rotation; empty while unknown.
    [[nodiscard]] QString resolution() const;
    // The last failure to open the video source, as shown to the player; empty after a success.
    [[nodiscard]] const QString& error() const { return m_error; }

    // Remembers the file as the `video-file` source (replacing any earlier one).
    void chooseVideoFile(const QUrl& file);
    [[nodiscard]] const QUrl& videoFile() const { return m_videoFile; }

    // Frame-by-frame processing is always there in this build.
    [[nodiscard]] static bool rotationAvailable() { return true; }
    [[nodiscard]] static bool straighteningAvailable() { return true; }

    [[nodiscard]] Clock& clock() const { return m_clock; }

    // Picture controls.
    static constexpr qint64 kBrightnessIntervalMs = 4000;
    // What the open camera offers; nothing for other sources, without a raw track, or when the
    // camera offers nothing usable.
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
    void refreshDevices();
    void reopenVideo();
    void videoOpened(VideoOpenResult result);
    void rebuildRotation();
    void rebuildStraightening();
    void reopenMicrophone();
    void stopVideoChain();
    [[nodiscard]] QJsonObject keystoneMap() const;
    [[nodiscard]] std::optional<QString> keyOfOpenedSource() const;
    void rawOpened();
    [[nodiscard]] CameraControls* camera() const;
    void applyTuning(const QJsonObject& tuning);
    void releaseHold(const QJsonObject& tuning);
    void applyHold();
    void storeTuning(const std::optional<QJsonObject>& record);
    void measureBrightness();
    void setBrightness(std::optional<double> value);

    KeyValueStore& m_store;
    Clock& m_clock;
    std::unique_ptr<MediaBackend> m_backend;
    QUrl m_devServer;
    std::unique_ptr<QObject> m_context; // receives hops from the media thread
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    PersistedSetting m_prefsSetting;
    PersistedSetting m_keystone;
    PersistedSetting m_tuningStore;
    MediaPrefs m_prefs;
    DeviceLists m_devices;
    QUrl m_videoFile;

    std::shared_ptr<VideoTrack> m_raw;
    std::optional<QString> m_cameraKey; // fixed when the raw track opens
    std::shared_ptr<VideoTrack> m_upright;
    std::shared_ptr<VideoTrack> m_video;
    std::shared_ptr<VideoTrack> m_videoInput; // the upright track `video` was built on
    std::optional<Quad> m_videoCorners;       // and the quad it was built with
    std::shared_ptr<AudioTrack> m_audio;
    QString m_error;
    quint64 m_videoGeneration = 0;
    quint64 m_micGeneration = 0;

    std::optional<picture::Capabilities> m_controls;
    bool m_holding = false; // a game is running
    std::optional<double> m_brightness;
    quint64 m_brightnessTimer = 0;
};

} // namespace hl::video
