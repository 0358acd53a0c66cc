/*
 * Maps a track kind to its lowercase name; anything but Video gives "audio".
 */
#include "media/mediatrack.h"

namespace hl::media {

QString kindName(TrackKind kind)
{
    return kind == TrackKind::Video ? QStringLiteral("video") : QStringLiteral("audio");
}

} // namespace hl::media
