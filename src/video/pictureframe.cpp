/*
 * Fits the picture by the smaller of the two scale factors and splits the spare room evenly: 1920
 * x 1080 in 1000 x 1000 gives 1000 x 562.5 at y 218.75.
 */
#include "video/pictureframe.h"

#include <algorithm>

namespace hl::video {

QRectF pictureFrame(QSizeF container, QSizeF picture)
{
    // Written as negated comparisons so that NaN sizes also take this way out, before the
    // divisions.
    if (!(picture.width() > 0) || !(picture.height() > 0))
        return {QPointF(0, 0), container};
    const double k = std::min(container.width() / picture.width(), container.height() / picture.height());
    const double w = picture.width() * k;
    const double h = picture.height() * k;
    return {(container.width() - w) / 2, (container.height() - h) / 2, w, h};
}

} // namespace hl::video
