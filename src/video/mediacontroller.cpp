/*
 * Runs the picture as a chain: the backend opens a raw track, rebuildRotation derives the upright
 * one from it and rebuildStraightening derives the final one from that. A change of source,
 * quality or camera switch tears the chain down and reopens it, while a change of rotation or
 * corners rebuilds only the stages it touches. Opens may finish late, so each carries a generation
 * number, and a result that no longer matches is stopped. Stages may share one track object, which
 * is why tracks are compared before being stopped.
 */
#include "video/mediacontroller.h"

#include "core/clock.h"
#include "core/keyvaluestore.h"
#include "core/settingkeys.h"
#include "video/rotationstage.h"
#include "video/straighteningstage.h"
#include "video/videolog.h"
#include "video/videotexts.h"

namespace hl::video {

// Members are initialised in declaration order: m_prefs is read through m_prefsSetting, which must
// stay declared before it.
MediaController::MediaController(Options options)
    : m_store(options.store)
    , m_clock(options.clock)
    , m_backend(std::move(options.backend))
    , m_devServer(std::move(options.devServer))
    , m_prefsSetting(m_store, settings::kMediaPrefs)
    , m_keystone(m_store, settings::kKeystone)
    , m_prefs(MediaPrefs::fromJson(m_prefsSetting.value().toObject()))
    , m_picture(m_store, m_clock)
{
    m_backend->setDevicesChangedHandler([this] { refreshDevices(); });
    refreshDevices();
    reopenVideo();
    reopenMicrophone();
}

MediaController::~MediaController()
{
    // The handler captures this, so it is removed before the teardown starts.
    m_backend->setDevicesChangedHandler(nullptr);
    m_lifetime.close(); // opens that complete from now on find nobody and stop their track
    stopVideoChain();
    if (m_audio)
        m_audio->stop();
}

void MediaController::setPrefs(const QJsonObject& patch)
{
    const MediaPrefs before = m_prefs;
    m_prefs = m_prefs.merged(patch);
    m_prefsSetting.set(m_prefs.toJson());
    if (m_prefs == before)
        return;
    prefsChanged.emit();
    // Reopening also covers a rotation changed by the same patch, because videoOpened builds the
    // rotation stage from the current preferences.
    if (m_prefs.cameraId != before.cameraId || m_prefs.quality != before.quality || m_prefs.camOn != before.camOn)
        reopenVideo();
    else if (m_prefs.rotation != before.rotation) {
        rebuildRotation();
        resolutionChanged.emit();
    }
    // A reopened microphone takes micOn when its track arrives; only a track that is kept needs
    // the switch applied here.
    if (m_prefs.micId != before.micId)
        reopenMicrophone();
    else if (m_prefs.micOn != before.micOn && m_audio)
        m_audio->setEnabled(m_prefs.micOn);
}

std::optional<Quad> MediaController::corners() const
{
    const std::optional<QString> key = cameraKey();
    if (!key)
        return std::nullopt;
    const std::optional<Quad> stored = quadFromJson(keystoneMap().value(*key));
    if (!stored)
        return std::nullopt;
    // Corners are stored unrotated: setCorners turns them by minus the rotation. A quad marked at
    // 90 is stored turned by -90 and, read at 180, is turned by 180, so it stays on the same part
    // of the picture.
    return rotateQuad(*stored, m_prefs.rotation);
}

void MediaController::setCorners(const std::optional<Quad>& quad)
{
    const std::optional<QString> key = cameraKey();
    if (!key)
        return;
    QJsonObject map = keystoneMap();
    if (quad)
        map.insert(*key, quadToJson(rotateQuad(*quad, -m_prefs.rotation)));
    else
        map.remove(*key);
    m_keystone.set(map);
    rebuildStraightening();
}

QJsonObject MediaController::keystoneMap() const
{
    return m_keystone.value().toObject();
}

std::optional<QString> MediaController::cameraKey() const
{
    return m_cameraKey;
}

// Needs m_raw to be set unless the preference names a non-camera source. The device id reported by
// the track goes before the chosen one, so corners belong to the camera that actually opened, even
// when the choice was the default.
std::optional<QString> MediaController::keyOfOpenedSource() const
{
    if (isNonCameraSource(m_prefs.cameraId))
        return m_prefs.cameraId;
    const QString deviceId = m_raw->settings().deviceId;
    if (!deviceId.isEmpty())
        return deviceId;
    if (m_prefs.cameraId)
        return m_prefs.cameraId;
    return QStringLiteral("default");
}

QString MediaController::resolution() const
{
    if (!m_raw)
        return {};
    const media::VideoTrack::Settings s = m_raw->settings();
    if (s.width <= 0 || s.height <= 0)
        return {};
    // A quarter turn exchanges the sides: 1280 by 720 at 90 reads 720×1280.
    const bool swap = m_prefs.rotation == 90 || m_prefs.rotation == 270;
    return QStringLiteral("%1\u00d7%2").arg(swap ? s.height : s.width).arg(swap ? s.width : s.height);
}

void MediaController::chooseVideoFile(const QUrl& file)
{
    // A video already playing is not replaced; the file is used the next time reopenVideo runs
    // with this source chosen.
    m_videoFile = file;
}

void MediaController::refreshDevices()
{
    DeviceLists lists = m_backend->devices();
    if (lists == m_devices)
        return;
    m_devices = std::move(lists);
    devicesChanged.emit();
}

void MediaController::stopVideoChain()
{
    if (m_raw)
        m_picture.setSource(nullptr, nullptr, std::nullopt); // lets go of the camera before it closes
    // All members are emptied before any track is stopped or event emitted, so a handler that
    // reads the getters finds the chain closed rather than half torn down.
    const auto video = std::exchange(m_video, nullptr);
    const auto upright = std::exchange(m_upright, nullptr);
    const auto raw = std::exchange(m_raw, nullptr);
    m_rawControls = nullptr;
    m_cameraKey.reset();
    m_videoInput = nullptr;
    // Downstream first, so no stage reads a track that already ended.
    if (video && video != upright)
        video->stop();
    // A stage with nothing to do shares its input's pointer; the comparisons keep one track from
    // being stopped twice.
    if (upright && upright != raw)
        upright->stop();
    if (raw)
        raw->stop();
    // With no raw track there was nothing to close, so listeners are not woken.
    if (!raw)
        return;
    tracksChanged.emit();
    resolutionChanged.emit();
    if (std::exchange(m_videoCorners, std::nullopt))
        cornersChanged.emit();
}

void MediaController::reopenVideo()
{
    stopVideoChain();
    // Counted up even when the camera is off, so an open still under way cannot bring the picture
    // back.
    const quint64 generation = ++m_videoGeneration;
    if (!m_prefs.camOn)
        return;
    // The controller takes the outcome only while it exists and wants this open; a track nobody
    // took is stopped.
    auto take = m_lifetime.guard([this, generation](VideoOpenResult& result) {
        // Taking the result empties it, so done finds no track to stop. With an outdated
        // generation the track stays in result and done stops it.
        if (generation == m_videoGeneration)
            videoOpened(std::exchange(result, {}));
    });
    auto done = [take = std::move(take)](VideoOpenResult result) mutable {
        take(result);
        if (result.track)
            result.track->stop();
    };
    const std::optional<QString>& id = m_prefs.cameraId;
    if (id == kTestPatternSource) {
        // The test pattern is limited to 1920 x 1080 when 4k is chosen.
        const QString quality = m_prefs.quality == QLatin1String("4k") ? QStringLiteral("1080p") : m_prefs.quality;
        m_backend->openTestPattern(presetSize(quality), std::move(done));
    } else if (id == kVideoFileSource) {
        if (m_videoFile.isEmpty())
            done({nullptr, MediaError::other(texts::chooseVideoFileFirst())});
        else
            m_backend->openVideo(m_videoFile, std::move(done));
    } else if (id == kDevTestVideoSource) {
        QUrl clip = m_devServer;
        clip.setPath(kDevClipPath);
        m_backend->openVideo(clip, std::move(done));
    } else {
        m_backend->openCamera({id, presetSize(m_prefs.quality), 30}, std::move(done));
    }
}

void MediaController::videoOpened(VideoOpenResult result)
{
    // reopenVideo has already emptied the chain, so only the error text needs updating. The same
    // text twice in a row is announced once.
    if (!result.track) {
        const QString text = result.error ? result.error->text() : QString();
        qCInfo(lcVideo) << "video source failed to open:" << text;
        if (text != m_error) {
            m_error = text;
            errorChanged.emit();
        }
        return;
    }
    m_raw = std::move(result.track);
    m_rawControls = std::move(result.controls);
    // Must come after m_raw is set, which it reads, and before rebuildRotation, whose
    // straightening step looks up the corners by this key.
    m_cameraKey = keyOfOpenedSource();
    // resolution() is empty until both sides are positive, so a size that becomes known later has
    // to be announced.
    m_raw->setSizeListener(m_lifetime.context(), [this] { resolutionChanged.emit(); });
    if (!m_error.isEmpty()) {
        m_error.clear();
        errorChanged.emit();
    }
    refreshDevices();
    rebuildRotation();
    resolutionChanged.emit();
    m_picture.setSource(m_raw, m_rawControls, m_cameraKey);
}

void MediaController::rebuildRotation()
{
    const auto before = m_upright;
    m_upright = m_raw ? rotationStage(m_raw, m_prefs.rotation) : nullptr;
    rebuildStraightening();
    // The old stage is stopped only after straightening has moved to the new one. Going from 0 to
    // 90, the old upright track may be the raw track itself, and stopping that would end the
    // source.
    if (before && before != m_raw && before != m_upright)
        before->stop();
    tracksChanged.emit();
}

void MediaController::rebuildStraightening()
{
    const std::optional<Quad> quad = corners();
    // Nothing to rebuild when input and quad are unchanged and the final track exists, or when
    // there is no input to build on.
    if (m_videoInput == m_upright && m_videoCorners == quad && (m_video || !m_upright))
        return;
    const auto before = m_video;
    const auto beforeInput = m_videoInput;
    const bool cornersMoved = quad != m_videoCorners;
    m_video = m_upright ? straighteningStage(m_upright, quad) : nullptr;
    m_videoInput = m_upright;
    m_videoCorners = quad;
    // If the old final track was just its input handed on, it belongs to the rotation step, and
    // rebuildRotation decides whether to stop it.
    if (before && before != beforeInput && before != m_video)
        before->stop();
    tracksChanged.emit();
    if (cornersMoved)
        cornersChanged.emit();
}

void MediaController::reopenMicrophone()
{
    if (auto audio = std::exchange(m_audio, nullptr)) {
        audio->stop();
        audioChanged.emit();
    }
    const quint64 generation = ++m_micGeneration;
    auto take = m_lifetime.guard([this, generation](AudioOpenResult& result) {
        if (generation != m_micGeneration)
            return;
        // A failed microphone is only logged: m_audio stays null and error(), which is about the
        // video source, is untouched.
        if (!result.track) {
            qCWarning(lcVideo).noquote() << texts::micUnavailable() << (result.error ? result.error->text() : QString());
            return;
        }
        m_audio = std::exchange(result.track, nullptr);
        // micOn is read now because it may have changed while the open was pending, and it is
        // applied before listeners hear of the track.
        m_audio->setEnabled(m_prefs.micOn);
        refreshDevices();
        audioChanged.emit();
    });
    m_backend->openMicrophone(m_prefs.micId, [take = std::move(take)](AudioOpenResult result) mutable {
        take(result);
        if (result.track)
            result.track->stop();
    });
}

} // namespace hl::video

