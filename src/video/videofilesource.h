#pragma once

#include "video/mediabackend.h"

#include <QUrl>

namespace hl::video {

class MediaThread;

// A video file (or a clip from an address) played muted and in a loop through Qt Multimedia, as
// a track. The open succeeds with the first frame; "Couldn't load that video." when the player
// fails, "That video has no picture." when the media has no video.
class VideoFileSource {
public:
    static void open(const MediaThread& thread, const QUrl& url, MediaBackend::VideoDone done);
};

} // namespace hl::video
