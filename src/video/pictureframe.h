#pragma once

#include <QRectF>
#include <QSizeF>

namespace hl::video {

// The rectangle a picture covers inside its container when scaled to fit without cropping and
// centred. Overlays on a picture and clicks on it are placed in this frame. While the picture's
// size is unknown (empty) the frame is the whole container.
[[nodiscard]] QRectF pictureFrame(QSizeF container, QSizeF picture);

} // namespace hl::video
