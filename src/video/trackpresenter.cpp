/*
 * Moves pictures from the media thread to a video sink on the GUI thread. onFrame() fills a
 * one-picture slot and posts a call at most once until present() empties it; m_mutex guards that
 * slot and its flag, while the other members belong to the GUI thread. setTrack() first detaches
 * from the old source, then signs up with the new one.
 */
#include "video/trackpresenter.h"

#include "video/framecoalescer.h"
#include "video/trackref.h"
#include "video/frameconversion.h"
#include "video/pictureframe.h"

#include <QMetaObject>
#include <QVideoSink>

namespace hl::video {

TrackPresenter::TrackPresenter(QObject* parent) : QObject(parent) { }

TrackPresenter::~TrackPresenter()
{
    detach();
}

void TrackPresenter::detach()
{
    if (m_track)
        m_track->removeSink(this); // no onFrame() after this
    m_track.reset();
    if (m_coalescer)
        m_coalescer->cancel(this);
    m_coalescer = nullptr;
    std::lock_guard lock(m_mutex);
    m_waiting = {};
    // Left set, this flag would keep the next track's onFrame() from ever posting.
    m_readyPosted = false;
}

void TrackPresenter::setTrack(TrackRef* ref)
{
    if (ref == m_ref)
        return;
    detach();
    m_ref = ref;
    if (ref) {
        m_track = ref->track();
        m_coalescer = &ref->coalescer();
        if (m_track)
            m_track->addSink(this);
    }
    // A new source starts blank rather than showing the last picture of the old one.
    if (m_sink)
        m_sink->setVideoFrame(QVideoFrame());
    if (!m_pictureSize.isEmpty()) {
        m_pictureSize = {};
        Q_EMIT pictureSizeChanged();
        Q_EMIT pictureFrameChanged();
    }
    Q_EMIT trackChanged();
}

void TrackPresenter::setVideoSink(QVideoSink* sink)
{
    if (sink == m_sink)
        return;
    m_sink = sink;
    Q_EMIT videoSinkChanged();
}

void TrackPresenter::setContainerSize(QSizeF size)
{
    if (size == m_container)
        return;
    m_container = size;
    Q_EMIT containerSizeChanged();
    Q_EMIT pictureFrameChanged();
}

QRectF TrackPresenter::pictureFrame() const
{
    return video::pictureFrame(m_container, QSizeF(m_pictureSize));
}

void TrackPresenter::onFrame(const media::VideoFrame& frame)
{
    // Converted before locking, so present() does not wait for the conversion.
    QVideoFrame copy = toQVideoFrame(frame);
    std::lock_guard lock(m_mutex);
    m_waiting = std::move(copy);
    if (m_readyPosted)
        return;
    m_readyPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_coalescer)
            m_coalescer->request(this, [this] { present(); });
    }, Qt::QueuedConnection);
}

void TrackPresenter::present()
{
    QVideoFrame frame;
    {
        std::lock_guard lock(m_mutex);
        // Slot and flag change under one lock, so a frame arriving afterwards posts a new call.
        frame = std::move(m_waiting);
        m_waiting = {};
        m_readyPosted = false;
    }
    // The slot is empty when detach() cleared it after the call was posted.
    if (!frame.isValid())
        return;
    if (m_sink)
        m_sink->setVideoFrame(frame);
    // Counts pictures taken from the slot, even while no sink is set.
    ++m_framesShown;
    if (frame.size() != m_pictureSize) {
        m_pictureSize = frame.size();
        Q_EMIT pictureSizeChanged();
        Q_EMIT pictureFrameChanged();
    }
    Q_EMIT pictureShown();
}

} // namespace hl::video
