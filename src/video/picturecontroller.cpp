/*
 * Applies the stored tuning of the current camera, holds its exposure on request and measures the
 * picture's brightness on a repeating timer. Tunings sit in one stored map under the camera's key.
 * A new source is probed first, then gets its tuning and last the hold. A changed tuning is
 * stored, the old hold released, and the new values and the hold applied again in that order.
 */
#include "video/picturecontroller.h"

#include "core/clock.h"
#include "core/settingkeys.h"

namespace hl::video {

PictureController::PictureController(KeyValueStore& store, Clock& clock)
    : m_clock(clock), m_tuningStore(store, settings::kCameraTuning)
{
}

PictureController::~PictureController()
{
    // The pending callback captures this object, so it must not outlive it.
    m_clock.cancel(m_brightnessTimer);
}

void PictureController::setSource(std::shared_ptr<media::VideoTrack> raw, std::shared_ptr<CameraControls> camera,
                                  std::optional<QString> cameraKey)
{
    const bool had = m_raw != nullptr;
    // Runs before the members below are replaced, since the release needs the old camera, its
    // controls and its key.
    if (had && m_holding)
        releaseHold(tuning()); // the camera goes back to choosing its exposure as we let go of it
    m_clock.cancel(std::exchange(m_brightnessTimer, 0));
    m_raw = std::move(raw);
    m_camera = m_raw ? std::move(camera) : nullptr;
    m_cameraKey = m_raw ? std::move(cameraKey) : std::nullopt;
    if (!m_raw) {
        // Going from no source to no source emits nothing.
        if (!had)
            return;
        if (std::exchange(m_controls, std::nullopt))
            controlsChanged.emit();
        tuningChanged.emit();
        setBrightness(std::nullopt);
        return;
    }
    m_controls = picture::probe(m_camera.get());
    controlsChanged.emit();
    tuningChanged.emit();
    applyTuning(tuning());
    applyHold();
    measureBrightness();
}

QJsonObject PictureController::tuning() const
{
    // Without a key there is no record, and callers get an empty object.
    if (!m_cameraKey)
        return {};
    return m_tuningStore.value().toObject().value(*m_cameraKey).toObject();
}

void PictureController::applyTuning(const QJsonObject& tuning)
{
    if (m_camera && m_controls)
        picture::applyTuning(*m_camera, tuning, *m_controls);
}

void PictureController::releaseHold(const QJsonObject& tuning)
{
    if (!m_camera || !m_controls)
        return;
    if (const auto released = picture::releasedTuning(tuning, *m_controls))
        applyTuning(*released);
}

void PictureController::applyHold()
{
    if (!m_holding || !m_camera || !m_controls)
        return;
    // A camera that reports no exposure time passes an empty optional on to heldTuning().
    const auto& values = m_camera->settings().values;
    const auto time = values.find(picture::kExposureTime);
    const std::optional<double> exposureTime =
        time == values.end() ? std::nullopt : std::optional<double>(time->second);
    if (const auto held = picture::heldTuning(tuning(), *m_controls, exposureTime))
        applyTuning(*held);
}

void PictureController::storeTuning(const std::optional<QJsonObject>& record)
{
    // Rewrites the whole map with one entry changed, so other cameras keep theirs. Callers must
    // have checked that m_cameraKey is set.
    QJsonObject map = m_tuningStore.value().toObject();
    if (record)
        map.insert(*m_cameraKey, *record);
    else
        map.remove(*m_cameraKey);
    m_tuningStore.set(map);
}

void PictureController::setTuning(const QJsonObject& patch)
{
    if (!m_cameraKey)
        return;
    const QJsonObject before = tuning();
    QJsonObject record = before;
    // Merges key by key: a record {a: 1, b: 2} patched with {b: 3} becomes {a: 1, b: 3}.
    for (auto it = patch.begin(); it != patch.end(); ++it)
        record.insert(it.key(), it.value());
    storeTuning(record);
    if (record == before)
        return;
    // Released with the earlier record, because tuning() already returns the new one.
    if (m_holding)
        releaseHold(before);
    applyTuning(record);
    applyHold();
    tuningChanged.emit();
}

void PictureController::resetPicture()
{
    if (!m_cameraKey)
        return;
    const QJsonObject before = tuning();
    storeTuning(std::nullopt);
    if (m_holding)
        releaseHold(before);
    if (m_camera && m_controls)
        picture::applyAutomatic(*m_camera, *m_controls);
    applyHold();
    tuningChanged.emit();
}

void PictureController::holdExposure(bool on)
{
    // The flag is set first because applyHold() tests it. It also stays set without a camera, so
    // setSource() can hold the next one.
    m_holding = on;
    if (on)
        applyHold();
    else
        releaseHold(tuning());
}

void PictureController::measureBrightness()
{
    m_clock.cancel(m_brightnessTimer);
    setBrightness(m_raw ? picture::brightness(m_raw->currentFrame()) : std::nullopt);
    // Each measurement schedules the next while there is a source.
    m_brightnessTimer = m_raw ? m_clock.callAfter(kBrightnessIntervalMs, [this] { measureBrightness(); }) : 0;
}

void PictureController::setBrightness(std::optional<double> value)
{
    // Listeners hear only of changes, including those to or from no value.
    if (value == m_brightness)
        return;
    m_brightness = value;
    brightnessChanged.emit();
}

} // namespace hl::video
