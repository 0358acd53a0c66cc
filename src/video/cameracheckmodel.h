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
//
// Each property announces itself only when its value changed, so what the controller reports often
// (a brightness sample every 4 s) reaches only what depends on it, and a selector's list or the
// corners the editor opened with are not handed out again while the player uses them.
class CameraCheckModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::video::MediaSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)

    Q_PROPERTY(hl::video::TrackRef* video READ video NOTIFY videoChanged)
    Q_PROPERTY(hl::video::TrackRef* upright READ upright NOTIFY uprightChanged)
    Q_PROPERTY(QVariant corners READ corners NOTIFY cornersChanged)
    Q_PROPERTY(bool straightened READ straightened NOTIFY straightenedChanged)
    Q_PROPERTY(bool rotationAvailable READ rotationAvailable CONSTANT)
    Q_PROPERTY(bool showStraighten READ showStraighten NOTIFY showStraightenChanged)
    Q_PROPERTY(bool camOn READ camOn NOTIFY camOnChanged)
    Q_PROPERTY(bool micOn READ micOn NOTIFY micOnChanged)
    Q_PROPERTY(QString rotateTooltip READ rotateTooltip NOTIFY rotateTooltipChanged)
    Q_PROPERTY(QString straightenTooltip READ straightenTooltip NOTIFY straightenTooltipChanged)
    Q_PROPERTY(QString cameraTooltip READ cameraTooltip NOTIFY cameraTooltipChanged)
    Q_PROPERTY(QString micTooltip READ micTooltip NOTIFY micTooltipChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewTextChanged)
    Q_PROPERTY(bool previewIsError READ previewIsError NOTIFY previewIsErrorChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeTextChanged)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(QString darkWarning READ darkWarning NOTIFY darkWarningChanged)
    Q_PROPERTY(QStringList cameraOptions READ cameraOptions NOTIFY cameraOptionsChanged)
    Q_PROPERTY(int cameraIndex READ cameraIndex NOTIFY cameraIndexChanged)
    Q_PROPERTY(QStringList qualityOptions READ qualityOptions CONSTANT)
    Q_PROPERTY(int qualityIndex READ qualityIndex NOTIFY qualityIndexChanged)
    Q_PROPERTY(QStringList micOptions READ micOptions NOTIFY micOptionsChanged)
    Q_PROPERTY(int micIndex READ micIndex NOTIFY micIndexChanged)

public:
    explicit CameraCheckModel(QObject* parent = nullptr);
    ~CameraCheckModel() override;

    [[nodiscard]] MediaSession* session() const { return m_session; }
    void setSession(MediaSession* session);

    [[nodiscard]] TrackRef* video() const { return m_shown.video; }
    [[nodiscard]] TrackRef* upright() const { return m_shown.upright; }
    // The straightening quad as a list of four points, or null.
    [[nodiscard]] QVariant corners() const { return m_shown.corners; }
    [[nodiscard]] bool straightened() const { return m_shown.straightened; }
    [[nodiscard]] static bool rotationAvailable();
    [[nodiscard]] bool showStraighten() const { return m_shown.showStraighten; }
    [[nodiscard]] bool camOn() const { return m_shown.camOn; }
    [[nodiscard]] bool micOn() const { return m_shown.micOn; }
    [[nodiscard]] QString rotateTooltip() const { return m_shown.rotateTooltip; }
    [[nodiscard]] QString straightenTooltip() const { return m_shown.straightenTooltip; }
    [[nodiscard]] QString cameraTooltip() const { return m_shown.cameraTooltip; }
    [[nodiscard]] QString micTooltip() const { return m_shown.micTooltip; }
    // Shown in place of a missing picture: the failure, else whether the camera starts or is off.
    [[nodiscard]] QString previewText() const { return m_shown.previewText; }
    [[nodiscard]] bool previewIsError() const { return m_shown.previewIsError; }
    // The resolution with the rotation and straightening marks; empty while the size is unknown.
    [[nodiscard]] QString badgeText() const { return m_shown.badgeText; }
    [[nodiscard]] static QString hintText();
    // The dark-picture warning, or empty.
    [[nodiscard]] QString darkWarning() const { return m_shown.darkWarning; }
    [[nodiscard]] static bool isDark(std::optional<double> brightness);
    [[nodiscard]] QStringList cameraOptions() const { return m_shown.cameraOptions; }
    [[nodiscard]] int cameraIndex() const { return m_shown.cameraIndex; }
    [[nodiscard]] static QStringList qualityOptions();
    [[nodiscard]] int qualityIndex() const { return m_shown.qualityIndex; }
    [[nodiscard]] QStringList micOptions() const { return m_shown.micOptions; }
    [[nodiscard]] int micIndex() const { return m_shown.micIndex; }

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
    void videoChanged();
    void uprightChanged();
    void cornersChanged();
    void straightenedChanged();
    void showStraightenChanged();
    void camOnChanged();
    void micOnChanged();
    void rotateTooltipChanged();
    void straightenTooltipChanged();
    void cameraTooltipChanged();
    void micTooltipChanged();
    void previewTextChanged();
    void previewIsErrorChanged();
    void badgeTextChanged();
    void darkWarningChanged();
    void cameraOptionsChanged();
    void cameraIndexChanged();
    void qualityIndexChanged();
    void micOptionsChanged();
    void micIndexChanged();
    void videoFilePickerRequested();

private:
    // Everything the view reads, as last announced.
    struct Shown {
        TrackRef* video = nullptr;
        TrackRef* upright = nullptr;
        QVariant corners;
        bool straightened = false;
        bool showStraighten = false;
        bool camOn = false;
        bool micOn = false;
        QString rotateTooltip;
        QString straightenTooltip;
        QString cameraTooltip;
        QString micTooltip;
        QString previewText;
        bool previewIsError = false;
        QString badgeText;
        QString darkWarning;
        QStringList cameraOptions;
        int cameraIndex = 0;
        int qualityIndex = 1;
        QStringList micOptions;
        int micIndex = 0;
    };

    // Works out every value anew and announces those that changed.
    void refresh();
    [[nodiscard]] Shown current() const;
    [[nodiscard]] int videoFileIndex() const;

    QPointer<MediaSession> m_session;
    Shown m_shown;
    Subscriptions m_subscriptions;
    quint64 m_pendingOpen = 0; // the next-turn switch to the video file
};

} // namespace hl::video
