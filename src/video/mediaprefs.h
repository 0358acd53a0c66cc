#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>

#include <optional>

namespace hl::video {

// The source kinds that `cameraId` may name instead of a camera's device id.
inline const QString kTestPatternSource = QStringLiteral("test-pattern");
inline const QString kVideoFileSource = QStringLiteral("video-file");
inline const QString kDevTestVideoSource = QStringLiteral("dev-test-video");

// True for the three source kinds above.
[[nodiscard]] bool isNonCameraSource(const std::optional<QString>& cameraId);

// The resolution preset's size: "720p" 1280 x 720, "1080p" 1920 x 1080, "4k" 3840 x 2160.
[[nodiscard]] QSize presetSize(const QString& quality);

// The media preferences (`media-prefs`). Read field by field over the defaults: a missing field,
// or one of the wrong type or outside its values, takes its default.
struct MediaPrefs {
    std::optional<QString> cameraId; // null: the system's default camera
    std::optional<QString> micId;    // null: the default microphone
    QString quality = QStringLiteral("1080p");
    bool camOn = true;
    bool micOn = true;
    int rotation = 0; // 0, 90, 180 or 270, clockwise

    [[nodiscard]] static MediaPrefs fromJson(const QJsonObject& stored);
    [[nodiscard]] QJsonObject toJson() const;
    // These preferences with the patch's fields laid over them.
    [[nodiscard]] MediaPrefs merged(const QJsonObject& patch) const;

    friend bool operator==(const MediaPrefs&, const MediaPrefs&) = default;
};

} // namespace hl::video
