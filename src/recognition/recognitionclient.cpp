/*
 * Carries requests to a worker port and routes its messages back to the callers. A request passes
 * prepare(), which grabs a frame if needed, starts the worker through ensure() and stores the
 * callback under a new id; the reply reaches onMessage(), which removes that entry and calls it.
 * Status changes go through setStatus(), which also lets ensure() send another init. A crash and
 * dispose() both empty the waiting table through failAll(), but only after a crash can a later
 * request start a new worker.
 */
#include "recognition/recognitionclient.h"

#include "media/videotrack.h"
#include "video/frameconversion.h"

#include <QTimer>

namespace hl::recognition {

namespace {

// Joins several lambdas into one callable, so that std::visit picks the one matching the message's
// type.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace

RecognitionClient::RecognitionClient(QUrl modelsUrl, WorkerFactory factory)
    : m_modelsUrl(std::move(modelsUrl)), m_factory(std::move(factory))
{
}

RecognitionClient::~RecognitionClient()
{
    // Callers still waiting when the client is destroyed are answered with "stopped" as well.
    dispose();
}

void RecognitionClient::ensure()
{
    if (m_disposed)
        return;
    if (!m_worker) {
        // The factory is asked again on each call while there is no worker, so an earlier failure
        // isn't final.
        m_worker = m_factory ? m_factory() : nullptr;
        if (!m_worker) {
            setStatus(RecognitionStatus::unavailable(texts::unavailable()));
            return;
        }
        m_workerSubscriptions += m_worker->received.on([this](const FromWorker& message) { onMessage(message); });
        m_workerSubscriptions += m_worker->crashed.on([this](const QString& message) { onCrashed(message); });
        if (m_saveSamples)
            m_worker->post(ConfigMessage{true});
        if (!m_catalogue.isEmpty())
            m_worker->post(CatalogueMessage{m_catalogue});
    }
    using State = RecognitionStatus::State;
    if (m_status.state != State::Loading && m_status.state != State::Ready && !m_initSent) {
        // Set before posting: should the port report a status from inside post(), setStatus()
        // clears the flag, and setting it afterwards would leave it stuck.
        m_initSent = true;
        m_worker->post(InitMessage{m_modelsUrl.toString()});
    }
}

void RecognitionClient::setCatalogue(const QStringList& names)
{
    m_catalogue = names;
    if (m_worker)
        m_worker->post(CatalogueMessage{names});
}

void RecognitionClient::configure(bool saveSamples)
{
    m_saveSamples = saveSamples;
    if (m_worker)
        m_worker->post(ConfigMessage{saveSamples});
}

template <typename T>
int RecognitionClient::prepare(const Done<T>& done, const media::VideoTrack* track, QImage* frame)
{
    // The checks run from cheapest to costliest, so a request without a camera picture fails
    // before a worker is started for it.
    if (m_disposed) {
        done(Outcome<T>::failure(texts::stopped()));
        return 0;
    }
    if (frame) {
        std::optional<QImage> grabbed = track ? video::grabFrame(*track) : std::nullopt;
        if (!grabbed) {
            done(Outcome<T>::failure(texts::cameraOff()));
            return 0;
        }
        *frame = std::move(*grabbed);
    }
    ensure();
    if (!m_worker) {
        done(Outcome<T>::failure(texts::unavailable()));
        return 0;
    }
    // Ids start at 1, which leaves 0 free to mean "not sent". The callback is stored before the
    // caller posts, so even an immediate answer finds it.
    const int id = m_nextId++;
    m_waiting.emplace(id, done);
    return id;
}

void RecognitionClient::identify(const media::VideoTrack* track, QPointF point, std::optional<QStringList> deck,
                                 std::optional<Quad> quad, Done<IdentifyResult> done)
{
    IdentifyMessage message;
    message.id = prepare(done, track, &message.frame);
    if (message.id == 0)
        return;
    message.point = point;
    message.deck = std::move(deck);
    message.quad = quad;
    m_worker->post(std::move(message));
}

void RecognitionClient::edit(const TrackingEdit& edit, Done<bool> done)
{
    const int id = prepare(done);
    if (id != 0)
        m_worker->post(EditMessage{id, edit});
}

void RecognitionClient::scan(const media::VideoTrack* track, bool reset, std::vector<PlayArea> areas,
                             std::optional<QStringList> deck, Done<ScanResult> done)
{
    ScanMessage message;
    message.id = prepare(done, track, &message.frame);
    if (message.id == 0)
        return;
    message.reset = reset;
    message.areas = std::move(areas);
    message.deck = std::move(deck);
    m_worker->post(std::move(message));
}

void RecognitionClient::onMessage(const FromWorker& message)
{
    // Answers to requests: the waiting caller, forgotten first; none for an unknown id.
    const auto answer = [this](int id, const auto& deliver) {
        const auto found = m_waiting.find(id);
        if (found == m_waiting.end())
            return;
        // The entry is taken out before the callback runs, so a callback that sends new requests
        // or disposes the client can't cause a second answer to this one.
        Waiting waiting = std::move(found->second);
        m_waiting.erase(found);
        deliver(waiting);
    };
    const auto fail = [](Waiting& waiting, const QString& text) {
        std::visit([&](auto& done) { done({std::nullopt, text}); }, waiting);
    };
    // An answer of the kind the caller waits for; any other kind fails it.
    const auto reply = [&](int id, const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // The value's type selects the callback type: a bool answering an id that waits for a
        // ScanResult finds no Done<bool> and fails that caller instead of leaving it waiting.
        answer(id, [&](Waiting& w) {
            if (auto* done = std::get_if<Done<T>>(&w))
                (*done)(Outcome<T>::success(value));
            else
                fail(w, texts::workerCrashed());
        });
    };
    std::visit(Overloaded{
                   [&](const StatusMessage& m) { setStatus(m.status); },
                   [&](const SampleMessage& m) { sample.emit(m.sample); },
                   [&](const ResultMessage& m) { reply(m.id, m.result); },
                   [&](const ScanResultMessage& m) { reply(m.id, m.result); },
                   [&](const EditResultMessage& m) { reply(m.id, m.ok); },
                   [&](const FailedMessage& m) { answer(m.id, [&](Waiting& w) { fail(w, m.error); }); },
               },
               message);
}

void RecognitionClient::onCrashed(const QString& message)
{
    const QString reason = message.isEmpty() ? texts::workerCrashed() : message;
    // The worker is gone: a later ensure() starts a new one, and nothing it had will answer.
    dropWorker();
    // The error state replaces a possible Ready or Loading, which would keep ensure() from sending
    // init to the next worker.
    setStatus(RecognitionStatus::error(reason));
    failAll(reason);
}

void RecognitionClient::setStatus(RecognitionStatus next)
{
    // Any reported status ends the wait for init, including those this class makes itself.
    m_initSent = false;
    m_status = std::move(next);
    status.emit(m_status);
}

void RecognitionClient::dropWorker()
{
    m_workerSubscriptions.clear();
    if (!m_worker)
        return;
    // The port may be reporting from inside one of its own calls: it is destroyed once that ended.
    std::shared_ptr<WorkerPort> gone(std::move(m_worker));
    // The empty lambda matters only for its capture: it holds the last reference, so the port is
    // destroyed when the event loop has finished with the timer.
    QTimer::singleShot(0, [gone] { });
}

void RecognitionClient::failAll(const QString& text)
{
    // The table is emptied first, so a request added by one of these callbacks goes into the fresh
    // table and doesn't disturb the loop.
    auto waiting = std::exchange(m_waiting, {});
    for (auto& [id, done] : waiting)
        std::visit([&](auto& d) { d({std::nullopt, text}); }, done);
}

void RecognitionClient::dispose()
{
    if (m_disposed)
        return;
    // Set before the callbacks run, so a caller that reacts to "stopped" with a new request is
    // refused by prepare().
    m_disposed = true;
    m_workerSubscriptions.clear();
    m_worker.reset();
    failAll(texts::stopped());
}

} // namespace hl::recognition
