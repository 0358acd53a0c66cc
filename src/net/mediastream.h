#pragma once

#include "net/mediatrack.h"
#include "net/videotrack.h"

#include <memory>

namespace hl::net {

// A peer's incoming tracks, at most one of each kind. A new MediaStream object replaces the old
// one whenever a track arrives, so holders can tell a change by identity.
struct MediaStream {
    std::shared_ptr<VideoTrack> video;
    std::shared_ptr<AudioTrack> audio;
};

} // namespace hl::net
