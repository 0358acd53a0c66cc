/*
 * Keeps a track together with a reference to its FrameCoalescer, which must therefore outlive this
 * object.
 */
#include "video/trackref.h"

#include "media/videotrack.h"

namespace hl::video {

TrackRef::TrackRef(std::shared_ptr<media::VideoTrack> track, FrameCoalescer& coalescer, QObject* parent)
    : QObject(parent), m_track(std::move(track)), m_coalescer(coalescer)
{
}

TrackRef::~TrackRef() = default;

} // namespace hl::video
