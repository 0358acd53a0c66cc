#pragma once

#include "media/audiotrack.h"
#include "media/videotrack.h"

#include <memory>

namespace hl::net {

// A peer's incoming tracks, at most one of each kind. A new MediaStream object replaces the old
// one whenever a track arrives, so holders can tell a change by identity.
struct MediaStream {
    std::shared_ptr<media::VideoTrack> video;
    std::shared_ptr<media::AudioTrack> audio;
};

} // namespace hl::net
