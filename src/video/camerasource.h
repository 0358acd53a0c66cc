#pragma once

#include "video/mediabackend.h"

#include <QList>
#include <QSize>

#include <functional>
#include <memory>

namespace hl::video {

class CameraControls;
class MediaThread;

// A camera through Qt Multimedia: the format nearest the ideal size and frame rate, frames carried
// to the media thread and converted to I420 there.
class CameraSource {
public:
    // Makes the picture controls of the camera with that device id, or null.
    using ControlsFactory = std::function<std::shared_ptr<CameraControls>(const QString& deviceId)>;

    // What the choice of a format looks at.
    struct Format {
        QSize resolution;
        double minFrameRate = 0;
        double maxFrameRate = 0;
    };

    // The format closest to the ideal: the least sum of the relative distances of width, height
    // and frame rate (a rate inside the format's range is no distance). The first of equals wins;
    // -1 for an empty list.
    [[nodiscard]] static int chooseFormat(const QList<Format>& formats, QSize idealSize, double idealFrameRate);

    // Text of Qt's camera failure turned into a kind: "busy" means another program holds it.
    [[nodiscard]] static MediaError classify(const QString& errorString);

    static void open(const MediaThread& thread, const MediaBackend::CameraRequest& request,
                     const ControlsFactory& controls, MediaBackend::VideoDone done);
};

} // namespace hl::video
