#include "video/cameracheckmodel.h"

#include "core/clock.h"
#include "video/mediasession.h"
#include "video/picturecontrols.h"
#include "video/rotationstage.h"
#include "video/trackref.h"
#include "video/videotexts.h"

#include <QJsonObject>
#include <QPointF>

namespace hl::video {

namespace {

const QStringList kQualities{QStringLiteral("720p"), QStringLiteral("1080p"), QStringLiteral("4k")};

// The selector's entries for a device list: the default entry, then each device by its label or
// by its position from 1.
QStringList deviceOptions(const QString& first, const QList<DeviceInfo>& devices, QString (*numbered)(int))
{
    QStringList options{first};
    for (int i = 0; i < devices.size(); ++i)
        options.append(devices[i].label.isEmpty() ? numbered(i + 1) : devices[i].label);
    return options;
}

// The entry of the device with that id: 0 (the default entry) for none or for one not listed.
int deviceIndex(const QList<DeviceInfo>& devices, const std::optional<QString>& id)
{
    if (!id)
        return 0;
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].id == *id)
            return i + 1;
    return 0;
}

} // namespace

CameraCheckModel::CameraCheckModel(QObject* parent) : QObject(parent) { }

CameraCheckModel::~CameraCheckModel()
{
    if (m_session)
        m_session->controller().clock().cancel(m_pendingOpen);
}

void CameraCheckModel::setSession(MediaSession* session)
{
    if (session == m_session)
        return;
    m_subscriptions.clear();
    m_session = session;
    if (session) {
        MediaController& c = session->controller();
        for (Event<>* event : {&c.prefsChanged, &c.devicesChanged, &c.tracksChanged, &c.cornersChanged,
                               &c.resolutionChanged, &c.errorChanged, &c.brightnessChanged})
            m_subscriptions += event->on([this] { Q_EMIT changed(); });
        connect(session, &MediaSession::tracksChanged, this, &CameraCheckModel::changed);
    }
    Q_EMIT sessionChanged();
    Q_EMIT changed();
}

TrackRef* CameraCheckModel::video() const
{
    return m_session ? m_session->video() : nullptr;
}

TrackRef* CameraCheckModel::upright() const
{
    return m_session ? m_session->upright() : nullptr;
}

QVariant CameraCheckModel::corners() const
{
    const auto quad = m_session ? m_session->controller().corners() : std::nullopt;
    if (!quad)
        return {};
    QVariantList points;
    for (const QPointF& p : *quad)
        points.append(p);
    return points;
}

bool CameraCheckModel::straightened() const
{
    return m_session && m_session->controller().corners().has_value();
}

bool CameraCheckModel::rotationAvailable()
{
    return MediaController::rotationAvailable();
}

bool CameraCheckModel::showStraighten() const
{
    return MediaController::straighteningAvailable() && upright();
}

bool CameraCheckModel::camOn() const
{
    return m_session && m_session->controller().prefs().camOn;
}

bool CameraCheckModel::micOn() const
{
    return m_session && m_session->controller().prefs().micOn;
}

QString CameraCheckModel::rotateTooltip() const
{
    return texts::rotateTooltip(m_session ? m_session->controller().prefs().rotation : 0);
}

QString CameraCheckModel::straightenTooltip() const
{
    return straightened() ? texts::straightenedTooltip() : texts::straightenTooltip();
}

QString CameraCheckModel::cameraTooltip() const
{
    return camOn() ? texts::turnCameraOff() : texts::turnCameraOn();
}

QString CameraCheckModel::micTooltip() const
{
    return micOn() ? texts::mute() : texts::unmute();
}

QString CameraCheckModel::previewText() const
{
    if (!m_session || video())
        return {};
    const QString& error = m_session->controller().error();
    if (!error.isEmpty())
        return error;
    return camOn() ? texts::startingCamera() : texts::cameraIsOff();
}

bool CameraCheckModel::previewIsError() const
{
    return m_session && !video() && !m_session->controller().error().isEmpty();
}

QString CameraCheckModel::badgeText() const
{
    if (!m_session)
        return {};
    const MediaController& media = m_session->controller();
    QString text = media.resolution();
    if (text.isEmpty())
        return {};
    if (media.prefs().rotation != 0)
        text += texts::rotatedBadge(media.prefs().rotation);
    if (media.corners())
        text += texts::straightenedBadge();
    return text;
}

QString CameraCheckModel::hintText()
{
    return rotationAvailable() ? texts::cameraHint() + texts::rotateHint() : texts::cameraHint();
}

bool CameraCheckModel::isDark(std::optional<double> brightness)
{
    return brightness && *brightness < picture::kDarkPicture;
}

QString CameraCheckModel::darkWarning() const
{
    return m_session && isDark(m_session->controller().brightness()) ? texts::darkPicture() : QString();
}

QStringList CameraCheckModel::cameraOptions() const
{
    QStringList options = deviceOptions(texts::defaultCamera(),
                                        m_session ? m_session->controller().devices().cameras : QList<DeviceInfo>(),
                                        &texts::numberedCamera);
    options.append(texts::testPatternOption());
    options.append(texts::videoFileOption());
    return options;
}

int CameraCheckModel::videoFileIndex() const
{
    return int(cameraOptions().size()) - 1;
}

int CameraCheckModel::cameraIndex() const
{
    if (!m_session)
        return 0;
    const std::optional<QString>& id = m_session->controller().prefs().cameraId;
    if (!id)
        return 0;
    if (*id == kTestPatternSource)
        return videoFileIndex() - 1;
    if (*id == kVideoFileSource)
        return videoFileIndex();
    // A camera that is not connected, or a source not offered here, shows the first entry.
    return deviceIndex(m_session->controller().devices().cameras, id);
}

QStringList CameraCheckModel::qualityOptions()
{
    return {texts::quality720(), texts::quality1080(), texts::quality4k()};
}

int CameraCheckModel::qualityIndex() const
{
    return m_session ? int(std::max<qsizetype>(0, kQualities.indexOf(m_session->controller().prefs().quality))) : 1;
}

QStringList CameraCheckModel::micOptions() const
{
    return deviceOptions(texts::defaultMicrophone(),
                         m_session ? m_session->controller().devices().mics : QList<DeviceInfo>(),
                         &texts::numberedMicrophone);
}

int CameraCheckModel::micIndex() const
{
    return m_session ? deviceIndex(m_session->controller().devices().mics, m_session->controller().prefs().micId) : 0;
}

void CameraCheckModel::rotate()
{
    if (m_session)
        m_session->controller().setPrefs({{QStringLiteral("rotation"), nextRotation(m_session->controller().prefs().rotation)}});
}

void CameraCheckModel::toggleCamera()
{
    if (m_session)
        m_session->controller().setPrefs({{QStringLiteral("camOn"), !camOn()}});
}

void CameraCheckModel::toggleMic()
{
    if (m_session)
        m_session->controller().setPrefs({{QStringLiteral("micOn"), !micOn()}});
}

void CameraCheckModel::chooseCamera(int index)
{
    if (!m_session || index < 0 || index > videoFileIndex())
        return;
    if (index == videoFileIndex()) {
        Q_EMIT videoFilePickerRequested();
        Q_EMIT changed(); // the selector goes back to what is chosen
        return;
    }
    QJsonValue id = QJsonValue::Null;
    if (index == videoFileIndex() - 1)
        id = kTestPatternSource;
    else if (index > 0)
        id = m_session->controller().devices().cameras[index - 1].id;
    m_session->controller().setPrefs({{QStringLiteral("cameraId"), id}, {QStringLiteral("camOn"), true}});
}

void CameraCheckModel::chooseVideoFile(const QUrl& file)
{
    if (!m_session || file.isEmpty())
        return;
    MediaController& media = m_session->controller();
    media.chooseVideoFile(file);
    media.setPrefs({{QStringLiteral("cameraId"), QJsonValue::Null}});
    // On the next turn, so the source is opened afresh even when the video file was chosen already.
    media.clock().cancel(m_pendingOpen);
    m_pendingOpen = media.clock().callAfter(0, [this] {
        m_pendingOpen = 0;
        if (m_session)
            m_session->controller().setPrefs({{QStringLiteral("cameraId"), kVideoFileSource}, {QStringLiteral("camOn"), true}});
    });
}

void CameraCheckModel::chooseQuality(int index)
{
    if (m_session && index >= 0 && index < kQualities.size())
        m_session->controller().setPrefs({{QStringLiteral("quality"), kQualities[index]}});
}

void CameraCheckModel::chooseMic(int index)
{
    if (!m_session || index < 0)
        return;
    const auto& mics = m_session->controller().devices().mics;
    if (index > mics.size())
        return;
    m_session->controller().setPrefs(
        {{QStringLiteral("micId"), index == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(mics[index - 1].id)}});
}

void CameraCheckModel::saveCorners(const QVariantList& corners)
{
    if (!m_session || corners.size() != 4)
        return;
    Quad quad;
    for (int i = 0; i < 4; ++i)
        quad[i] = corners[i].toPointF();
    m_session->controller().setCorners(quad);
}

void CameraCheckModel::clearCorners()
{
    if (m_session)
        m_session->controller().setCorners(std::nullopt);
}

} // namespace hl::video
