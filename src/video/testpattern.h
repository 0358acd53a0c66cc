#pragma once

#include "media/videotrack.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTime>

#include <array>
#include <memory>

namespace hl::video {

class MediaThread;

// The moving picture shown when there is no camera: five card-shaped rectangles bobbing over a
// dark background of one random hue, a title and the time of day, redrawn at 15 frames per second.
class TestPattern {
public:
    static constexpr int kFramesPerSecond = 15;
    static constexpr int kCards = 5;

    // Card i of frame f: width 0.12 of the picture, height width x 88 / 63, left edge
    // 0.1 w + i x 1.25 card widths, top edge 0.3 h + sin((f + 12 i) / 20) x 6 pixels.
    [[nodiscard]] static std::array<QRectF, kCards> cardRects(QSize size, qint64 frame);
    // HSL(hue, 25 %, 12 %).
    [[nodiscard]] static QColor backgroundColor(int hue);
    // HSL((hue + 50 i) mod 360, 45 %, 45 %).
    [[nodiscard]] static QColor cardColor(int hue, int i);
    static constexpr QRgb kOutline = 0xff111111;
    static constexpr int kOutlineWidth = 6;

    // Paints frame f onto the image (of the picture's size).
    static void draw(QImage& image, qint64 frame, int hue, QTime time);

    // A new track drawing the pattern at the given size on the media thread, with a hue drawn at
    // random. The track stops drawing when stopped.
    [[nodiscard]] static std::shared_ptr<media::VideoTrack> start(const MediaThread& thread, QSize size);
};

} // namespace hl::video
