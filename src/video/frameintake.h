#pragma once

#include "media/framepool.h"
#include "media/videotrack.h"

#include <QVideoFrame>

#include <functional>
#include <memory>
#include <mutex>

class QVideoSink;

namespace hl::video {

class MediaThread;

// Carries the frames of a Qt Multimedia video sink into a track: whichever thread Qt delivers on,
// only the newest frame waits, and the media thread converts it to I420 and delivers it. A slow
// media thread therefore drops frames instead of queueing them. Shared by the sink's connection
// and the posted work, so neither outlives the other's data.
class FrameIntake : public std::enable_shared_from_this<FrameIntake> {
public:
    FrameIntake(const MediaThread& thread, std::weak_ptr<media::VideoTrack> track);

    // Connects the sink's frames to this intake until close().
    static void connect(const std::shared_ptr<FrameIntake>& intake, QVideoSink* sink);

    // Any thread.
    void push(const QVideoFrame& frame);
    // No frame is taken or delivered after this returns, other than one being delivered now.
    void close();
    // GUI thread: called once, on the GUI thread, when the first frame has been delivered.
    void setFirstFrameHandler(QObject* context, std::function<void()> fn);

    // The producer of a track fed through an intake: stopping closes the intake, then releases the
    // source (its Qt objects, handed back to their own thread).
    class Producer final : public media::TrackProducer {
    public:
        Producer(std::shared_ptr<FrameIntake> intake, std::function<void()> release)
            : m_intake(std::move(intake)), m_release(std::move(release))
        {
        }
        ~Producer() override { stop(); }
        void stop() override
        {
            m_intake->close();
            if (auto release = std::exchange(m_release, nullptr))
                release();
        }

    private:
        std::shared_ptr<FrameIntake> m_intake;
        std::function<void()> m_release;
    };

private:
    void drain(); // media thread

    const MediaThread& m_thread;
    std::weak_ptr<media::VideoTrack> m_track;
    std::mutex m_mutex;
    QVideoFrame m_pending;
    bool m_scheduled = false;
    bool m_closed = false;
    QObject* m_firstFrameContext = nullptr;
    std::function<void()> m_firstFrame;
    media::FramePool m_pool; // media thread only
};

} // namespace hl::video
