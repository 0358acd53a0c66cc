#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace hl::media {
class VideoTrack;
}

namespace hl::video {

class FrameCoalescer;

// A video track handed to the views: VideoView shows it, the keystone editor edits over it. A
// new TrackRef stands for a new track, so views can tell a new picture by the object. It also
// names the batcher that paces the track's frames onto the screen.
class TrackRef : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the media session")

public:
    TrackRef(std::shared_ptr<media::VideoTrack> track, FrameCoalescer& coalescer, QObject* parent = nullptr);
    ~TrackRef() override;

    [[nodiscard]] const std::shared_ptr<media::VideoTrack>& track() const { return m_track; }
    [[nodiscard]] FrameCoalescer& coalescer() const { return m_coalescer; }

private:
    std::shared_ptr<media::VideoTrack> m_track;
    FrameCoalescer& m_coalescer;
};

} // namespace hl::video
