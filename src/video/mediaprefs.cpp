/*
 * Converts the media preferences to and from JSON and checks each field on the way in. merged does
 * all the reading: fromJson layers defaults and stored values through it, and live patches can
 * take the same path, so both follow the same rules. A field that fails its check keeps the value
 * it had, without affecting the others.
 */
#include "video/mediaprefs.h"

#include "core/settingkeys.h"

namespace hl::video {

namespace {

// merged and toJson share these keys; respelling one makes values already stored under it go
// unread.
const QString kCameraId = QStringLiteral("cameraId");
const QString kMicId = QStringLiteral("micId");
const QString kQuality = QStringLiteral("quality");
const QString kCamOn = QStringLiteral("camOn");
const QString kMicOn = QStringLiteral("micOn");
const QString kRotation = QStringLiteral("rotation");

// Null is a value of its own here: it clears the choice, while a wrong type such as the number 5
// keeps the fallback.
std::optional<QString> optionalText(const QJsonValue& v, const std::optional<QString>& fallback)
{
    if (v.isNull())
        return std::nullopt;
    if (v.isString())
        return v.toString();
    return fallback;
}

QJsonValue optionalJson(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

bool isQuality(const QJsonValue& v)
{
    const QString q = v.toString();
    return v.isString() && (q == QLatin1String("720p") || q == QLatin1String("1080p") || q == QLatin1String("4k"));
}

bool isRotation(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    // Compared exactly, so 45, 360 and -90 are refused and the later toInt loses nothing.
    const double d = v.toDouble();
    return d == 0 || d == 90 || d == 180 || d == 270;
}

} // namespace

bool isNonCameraSource(const std::optional<QString>& cameraId)
{
    return cameraId
        && (*cameraId == kTestPatternSource || *cameraId == kVideoFileSource || *cameraId == kDevTestVideoSource);
}

QSize presetSize(const QString& quality)
{
    if (quality == QLatin1String("720p"))
        return {1280, 720};
    if (quality == QLatin1String("4k"))
        return {3840, 2160};
    // Taken for "1080p" and for any unknown text.
    return {1920, 1080};
}

MediaPrefs MediaPrefs::merged(const QJsonObject& patch) const
{
    MediaPrefs p = *this;
    if (patch.contains(kCameraId))
        p.cameraId = optionalText(patch.value(kCameraId), p.cameraId);
    if (patch.contains(kMicId))
        p.micId = optionalText(patch.value(kMicId), p.micId);
    // A missing key yields an undefined value, which fails the type checks here and below, so the
    // field stays as it was.
    if (isQuality(patch.value(kQuality)))
        p.quality = patch.value(kQuality).toString();
    if (patch.value(kCamOn).isBool())
        p.camOn = patch.value(kCamOn).toBool();
    if (patch.value(kMicOn).isBool())
        p.micOn = patch.value(kMicOn).toBool();
    if (isRotation(patch.value(kRotation)))
        p.rotation = patch.value(kRotation).toInt();
    return p;
}

MediaPrefs MediaPrefs::fromJson(const QJsonObject& stored)
{
    // Later layers win only where they are valid: a stored rotation of 45 leaves the default
    // rotation standing.
    return MediaPrefs{}.merged(settings::defaultMediaPrefs()).merged(stored);
}

QJsonObject MediaPrefs::toJson() const
{
    // Unset ids are written as null rather than left out, so reading them back clears any id the
    // defaults may give.
    return QJsonObject{{kCameraId, optionalJson(cameraId)}, {kMicId, optionalJson(micId)}, {kQuality, quality},
                       {kCamOn, camOn},       {kMicOn, micOn},               {kRotation, rotation}};
}

} // namespace hl::video
