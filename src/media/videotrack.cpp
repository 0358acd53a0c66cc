/*
 * Passes each frame from a producer to the registered sinks and remembers the latest one. One
 * mutex guards the sinks, frame, settings, listener and live flag, and deliver() holds it through
 * every sink call, so removeSink() and stop() wait for a delivery in progress. A sink must
 * therefore not call back into this track's locking methods, as the mutex is not recursive.
 */
#include "media/videotrack.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>

namespace hl::media {

namespace {
std::atomic<quint64> g_nextSerial{1};
} // namespace

VideoTrack::VideoTrack() : m_serial(g_nextSerial++) { }

VideoTrack::~VideoTrack()
{
    stop();
}

void VideoTrack::addSink(FrameSink* sink)
{
    std::lock_guard lock(m_mutex);
    // A stopped track takes no new sinks, and adding the same sink twice still gives it each frame
    // once.
    if (m_live && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void VideoTrack::removeSink(FrameSink* sink)
{
    std::lock_guard lock(m_mutex);
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

int VideoTrack::sinkCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_sinks.size());
}

VideoFrame VideoTrack::currentFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

bool VideoTrack::isLive() const
{
    std::lock_guard lock(m_mutex);
    return m_live;
}

VideoTrack::Settings VideoTrack::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void VideoTrack::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_live)
            return;
        // Cleared under the lock, so a delivery that was waiting for it finds the track ended and
        // returns without touching the sinks.
        m_live = false;
        m_sinks.clear();
        m_current = {};
        m_listener = nullptr;
    }
    // Outside the lock: a stage's producer waits for its input's delivery, which may be about to
    // call deliver() here.
    if (m_producer)
        m_producer->stop();
}

void VideoTrack::setProducer(std::unique_ptr<TrackProducer> producer)
{
    m_producer = std::move(producer);
}

void VideoTrack::setSettings(const Settings& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

void VideoTrack::setSizeListener(QObject* context, std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    m_listenerContext = context;
    m_listener = std::move(fn);
}

void VideoTrack::deliver(const VideoFrame& frame)
{
    std::lock_guard lock(m_mutex);
    if (!m_live)
        return;
    m_current = frame;
    // After settings of 640x480, a first 1280x720 frame updates them and notifies once; later
    // frames of that size do not. A first frame matching the settings notifies nobody.
    if (frame.width() != m_settings.width || frame.height() != m_settings.height) {
        m_settings.width = frame.width();
        m_settings.height = frame.height();
        // Queued, so the listener runs from its context's event loop, after this call has been
        // posted, and not on the producer's thread under the lock.
        if (m_listener && m_listenerContext)
            QMetaObject::invokeMethod(m_listenerContext.data(), m_listener, Qt::QueuedConnection);
    }
    for (FrameSink* sink : m_sinks)
        sink->onFrame(frame);
}

} // namespace hl::media
