/*
 * Places a processor between two tracks. start() creates the output track, gives it the stage as
 * its producer and registers the stage as a sink of the input; each input frame then passes
 * through the processor to the output until stop() or a failure.
 */
#include "video/framestage.h"

#include "video/videolog.h"

namespace hl::video {

std::shared_ptr<media::VideoTrack> FrameStage::start(std::shared_ptr<media::VideoTrack> input, std::unique_ptr<FrameProcessor> processor)
{
    auto output = std::make_shared<media::VideoTrack>();
    const QString hint = input->contentHint();
    output->setContentHint(hint.isEmpty() ? QStringLiteral("detail") : hint);
    // The stage gets a plain pointer to the output, because a shared one would make the track and
    // the stage keep each other alive.
    auto* stage = new FrameStage(input, std::move(processor), output.get());
    output->setProducer(std::unique_ptr<media::TrackProducer>(stage));
    input->addSink(stage);
    stage->m_attached = true;
    return output;
}

FrameStage::FrameStage(std::shared_ptr<media::VideoTrack> input, std::unique_ptr<FrameProcessor> processor, media::VideoTrack* output)
    : m_input(std::move(input)), m_processor(std::move(processor)), m_output(output)
{
}

FrameStage::~FrameStage()
{
    stop();
}

void FrameStage::stop()
{
    if (!m_attached)
        return;
    // Cleared first, so the stop() in the destructor does nothing after an explicit one.
    m_attached = false;
    // Returns once a delivery in progress on the input is over: no onFrame() after this.
    m_input->removeSink(this);
}

void FrameStage::onFrame(const media::VideoFrame& frame)
{
    if (m_failed)
        return;
    media::VideoFrame out = m_processor->process(frame);
    if (out.isNull()) {
        // Set for good, so the warning is logged once and not for every later frame.
        m_failed = true;
        qCWarning(lcVideo) << m_processor->name() << "stage failed on a" << frame.width() << "x" << frame.height()
                           << "frame; its track delivers no more frames";
        return;
    }
    // Overwrites whatever time the processor set, keeping the output on the input's timeline.
    out.timestampUs = frame.timestampUs;
    m_output->deliver(out);
}

} // namespace hl::video
