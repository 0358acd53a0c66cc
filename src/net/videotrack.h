#pragma once

#include "net/mediatrack.h"

#include <QByteArray>

#include <mutex>
#include <vector>

namespace hl::net {

// One picture in I420: a full-size Y plane and quarter-size U and V planes, rows packed without
// padding (strides width and (width + 1) / 2). The planes are implicitly shared, so copies are cheap
// and may cross threads.
struct VideoFrame {
    int width = 0;
    int height = 0;
    QByteArray y;
    QByteArray u;
    QByteArray v;
    qint64 timestampUs = 0; // monotonic capture time

    [[nodiscard]] int chromaWidth() const { return (width + 1) / 2; }
    [[nodiscard]] int chromaHeight() const { return (height + 1) / 2; }
    // True when the planes have the sizes the dimensions call for.
    [[nodiscard]] bool isValid() const;
    // A black-initialised frame of the given size.
    [[nodiscard]] static VideoFrame allocate(int width, int height);
};

// Receives the frames of a video track. Called on the producing thread (the media thread for the
// own camera, a decoder thread for a peer's video); must return quickly and not block.
class VideoFrameSink {
public:
    virtual ~VideoFrameSink() = default;
    virtual void onFrame(const VideoFrame& frame) = 0;
};

// A video track: something that produces frames and fans them out to sinks. Producers (the
// camera pipeline, the synthetic source, a peer's decoder) call deliver() on their own thread.
// Sinks may be added and removed from any thread; once removeSink() returns, that sink gets no
// further call.
class VideoTrack : public MediaTrack {
public:
    [[nodiscard]] Kind kind() const override { return Kind::Video; }

    void addSink(VideoFrameSink* sink);
    void removeSink(VideoFrameSink* sink);
    [[nodiscard]] int sinkCount() const;

protected:
    void deliver(const VideoFrame& frame);

private:
    // Held while frames are delivered, which is what makes removeSink() a barrier.
    mutable std::mutex m_mutex;
    std::vector<VideoFrameSink*> m_sinks;
};

} // namespace hl::net
