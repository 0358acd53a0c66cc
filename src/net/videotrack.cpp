/*
 * Checks and allocates I420 pictures, and passes each delivered frame to the registered sinks in
 * turn, under the lock that guards their list.
 */
#include "net/videotrack.h"

#include <algorithm>

namespace hl::net {

bool VideoFrame::isValid() const
{
    // Odd sizes round the chroma up: 5x3 needs 15 Y bytes and 3 * 2 = 6 in U and in V.
    return width > 0 && height > 0 && y.size() == qsizetype(width) * height
        && u.size() == qsizetype(chromaWidth()) * chromaHeight() && v.size() == u.size();
}

VideoFrame VideoFrame::allocate(int width, int height)
{
    VideoFrame f;
    f.width = width;
    f.height = height;
    f.y = QByteArray(qsizetype(width) * height, char(16));
    f.u = QByteArray(qsizetype(f.chromaWidth()) * f.chromaHeight(), char(128));
    f.v = f.u;
    f.v.detach();
    return f;
}

void VideoTrack::addSink(VideoFrameSink* sink)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void VideoTrack::removeSink(VideoFrameSink* sink)
{
    std::lock_guard lock(m_mutex);
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

int VideoTrack::sinkCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_sinks.size());
}

void VideoTrack::deliver(const VideoFrame& frame)
{
    // The mutex is not recursive, so a sink must not add, remove or count sinks of this track from
    // onFrame().
    std::lock_guard lock(m_mutex);
    for (VideoFrameSink* sink : m_sinks)
        sink->onFrame(frame);
}

} // namespace hl::net
