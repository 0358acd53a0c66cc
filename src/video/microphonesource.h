#pragma once

#include "video/mediabackend.h"

#include <optional>

namespace hl::video {

class MediaThread;

// The microphone through Qt Multimedia's audio input, captured on the media thread as 48 kHz
// mono 16-bit samples into the track's ring.
class MicrophoneSource {
public:
    static void open(MediaThread& thread, const std::optional<QString>& deviceId, MediaBackend::AudioDone done);
};

} // namespace hl::video
