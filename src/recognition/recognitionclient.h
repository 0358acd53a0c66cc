#pragma once

#include "core/emitter.h"
#include "recognition/outcome.h"
#include "recognition/worker/recognitiontypes.h"
#include "recognition/worker/workerport.h"

#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace hl::media {
class VideoTrack;
}

namespace hl::recognition {

// The GUI thread's side of card recognition for one table: starts the worker when recognition is
// first needed, grabs a still frame of the own picture for every request, matches the worker's
// answers to the waiting callers by request id (counted from 1), and reports the worker's status
// and the samples it makes.
//
// Callers are answered once: from the worker's answer, at once when the request cannot be sent
// (no frame, no worker), or with "stopped" by dispose().
class RecognitionClient final : public Emitter {
public:
    using WorkerFactory = std::function<std::unique_ptr<WorkerPort>()>;

    Event<RecognitionStatus> status;
    Event<RecognitionSample> sample;

    // `factory` makes the worker at the first ensure(); without one (or when it makes none) the
    // status turns "unavailable" and requests fail.
    RecognitionClient(QUrl modelsUrl, WorkerFactory factory);
    ~RecognitionClient() override;

    [[nodiscard]] const RecognitionStatus& currentStatus() const { return m_status; }
    [[nodiscard]] const QUrl& modelsUrl() const { return m_modelsUrl; }
    [[nodiscard]] bool hasWorker() const { return m_worker != nullptr; }
    [[nodiscard]] int waitingCount() const { return int(m_waiting.size()); }

    // Starts the worker when there is none ("config" first when saving samples is on), then asks
    // it to load the models unless they are loading or loaded.
    void ensure();
    // Remembered for the next worker; sent to the one that exists.
    void configure(bool saveSamples);
    // The card names the name reader may read (the card database's catalogue); remembered and sent
    // like the configuration.
    void setCatalogue(const QStringList& names);

    void identify(const media::VideoTrack* track, QPointF point, std::optional<QStringList> deck,
                  std::optional<Quad> quad, Done<IdentifyResult> done);
    void edit(const TrackingEdit& edit, Done<bool> done);
    void scan(const media::VideoTrack* track, bool reset, std::vector<PlayArea> areas,
              std::optional<QStringList> deck, Done<ScanResult> done);

    // Ends the worker and fails every waiting request with "stopped"; later requests fail the same.
    void dispose();

private:
    using Waiting = std::variant<Done<IdentifyResult>, Done<bool>, Done<ScanResult>>;

    // Grabs the frame when one is asked for, ensures the worker and takes the next id; 0 (with
    // the caller answered) when the request cannot be sent.
    template <typename T>
    int prepare(const Done<T>& done, const media::VideoTrack* track = nullptr, QImage* frame = nullptr);
    void onMessage(const FromWorker& message);
    void onCrashed(const QString& message);
    void setStatus(RecognitionStatus status);
    void dropWorker();
    void failAll(const QString& text);

    const QUrl m_modelsUrl;
    WorkerFactory m_factory;
    std::unique_ptr<WorkerPort> m_worker;
    Subscriptions m_workerSubscriptions;
    RecognitionStatus m_status;
    bool m_saveSamples = false;
    QStringList m_catalogue;
    // "init" went out and the worker has not reported a status since: requests in between do
    // not ask again.
    bool m_initSent = false;
    bool m_disposed = false;
    int m_nextId = 1;
    std::map<int, Waiting> m_waiting;
};

} // namespace hl::recognition
