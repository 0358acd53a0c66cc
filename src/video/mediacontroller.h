#pragma once

#include "core/emitter.h"
#include "core/lifetime.h"
#include "core/persistedsetting.h"
#include "media/audiotrack.h"
#include "media/videotrack.h"
#include "video/mediabackend.h"
#include "video/mediaprefs.h"
#include "video/picturecontroller.h"
#include "video/quad.h"

#include <QJsonObject>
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
// stored under. The camera's picture controls belong to its PictureController (`picture`), which
// it keeps told of the open source.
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
    [[nodiscard]] std::shared_ptr<media::VideoTrack> raw() const { return m_raw; }
    [[nodiscard]] std::shared_ptr<media::VideoTrack> upright() const { return m_upright; }
    [[nodiscard]] std::shared_ptr<media::VideoTrack> video() const { return m_video; }
    [[nodiscard]] std::shared_ptr<media::AudioTrack> audio() const { return m_audio; }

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

    [[nodiscard]] PictureController& picture() { return m_picture; }
    [[nodiscard]] const PictureController& picture() const { return m_picture; }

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

    KeyValueStore& m_store;
    Clock& m_clock;
    std::unique_ptr<MediaBackend> m_backend;
    QUrl m_devServer;

    PersistedSetting m_prefsSetting;
    PersistedSetting m_keystone;
    MediaPrefs m_prefs;
    DeviceLists m_devices;
    QUrl m_videoFile;

    std::shared_ptr<media::VideoTrack> m_raw;
    std::shared_ptr<CameraControls> m_rawControls;
    std::optional<QString> m_cameraKey; // fixed when the raw track opens
    std::shared_ptr<media::VideoTrack> m_upright;
    std::shared_ptr<media::VideoTrack> m_video;
    std::shared_ptr<media::VideoTrack> m_videoInput; // the upright track `video` was built on
    std::optional<Quad> m_videoCorners;       // and the quad it was built with
    std::shared_ptr<media::AudioTrack> m_audio;
    QString m_error;
    quint64 m_videoGeneration = 0;
    quint64 m_micGeneration = 0;

    PictureController m_picture;
    Lifetime m_lifetime; // last: closes first
};

} // namespace hl::video
