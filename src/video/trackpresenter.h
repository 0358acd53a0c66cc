#pragma once

#include "video/trackref.h"
#include "media/videotrack.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <mutex>

namespace hl::video {

class FrameCoalescer;

// Puts a track's frames into a VideoOutput's sink and reports the picture's size and its frame
// inside the view. On the media thread each frame is copied into the waiting slot (only the
// newest waits) and "frame ready" goes to the GUI thread once; the coalescer then shows it with
// every other picture's. Used by VideoView.
class TrackPresenter : public QObject, public media::FrameSink {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::video::TrackRef* track READ track WRITE setTrack NOTIFY trackChanged)
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(QSizeF containerSize READ containerSize WRITE setContainerSize NOTIFY containerSizeChanged)
    // The picture's own size; empty until its first frame.
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureSizeChanged)
    // Where the picture sits inside the container (fitted, centred).
    Q_PROPERTY(QRectF pictureFrame READ pictureFrame NOTIFY pictureFrameChanged)
    Q_PROPERTY(int framesShown READ framesShown NOTIFY pictureShown)

public:
    explicit TrackPresenter(QObject* parent = nullptr);
    ~TrackPresenter() override;

    // GUI thread.
    [[nodiscard]] TrackRef* track() const { return m_ref; }
    void setTrack(TrackRef* ref);
    [[nodiscard]] QVideoSink* videoSink() const { return m_sink; }
    void setVideoSink(QVideoSink* sink);
    [[nodiscard]] QSizeF containerSize() const { return m_container; }
    void setContainerSize(QSizeF size);
    [[nodiscard]] QSize pictureSize() const { return m_pictureSize; }
    [[nodiscard]] QRectF pictureFrame() const;
    [[nodiscard]] int framesShown() const { return m_framesShown; }

    // FrameSink: the media thread.
    void onFrame(const media::VideoFrame& frame) override;

Q_SIGNALS:
    void trackChanged();
    void videoSinkChanged();
    void containerSizeChanged();
    void pictureSizeChanged();
    void pictureFrameChanged();
    void pictureShown();

private:
    void detach();
    void present(); // GUI thread, from the coalescer

    QPointer<TrackRef> m_ref;
    std::shared_ptr<media::VideoTrack> m_track;
    FrameCoalescer* m_coalescer = nullptr;
    QPointer<QVideoSink> m_sink; // the VideoOutput owns it and may go first
    QSizeF m_container;
    QSize m_pictureSize;
    int m_framesShown = 0;

    std::mutex m_mutex;
    QVideoFrame m_waiting;
    bool m_readyPosted = false;
};

} // namespace hl::video
