#pragma once

#include <QString>

namespace hl::video {

// Why opening a camera, a video file or the microphone failed.
struct MediaError {
    enum class Kind {
        PermissionDenied,
        NotFound,   // no such device, or its constraints cannot be met
        InUse,      // held by another program
        Other,
    };
    Kind kind = Kind::Other;
    QString message; // the failure's own words, shown for Other

    // The text the player sees.
    [[nodiscard]] QString text() const;

    [[nodiscard]] static MediaError other(const QString& message) { return {Kind::Other, message}; }
};

} // namespace hl::video
