#include "video/mediacontroller.h"

#include "core/clock.h"
#include "core/keyvaluestore.h"
#include "core/settingkeys.h"
#include "video/rotationstage.h"
#include "video/straighteningstage.h"
#include "video/videolog.h"
#include "video/videotexts.h"

namespace hl::video {

namespace {


} // namespace

MediaController::MediaController(Options options)
    : m_store(options.store)
    , m_clock(options.clock)
    , m_backend(std::move(options.backend))
    , m_devServer(std::move(options.devServer))
    , m_context(std::make_unique<QObject>())
    , m_prefsSetting(m_store, settings::kMediaPrefs)
    , m_keystone(m_store, settings::kKeystone)
    , m_tuningStore(m_store, settings::kCameraTuning)
    , m_prefs(MediaPrefs::fromJson(m_prefsSetting.value().toObject()))
{
    m_backend->setDevicesChangedHandler([this] { refreshDevices(); });
    refreshDevices();
    reopenVideo();
    reopenMicrophone();
}

MediaController::~MediaController()
{
    m_backend->setDevicesChangedHandler(nullptr);
    m_alive.reset(); // opens that complete from now on find nobody and stop their track
    m_clock.cancel(m_brightnessTimer);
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
    if (m_prefs.cameraId != before.cameraId || m_prefs.quality != before.quality || m_prefs.camOn != before.camOn)
        reopenVideo();
    else if (m_prefs.rotation != before.rotation) {
        rebuildRotation();
        resolutionChanged.emit();
    }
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
    const VideoTrack::Settings s = m_raw->settings();
    if (s.width <= 0 || s.height <= 0)
        return {};
    const bool swap = m_prefs.rotation == 90 || m_prefs.rotation == 270;
    return QStringLiteral("%1\u00d7%2").arg(swap ? s.height : s.width).arg(swap ? s.width : s.height);
}

void MediaController::chooseVideoFile(const QUrl& file)
{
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
    if (m_raw && m_holding)
        releaseHold(tuning()); // the camera goes back to choosing its exposure as we let go of it
    const auto video = std::exchange(m_video, nullptr);
    const auto upright = std::exchange(m_upright, nullptr);
    const auto raw = std::exchange(m_raw, nullptr);
    m_cameraKey.reset();
    m_videoInput = nullptr;
    // Downstream first, so no stage reads a track that already ended.
    if (video && video != upright)
        video->stop();
    if (upright && upright != raw)
        upright->stop();
    if (raw)
        raw->stop();
    if (!raw)
        return;
    m_clock.cancel(std::exchange(m_brightnessTimer, 0));
    tracksChanged.emit();
    resolutionChanged.emit();
    if (std::exchange(m_videoCorners, std::nullopt))
        cornersChanged.emit();
    if (std::exchange(m_controls, std::nullopt))
        controlsChanged.emit();
    tuningChanged.emit();
    setBrightness(std::nullopt);
}

void MediaController::reopenVideo()
{
    stopVideoChain();
    const quint64 generation = ++m_videoGeneration;
    if (!m_prefs.camOn)
        return;
    auto done = [this, generation, alive = std::weak_ptr<bool>(m_alive)](VideoOpenResult result) {
        if (alive.expired() || generation != m_videoGeneration) {
            // A newer open started meanwhile: this one keeps nothing.
            if (result.track)
                result.track->stop();
            return;
        }
        videoOpened(std::move(result));
    };
    const std::optional<QString>& id = m_prefs.cameraId;
    if (id == kTestPatternSource) {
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
    m_cameraKey = keyOfOpenedSource();
    m_raw->setSizeListener(m_context.get(), [this] { resolutionChanged.emit(); });
    if (!m_error.isEmpty()) {
        m_error.clear();
        errorChanged.emit();
    }
    refreshDevices();
    rebuildRotation();
    resolutionChanged.emit();
    rawOpened();
}

void MediaController::rebuildRotation()
{
    const auto before = m_upright;
    m_upright = m_raw ? rotationStage(m_raw, m_prefs.rotation) : nullptr;
    rebuildStraightening();
    if (before && before != m_raw && before != m_upright)
        before->stop();
    tracksChanged.emit();
}

void MediaController::rebuildStraightening()
{
    const std::optional<Quad> quad = corners();
    if (m_videoInput == m_upright && m_videoCorners == quad && (m_video || !m_upright))
        return;
    const auto before = m_video;
    const auto beforeInput = m_videoInput;
    const bool cornersMoved = quad != m_videoCorners;
    m_video = m_upright ? straighteningStage(m_upright, quad) : nullptr;
    m_videoInput = m_upright;
    m_videoCorners = quad;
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
    m_backend->openMicrophone(m_prefs.micId, [this, generation, alive = std::weak_ptr<bool>(m_alive)](AudioOpenResult result) {
        if (alive.expired() || generation != m_micGeneration) {
            if (result.track)
                result.track->stop();
            return;
        }
        if (!result.track) {
            qCWarning(lcVideo).noquote() << texts::micUnavailable() << (result.error ? result.error->text() : QString());
            return;
        }
        m_audio = std::move(result.track);
        m_audio->setEnabled(m_prefs.micOn);
        refreshDevices();
        audioChanged.emit();
    });
}

} // namespace hl::video

namespace hl::video {

// Picture controls.

CameraControls* MediaController::camera() const
{
    return m_raw ? m_raw->controls().get() : nullptr;
}

QJsonObject MediaController::tuning() const
{
    const std::optional<QString> key = cameraKey();
    if (!key)
        return {};
    return m_tuningStore.value().toObject().value(*key).toObject();
}

void MediaController::rawOpened()
{
    m_controls = picture::probe(camera());
    controlsChanged.emit();
    tuningChanged.emit();
    applyTuning(tuning());
    applyHold();
    measureBrightness();
}

void MediaController::applyTuning(const QJsonObject& tuning)
{
    if (CameraControls* controls = camera(); controls && m_controls)
        picture::applyTuning(*controls, tuning, *m_controls);
}

void MediaController::releaseHold(const QJsonObject& tuning)
{
    if (!camera() || !m_controls)
        return;
    if (const auto released = picture::releasedTuning(tuning, *m_controls))
        applyTuning(*released);
}

void MediaController::applyHold()
{
    CameraControls* controls = camera();
    if (!m_holding || !controls || !m_controls)
        return;
    const auto& values = controls->settings().values;
    const auto time = values.find(picture::kExposureTime);
    const std::optional<double> exposureTime =
        time == values.end() ? std::nullopt : std::optional<double>(time->second);
    if (const auto held = picture::heldTuning(tuning(), *m_controls, exposureTime))
        applyTuning(*held);
}

void MediaController::storeTuning(const std::optional<QJsonObject>& record)
{
    const std::optional<QString> key = cameraKey();
    QJsonObject map = m_tuningStore.value().toObject();
    if (record)
        map.insert(*key, *record);
    else
        map.remove(*key);
    m_tuningStore.set(map);
}

void MediaController::setTuning(const QJsonObject& patch)
{
    if (!cameraKey())
        return;
    const QJsonObject before = tuning();
    QJsonObject record = before;
    for (auto it = patch.begin(); it != patch.end(); ++it)
        record.insert(it.key(), it.value());
    storeTuning(record);
    if (record == before)
        return;
    if (m_holding)
        releaseHold(before);
    applyTuning(record);
    applyHold();
    tuningChanged.emit();
}

void MediaController::resetPicture()
{
    if (!cameraKey())
        return;
    const QJsonObject before = tuning();
    storeTuning(std::nullopt);
    if (m_holding)
        releaseHold(before);
    if (CameraControls* controls = camera(); controls && m_controls)
        picture::applyAutomatic(*controls, *m_controls);
    applyHold();
    tuningChanged.emit();
}

void MediaController::holdExposure(bool on)
{
    m_holding = on;
    if (on)
        applyHold();
    else
        releaseHold(tuning());
}

void MediaController::measureBrightness()
{
    m_clock.cancel(m_brightnessTimer);
    setBrightness(m_raw ? picture::brightness(m_raw->currentFrame()) : std::nullopt);
    m_brightnessTimer = m_raw ? m_clock.callAfter(kBrightnessIntervalMs, [this] { measureBrightness(); }) : 0;
}

void MediaController::setBrightness(std::optional<double> value)
{
    if (value == m_brightness)
        return;
    m_brightness = value;
    brightnessChanged.emit();
}

} // namespace hl::video
