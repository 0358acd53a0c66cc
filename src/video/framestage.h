#pragma once

#include "media/videotrack.h"

#include <QString>

#include <memory>

namespace hl::video {

// The per-frame work of a stage: one output frame for each input frame, keeping its timestamp.
// Runs on the thread that delivers the input (the media thread), one frame at a time.
class FrameProcessor {
public:
    virtual ~FrameProcessor() = default;
    // A null frame means the stage failed; it then passes nothing on for good.
    [[nodiscard]] virtual media::VideoFrame process(const media::VideoFrame& input) = 0;
    // For the diagnostic log.
    [[nodiscard]] virtual QString name() const = 0;
};

// A stage between two tracks: reads every frame of its input and delivers the processor's result
// on a new output track, which owns the stage. Stopping the output detaches from the input and
// leaves the input running.
class FrameStage final : public media::TrackProducer, public media::FrameSink {
public:
    // The new output track. Its content hint is the input's, or "detail" when the input has none.
    [[nodiscard]] static std::shared_ptr<media::VideoTrack> start(std::shared_ptr<media::VideoTrack> input,
                                                          std::unique_ptr<FrameProcessor> processor);

    ~FrameStage() override;

    // TrackProducer, GUI thread.
    void stop() override;
    // FrameSink, the input's thread.
    void onFrame(const media::VideoFrame& frame) override;

private:
    FrameStage(std::shared_ptr<media::VideoTrack> input, std::unique_ptr<FrameProcessor> processor, media::VideoTrack* output);

    std::shared_ptr<media::VideoTrack> m_input;
    std::unique_ptr<FrameProcessor> m_processor;
    media::VideoTrack* m_output; // owns this stage
    bool m_failed = false;
    bool m_attached = false;
};

} // namespace hl::video
