#pragma once

// A recognition worker the tests drive by hand: it records what the client posts and answers only
// when told. Its factory counts the workers made and points at the live one.

#include "media/framepool.h"
#include "media/videotrack.h"
#include "recognition/worker/workerport.h"
#include "video/frameconversion.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

namespace hl::test {

using recognition::CardRef;
using recognition::Finder;
using recognition::FromWorker;
using recognition::IdentifyMessage;
using recognition::IdentifyResult;
using recognition::Quad;
using recognition::ToWorker;
using recognition::WorkerPort;

class FakeWorker final : public WorkerPort {
public:
    struct Shared {
        std::vector<ToWorker> posted; // by every worker made, in order
        FakeWorker* live = nullptr;
        int made = 0;
        // Called after each post, e.g. to answer at once.
        std::function<void(FakeWorker&, const ToWorker&)> onPost;
    };

    explicit FakeWorker(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) { m_shared->live = this; }
    ~FakeWorker() override
    {
        if (m_shared->live == this)
            m_shared->live = nullptr;
    }

    void post(ToWorker message) override
    {
        m_shared->posted.push_back(std::move(message));
        if (m_shared->onPost)
            m_shared->onPost(*this, m_shared->posted.back());
    }
    void answer(const FromWorker& message) { received.emit(message); }
    void crash(const QString& message) { crashed.emit(message); }

    static std::function<std::unique_ptr<WorkerPort>()> factory(const std::shared_ptr<Shared>& shared)
    {
        return [shared]() -> std::unique_ptr<WorkerPort> {
            ++shared->made;
            return std::make_unique<FakeWorker>(shared);
        };
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// The ids of the identify requests posted, in order.
inline std::vector<int> identifyIds(const FakeWorker::Shared& shared)
{
    std::vector<int> ids;
    for (const ToWorker& m : shared.posted)
        if (const auto* identify = std::get_if<IdentifyMessage>(&m))
            ids.push_back(identify->id);
    return ids;
}

// A live video track that has shown one frame of a plain colour.
inline std::shared_ptr<media::VideoTrack> trackWithFrame(QSize size = {320, 180}, QColor colour = Qt::darkGreen)
{
    static media::FramePool pool(8);
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    auto track = std::make_shared<media::VideoTrack>();
    track->deliver(video::toI420(image, pool, 0));
    return track;
}

inline IdentifyResult resultNamed(const QString& name, const QString& id, double score = 0.91, bool confident = true)
{
    IdentifyResult r;
    r.quad = Quad{QPointF(0.2, 0.2), QPointF(0.4, 0.2), QPointF(0.4, 0.5), QPointF(0.2, 0.5)};
    r.candidates = {{CardRef{id, name, std::nullopt, QStringLiteral("cmr"), QStringLiteral("472")}, score, false}};
    r.confident = confident;
    r.finder = Finder::Detector;
    r.timing = {12, 30, 3};
    r.backend = QStringLiteral("cpu");
    r.modelVersion = QStringLiteral("demo-1");
    return r;
}

} // namespace hl::test
