/*
 * Keeps a snapshot of what the camera check shows and updates it from the media session. An event
 * from the controller or the session leads to refresh(), which has current() build a new snapshot,
 * stores the differences and then signals them. The player's choices go the other way: they are
 * handed to the controller and leave the snapshot alone, so the view follows only when an event
 * brings the result back. Without a session the snapshot holds neutral texts and the choices do
 * nothing.
 */
#include "video/cameracheckmodel.h"

#include "core/clock.h"
#include "video/mediasession.h"
#include "video/picturecontrols.h"
#include "video/rotationstage.h"
#include "video/trackref.h"
#include "video/videotexts.h"

#include <QJsonObject>
#include <QPointF>

#include <vector>

namespace hl::video {

namespace {

// The stored quality values, in the same order as the labels of qualityOptions(): an index into
// one is used as an index into the other.
const QStringList kQualities{QStringLiteral("720p"), QStringLiteral("1080p"), QStringLiteral("4k")};

// The selector's entries for a device list: the default entry, then each device by its label or
// by its position from 1.
QStringList deviceOptions(const QString& first, const QList<DeviceInfo>& devices, QString (*numbered)(int))
{
    // Device i lands at entry i + 1, which deviceIndex() and the choose methods count on. With two
    // cameras, the second of them unlabelled, the list is the default, the first label, then
    // numbered(2).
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

CameraCheckModel::CameraCheckModel(QObject* parent) : QObject(parent)
{
    // Filled without signals, so tooltips and selectors have their texts before a session is set,
    // and the first refresh() has something to compare with.
    m_shown = current();
}

CameraCheckModel::~CameraCheckModel()
{
    // The delayed call from chooseVideoFile() captures this, so it must not be left waiting when
    // the model goes.
    if (m_session)
        m_session->controller().clock().cancel(m_pendingOpen);
}

void CameraCheckModel::setSession(MediaSession* session)
{
    if (session == m_session)
        return;
    // The old session is let go first; otherwise its events would go on refreshing a model that
    // shows another one.
    m_subscriptions.clear();
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        MediaController& c = session->controller();
        // These are the sources current() reads from the controller. A value added there from a
        // new source needs its event here, or it goes stale until something else causes a refresh.
        for (Event<>* event : {&c.prefsChanged, &c.devicesChanged, &c.tracksChanged, &c.cornersChanged,
                               &c.resolutionChanged, &c.errorChanged, &c.picture().brightnessChanged})
            m_subscriptions += event->on([this] { refresh(); });
        // video() and upright() belong to the session itself, so its own signal is followed too.
        connect(session, &MediaSession::tracksChanged, this, &CameraCheckModel::refresh);
    }
    Q_EMIT sessionChanged();
    refresh();
}

// Builds the whole snapshot without changing the model. Fields not assigned keep the defaults of
// Shown: with no session, for example, qualityIndex stays 1, the 1080p entry.
CameraCheckModel::Shown CameraCheckModel::current() const
{
    Shown now;
    if (!m_session) {
        now.rotateTooltip = texts::rotateTooltip(0);
        now.straightenTooltip = texts::straightenTooltip();
        now.cameraTooltip = texts::turnCameraOn();
        now.micTooltip = texts::unmute();
        now.cameraOptions = deviceOptions(texts::defaultCamera(), {}, &texts::numberedCamera)
            << texts::testPatternOption() << texts::videoFileOption();
        now.micOptions = deviceOptions(texts::defaultMicrophone(), {}, &texts::numberedMicrophone);
        return now;
    }
    const MediaController& media = m_session->controller();
    const MediaPrefs& prefs = media.prefs();
    const std::optional<Quad> quad = media.corners();

    now.video = m_session->video();
    now.upright = m_session->upright();
    // Without a quad, corners stays an invalid QVariant, which is how the view learns there is
    // none.
    if (quad) {
        QVariantList points;
        for (const QPointF& p : *quad)
            points.append(p);
        now.corners = points;
    }
    now.straightened = quad.has_value();
    now.showStraighten = MediaController::straighteningAvailable() && now.upright;
    now.camOn = prefs.camOn;
    now.micOn = prefs.micOn;
    now.rotateTooltip = texts::rotateTooltip(prefs.rotation);
    now.straightenTooltip = now.straightened ? texts::straightenedTooltip() : texts::straightenTooltip();
    now.cameraTooltip = now.camOn ? texts::turnCameraOff() : texts::turnCameraOn();
    now.micTooltip = now.micOn ? texts::mute() : texts::unmute();
    // Texts for an empty preview only: while there is a picture both fields keep their defaults,
    // even if the controller holds an error. An error goes before the camera state.
    if (!now.video) {
        now.previewIsError = !media.error().isEmpty();
        now.previewText = now.previewIsError ? media.error()
            : now.camOn                     ? texts::startingCamera()
                                            : texts::cameraIsOff();
    }
    // The marks need a resolution to follow; while it is empty, a rotated or straightened picture
    // gets no badge at all.
    if (QString badge = media.resolution(); !badge.isEmpty()) {
        if (prefs.rotation != 0)
            badge += texts::rotatedBadge(prefs.rotation);
        if (quad)
            badge += texts::straightenedBadge();
        now.badgeText = badge;
    }
    now.darkWarning = isDark(media.picture().brightness()) ? texts::darkPicture() : QString();

    now.cameraOptions = deviceOptions(texts::defaultCamera(), media.devices().cameras, &texts::numberedCamera)
        << texts::testPatternOption() << texts::videoFileOption();
    // The last two entries are fixed. With two cameras the list is 0 default, 1 and 2 the cameras,
    // 3 the test pattern, 4 the video file, so videoFile is 4.
    const int videoFile = int(now.cameraOptions.size()) - 1;
    const std::optional<QString>& id = prefs.cameraId;
    if (id == kTestPatternSource)
        now.cameraIndex = videoFile - 1;
    else if (id == kVideoFileSource)
        now.cameraIndex = videoFile;
    else // a camera that is not connected, or a source not offered here, shows the first entry
        now.cameraIndex = deviceIndex(media.devices().cameras, id);
    // indexOf() gives -1 for a quality not in the list, which is shown as entry 0, 720p.
    now.qualityIndex = int(std::max<qsizetype>(0, kQualities.indexOf(prefs.quality)));
    now.micOptions = deviceOptions(texts::defaultMicrophone(), media.devices().mics, &texts::numberedMicrophone);
    now.micIndex = deviceIndex(media.devices().mics, prefs.micId);
    return now;
}

void CameraCheckModel::refresh()
{
    Shown now = current();
    // Stored first, announced after, so every handler reads the new values throughout.
    std::vector<void (CameraCheckModel::*)()> changed;
    // Moves a changed value into m_shown and notes its signal. The matching field of now is spent
    // afterwards and must not be read again.
    const auto take = [&](auto& shown, auto& value, void (CameraCheckModel::*signal)()) {
        if (shown == value)
            return;
        shown = std::move(value);
        changed.push_back(signal);
    };
    // A field added to Shown needs its line here; without one it keeps its value from
    // construction.
    take(m_shown.video, now.video, &CameraCheckModel::videoChanged);
    take(m_shown.upright, now.upright, &CameraCheckModel::uprightChanged);
    take(m_shown.corners, now.corners, &CameraCheckModel::cornersChanged);
    take(m_shown.straightened, now.straightened, &CameraCheckModel::straightenedChanged);
    take(m_shown.showStraighten, now.showStraighten, &CameraCheckModel::showStraightenChanged);
    take(m_shown.camOn, now.camOn, &CameraCheckModel::camOnChanged);
    take(m_shown.micOn, now.micOn, &CameraCheckModel::micOnChanged);
    take(m_shown.rotateTooltip, now.rotateTooltip, &CameraCheckModel::rotateTooltipChanged);
    take(m_shown.straightenTooltip, now.straightenTooltip, &CameraCheckModel::straightenTooltipChanged);
    take(m_shown.cameraTooltip, now.cameraTooltip, &CameraCheckModel::cameraTooltipChanged);
    take(m_shown.micTooltip, now.micTooltip, &CameraCheckModel::micTooltipChanged);
    take(m_shown.previewText, now.previewText, &CameraCheckModel::previewTextChanged);
    take(m_shown.previewIsError, now.previewIsError, &CameraCheckModel::previewIsErrorChanged);
    take(m_shown.badgeText, now.badgeText, &CameraCheckModel::badgeTextChanged);
    take(m_shown.darkWarning, now.darkWarning, &CameraCheckModel::darkWarningChanged);
    take(m_shown.cameraOptions, now.cameraOptions, &CameraCheckModel::cameraOptionsChanged);
    take(m_shown.cameraIndex, now.cameraIndex, &CameraCheckModel::cameraIndexChanged);
    take(m_shown.qualityIndex, now.qualityIndex, &CameraCheckModel::qualityIndexChanged);
    take(m_shown.micOptions, now.micOptions, &CameraCheckModel::micOptionsChanged);
    take(m_shown.micIndex, now.micIndex, &CameraCheckModel::micIndexChanged);
    // The signals carry no value, so a handler reads m_shown as it is by then. The list is local,
    // so a refresh() started by a handler does not disturb this loop.
    for (const auto signal : changed)
        Q_EMIT(this->*signal)();
}

bool CameraCheckModel::rotationAvailable()
{
    return MediaController::rotationAvailable();
}

QString CameraCheckModel::hintText()
{
    return rotationAvailable() ? texts::cameraHint() + texts::rotateHint() : texts::cameraHint();
}

bool CameraCheckModel::isDark(std::optional<double> brightness)
{
    // A brightness not yet measured does not count as dark, nor does one exactly at the limit.
    return brightness && *brightness < picture::kDarkPicture;
}

int CameraCheckModel::videoFileIndex() const
{
    return int(m_shown.cameraOptions.size()) - 1;
}

QStringList CameraCheckModel::qualityOptions()
{
    return {texts::quality720(), texts::quality1080(), texts::quality4k()};
}

void CameraCheckModel::rotate()
{
    // Steps on from the controller's stored rotation and passes that one key.
    if (m_session)
        m_session->controller().setPrefs({{QStringLiteral("rotation"), nextRotation(m_session->controller().prefs().rotation)}});
}

void CameraCheckModel::toggleCamera()
{
    // Flips the value last announced, the one the button shows.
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
    // This entry only opens the picker and changes no preference. As cameraIndex keeps its value,
    // refresh() would stay silent, so the signal is sent by hand.
    if (index == videoFileIndex()) {
        Q_EMIT videoFilePickerRequested();
        Q_EMIT cameraIndexChanged(); // the selector goes back to what is chosen
        return;
    }
    // Null stands for the default camera, entry 0. With two cameras, entry 2 takes cameras[1] and
    // entry 3 the test pattern.
    QJsonValue id = QJsonValue::Null;
    if (index == videoFileIndex() - 1)
        id = kTestPatternSource;
    else if (index > 0)
        id = m_session->controller().devices().cameras[index - 1].id;
    // Picking a camera also turns it on, in the same call.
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
    // Replaces a call still waiting, so two files picked in quick succession lead to one opening,
    // by which time the later file has been handed over.
    m_pendingOpen = media.clock().callAfter(0, [this] {
        // The id is spent once the call runs; zero marks that nothing waits.
        m_pendingOpen = 0;
        // The session is held by a QPointer and may have gone before this turn.
        if (m_session)
            m_session->controller().setPrefs({{QStringLiteral("cameraId"), kVideoFileSource}, {QStringLiteral("camOn"), true}});
    });
}

void CameraCheckModel::chooseQuality(int index)
{
    // Index 2 stores "4k"; an index outside the list, such as -1 for no selection, is ignored.
    if (m_session && index >= 0 && index < kQualities.size())
        m_session->controller().setPrefs({{QStringLiteral("quality"), kQualities[index]}});
}

void CameraCheckModel::chooseMic(int index)
{
    if (!m_session || index < 0)
        return;
    const auto& mics = m_session->controller().devices().mics;
    // Equal to the size is still valid because entry 0 is the default: two microphones make
    // entries 0 to 2.
    if (index > mics.size())
        return;
    // Unlike chooseCamera(), this leaves the on or off state alone, so picking a microphone does
    // not unmute.
    m_session->controller().setPrefs(
        {{QStringLiteral("micId"), index == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(mics[index - 1].id)}});
}

void CameraCheckModel::saveCorners(const QVariantList& corners)
{
    // Anything but four points is dropped, and the quad in use stays.
    if (!m_session || corners.size() != 4)
        return;
    Quad quad;
    for (int i = 0; i < 4; ++i)
        quad[i] = corners[i].toPointF();
    m_session->controller().setCorners(quad);
}

void CameraCheckModel::clearCorners()
{
    // With no quad, current() reports straightened as false and the badge loses its mark.
    if (m_session)
        m_session->controller().setCorners(std::nullopt);
}

} // namespace hl::video
