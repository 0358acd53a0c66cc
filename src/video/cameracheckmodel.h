#pragma once

#include "core/emitter.h"
#include "video/mediasession.h"
#include "video/trackref.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace hl::video {

// The lobby's camera check: the own final picture with its badge or the reason there is none,
// the rotate, straighten, camera and microphone buttons, the hints, the dark-picture warning and
// the camera, quality and microphone selectors. A view over the media session; whether the
// keystone editor is open is the view's own state.
class CameraCheckModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::video::MediaSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)

    Q_PROPERTY(hl::video::TrackRef* video READ video NOTIFY changed)
    Q_PROPERTY(hl::video::TrackRef* upright READ upright NOTIFY changed)
    Q_PROPERTY(QVariant corners READ corners NOTIFY changed)
    Q_PROPERTY(bool straightened READ straightened NOTIFY changed)
    Q_PROPERTY(bool rotationAvailable READ rotationAvailable CONSTANT)
    Q_PROPERTY(bool showStraighten READ showStraighten NOTIFY changed)
    Q_PROPERTY(bool camOn READ camOn NOTIFY changed)
    Q_PROPERTY(bool micOn READ micOn NOTIFY changed)
    Q_PROPERTY(QString rotateTooltip READ rotateTooltip NOTIFY changed)
    Q_PROPERTY(QString straightenTooltip READ straightenTooltip NOTIFY changed)
    Q_PROPERTY(QString cameraTooltip READ cameraTooltip NOTIFY changed)
    Q_PROPERTY(QString micTooltip READ micTooltip NOTIFY changed)
    Q_PROPERTY(QString previewText READ previewText NOTIFY changed)
    Q_PROPERTY(bool previewIsError READ previewIsError NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(QString darkWarning READ darkWarning NOTIFY changed)
    Q_PROPERTY(QStringList cameraOptions READ cameraOptions NOTIFY changed)
    Q_PROPERTY(int cameraIndex READ cameraIndex NOTIFY changed)
    Q_PROPERTY(QStringList qualityOptions READ qualityOptions CONSTANT)
    Q_PROPERTY(int qualityIndex READ qualityIndex NOTIFY changed)
    Q_PROPERTY(QStringList micOptions READ micOptions NOTIFY changed)
    Q_PROPERTY(int micIndex READ micIndex NOTIFY changed)

public:
    explicit CameraCheckModel(QObject* parent = nullptr);
    ~CameraCheckModel() override;

    [[nodiscard]] MediaSession* session() const { return m_session; }
    void setSession(MediaSession* session);

    [[nodiscard]] TrackRef* video() const;
    [[nodiscard]] TrackRef* upright() const;
    // The straightening quad as a list of four points, or null.
    [[nodiscard]] QVariant corners() const;
    [[nodiscard]] bool straightened() const;
    [[nodiscard]] static bool rotationAvailable();
    [[nodiscard]] bool showStraighten() const;
    [[nodiscard]] bool camOn() const;
    [[nodiscard]] bool micOn() const;
    [[nodiscard]] QString rotateTooltip() const;
    [[nodiscard]] QString straightenTooltip() const;
    [[nodiscard]] QString cameraTooltip() const;
    [[nodiscard]] QString micTooltip() const;
    // Shown in place of a missing picture: the failure, else whether the camera starts or is off.
    [[nodiscard]] QString previewText() const;
    [[nodiscard]] bool previewIsError() const;
    // The resolution with the rotation and straightening marks; empty while the size is unknown.
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] static QString hintText();
    // The dark-picture warning, or empty.
    [[nodiscard]] QString darkWarning() const;
    [[nodiscard]] static bool isDark(std::optional<double> brightness);
    [[nodiscard]] QStringList cameraOptions() const;
    [[nodiscard]] int cameraIndex() const;
    [[nodiscard]] static QStringList qualityOptions();
    [[nodiscard]] int qualityIndex() const;
    [[nodiscard]] QStringList micOptions() const;
    [[nodiscard]] int micIndex() const;

    // Intents.
    Q_INVOKABLE void rotate();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void toggleMic();
    // The camera selector's entry; "Video file…" asks the view for a file picker instead.
    Q_INVOKABLE void chooseCamera(int index);
    // A file picked for the video-file source: remembered, then the source is opened afresh.
    Q_INVOKABLE void chooseVideoFile(const QUrl& file);
    Q_INVOKABLE void chooseQuality(int index);
    Q_INVOKABLE void chooseMic(int index);
    // The keystone editor's outcomes: a list of four points, or nothing to stop straightening.
    Q_INVOKABLE void saveCorners(const QVariantList& corners);
    Q_INVOKABLE void clearCorners();

Q_SIGNALS:
    void sessionChanged();
    void changed();
    void videoFilePickerRequested();

private:
    [[nodiscard]] int videoFileIndex() const;

    QPointer<MediaSession> m_session;
    Subscriptions m_subscriptions;
    quint64 m_pendingOpen = 0; // the next-turn switch to the video file
};

} // namespace hl::video
