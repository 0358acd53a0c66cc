#pragma once

#include "media/mediatrack.h"
#include "media/videoframe.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

namespace hl::media {

// Receives the frames of a video track, on the thread that produces them (the media thread for
// the own camera, a decoder thread for a peer's video). Must return quickly and must not add or
// remove sinks of the same track.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void onFrame(const VideoFrame& frame) = 0;
};

// What makes a track's frames: a source, a stage reading another track, a peer's decoder. The
// track owns it.
class TrackProducer {
public:
    virtual ~TrackProducer() = default;
    // GUI thread. Releases the source or detaches from the input; called once, after the track
    // has stopped passing frames on. Objects on other threads are handed back with deleteLater().
    virtual void stop() = 0;
};

// A live video track. Its identity is the object: every rebuilt stage and every newly opened
// source makes a new one, and holders compare pointers to tell a new picture.
//
// Threads: the producer calls deliver() on its own thread; sinks are added and removed from any
// thread, and once removeSink() or stop() returns that sink gets no further call. stop() and the
// setters run on the GUI thread.
class VideoTrack : public MediaTrack {
public:
    struct Settings {
        int width = 0;
        int height = 0;
        QString deviceId; // the camera's device id; empty for other sources
    };

    VideoTrack();
    ~VideoTrack() override;

    [[nodiscard]] TrackKind kind() const override { return TrackKind::Video; }

    // Any thread.
    void addSink(FrameSink* sink);
    void removeSink(FrameSink* sink);
    [[nodiscard]] int sinkCount() const;
    // The last frame delivered, or a null frame before the first one and after stop().
    [[nodiscard]] VideoFrame currentFrame() const;
    [[nodiscard]] bool isLive() const;
    [[nodiscard]] Settings settings() const;
    // A number that grows with every track made, for diagnostics.
    [[nodiscard]] quint64 serial() const { return m_serial; }

    // GUI thread.
    // Ends the track for good: no frame reaches a sink after it returns, then the producer stops.
    // Does nothing the second time. Stopping a stage's track never stops its input.
    void stop();
    [[nodiscard]] QString contentHint() const { return m_contentHint; }
    void setContentHint(const QString& hint) { m_contentHint = hint; }
    void setProducer(std::unique_ptr<TrackProducer> producer);
    // The size a source reports before its first frame, and the camera's device id.
    void setSettings(const Settings& settings);
    // Calls fn on the context's thread after each frame whose size differs from the settings;
    // nothing once the context is gone. One listener at a time.
    void setSizeListener(QObject* context, std::function<void()> fn);

    // The producer's thread.
    void deliver(const VideoFrame& frame);

private:
    const quint64 m_serial;
    mutable std::mutex m_mutex; // held while frames are delivered: that makes removal a barrier
    std::vector<FrameSink*> m_sinks;
    VideoFrame m_current;
    Settings m_settings;
    bool m_live = true;
    QPointer<QObject> m_listenerContext;
    std::function<void()> m_listener;

    QString m_contentHint;
    std::unique_ptr<TrackProducer> m_producer;
};

} // namespace hl::media
