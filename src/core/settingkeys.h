/*
 * Names the keys of the stored values and gives each setting its default. PersistedSetting's
 * constructor without an explicit default asks defaultFor(), which compares the key with the names
 * in turn. The type of a default matters as much as its value, because text() and flag() fall back
 * to it when the stored value has another type. A new setting therefore needs both a key and a
 * branch in defaultFor().
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace hl::settings {

// Keys of the local store and their defaults. Every value is stored as JSON text.
inline const QString kPlayerName = QStringLiteral("player-name");
inline const QString kSignalUrl = QStringLiteral("signal-url");
inline const QString kHideCode = QStringLiteral("hide-code");
inline const QString kMediaPrefs = QStringLiteral("media-prefs");
inline const QString kKeystone = QStringLiteral("keystone");
inline const QString kCameraTuning = QStringLiteral("camera-tuning");
inline const QString kDetectionAreas = QStringLiteral("detection-areas");
inline const QString kSaveSamples = QStringLiteral("save-samples");
inline const QString kDeck = QStringLiteral("deck");
inline const QString kDeckOnly = QStringLiteral("deck-only");
inline const QString kTrackCards = QStringLiteral("track-cards");
inline const QString kShowTracking = QStringLiteral("show-tracking");
inline const QString kCameraLayout = QStringLiteral("camera-layout");
inline const QString kDice3d = QStringLiteral("dice-3d");
inline const QString kLogHideTracking = QStringLiteral("log-hide-tracking");
// Kept by the identity store, not as settings.
inline const QString kTableIdentities = QStringLiteral("table-identities");
// Only the start of a key; what follows it tells the entries apart. The ':' passes unchanged
// through the disk store's key encoding.
inline const QString kClaimPrefix = QStringLiteral("claim:");
// Per-window store.
inline const QString kWindowPeer = QStringLiteral("peer");

// The signaling server address built into the program.
inline QString defaultSignalUrl()
{
    // The macro has to expand to a plain string literal, or QStringLiteral does not compile.
    return QStringLiteral(HEARTHLARK_SIGNAL_URL);
}

inline QJsonObject defaultMediaPrefs()
{
    return QJsonObject{{QStringLiteral("cameraId"), QJsonValue::Null},
                       {QStringLiteral("micId"), QJsonValue::Null},
                       {QStringLiteral("quality"), QStringLiteral("1080p")},
                       {QStringLiteral("camOn"), true},
                       {QStringLiteral("micOn"), true},
                       {QStringLiteral("rotation"), 0}};
}

// The default of every setting key; Undefined for a key that is not a setting.
inline QJsonValue defaultFor(const QString& key)
{
    // An empty string rather than Null, so the value counts as text from the start.
    if (key == kPlayerName)
        return QString();
    if (key == kSignalUrl)
        return defaultSignalUrl();
    if (key == kMediaPrefs)
        return defaultMediaPrefs();
    if (key == kKeystone || key == kCameraTuning || key == kDetectionAreas)
        return QJsonObject{};
    // Null keeps "no deck" distinct from the Undefined of an unknown key; text() reads it as an
    // empty string.
    if (key == kDeck)
        return QJsonValue::Null;
    if (key == kCameraLayout)
        return QStringLiteral("grid");
    if (key == kHideCode || key == kSaveSamples || key == kLogHideTracking)
        return false;
    if (key == kDeckOnly || key == kTrackCards || key == kShowTracking || key == kDice3d)
        return true;
    return QJsonValue::Undefined;
}

} // namespace hl::settings
