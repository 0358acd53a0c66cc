/*
 * Hands frames from Qt's delivering thread to the media thread through a single slot guarded by a
 * mutex. push() fills the slot and posts a drain() unless one is already due; drain() empties it,
 * converts the frame and delivers it to the track. close() makes both of them do nothing.
 */
#include "video/frameintake.h"

#include "video/frameconversion.h"
#include "video/mediathread.h"
#include "media/videotrack.h"

#include <QPointer>
#include <QVideoSink>

namespace hl::video {

FrameIntake::FrameIntake(const MediaThread& thread, std::weak_ptr<media::VideoTrack> track)
    : m_thread(thread), m_track(std::move(track))
{
}

void FrameIntake::connect(const std::shared_ptr<FrameIntake>& intake, QVideoSink* sink)
{
    // Direct: Qt may emit on its own streaming thread; push() only swaps the waiting frame.
    QObject::connect(sink, &QVideoSink::videoFrameChanged, sink,
                     [intake](const QVideoFrame& frame) { intake->push(frame); }, Qt::DirectConnection);
}

void FrameIntake::push(const QVideoFrame& frame)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_pending = frame;
    // The drain already posted will take the frame just stored: three pushes before it runs cost
    // one conversion, that of the third.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Weak, so work still queued does not keep a discarded intake alive.
    m_thread.post([self = weak_from_this()] {
        if (auto intake = self.lock())
            intake->drain();
    });
}

void FrameIntake::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_pending = {};
    m_firstFrame = nullptr;
}

void FrameIntake::setFirstFrameHandler(QObject* context, std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    m_firstFrameContext = context;
    m_firstFrame = std::move(fn);
}

void FrameIntake::drain()
{
    QVideoFrame frame;
    {
        // The flag is cleared under the same lock that empties the slot, so a push right after it
        // posts a new drain. The lock is released before the conversion to keep push() from
        // waiting on it.
        std::lock_guard lock(m_mutex);
        m_scheduled = false;
        if (m_closed)
            return;
        frame = std::move(m_pending);
        m_pending = {};
    }
    const media::VideoFrame converted = toI420(frame, m_pool, media::monotonicMicroseconds());
    if (converted.isNull())
        return;
    auto track = m_track.lock();
    if (!track)
        return;
    track->deliver(converted);
    std::lock_guard lock(m_mutex);
    // Checked again because close() may have run during the conversion or delivery.
    if (m_firstFrame && !m_closed) {
        QMetaObject::invokeMethod(m_firstFrameContext, std::move(m_firstFrame), Qt::QueuedConnection);
        m_firstFrame = nullptr;
    }
}

} // namespace hl::video
