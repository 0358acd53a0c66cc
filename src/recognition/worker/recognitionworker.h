#pragma once

#include "recognition/worker/workerport.h"

#include <QString>

#include <functional>
#include <memory>

// The recognition worker: loads the models from the models server (through the download cache)
// and serves identify, scan and edit requests on a thread of its own.
//
//   auto port = startRecognitionWorker();
//   port->received.on(...);                   // FromWorker messages, on the calling thread, in order
//   port->post(InitMessage{modelsUrl});       // starts loading
//   port->post(IdentifyMessage{1, frame, point, deck, std::nullopt});
//
// "config", "init" and the name catalogue take effect at once; identify, scan and edit join one
// queue and are served one at a time in arrival order (identify and scan wait for a running load).
// Requests while there are no models fail with "Card recognition isn't available.". Every frame
// posted is released by the worker exactly once, by the time its answer is sent. An error escaping
// a request is logged ("vision worker:") and answered ("failed", or false for an edit), and the
// queue goes on, so `crashed` is never emitted.
// While "config" has saving on, scans and name corrections send "sample" messages. Destroying the
// port stops the worker and waits for its thread.
namespace hl::recognition {

struct WorkerOptions {
    // The download cache's folder; empty: no cache (every load downloads every file).
    QString cacheFolder;
    // The time scans are made at (ms since the epoch), read on the worker's thread during a scan;
    // empty: the system clock. Replays of recorded tables pass the recording's time.
    std::function<qint64()> clock = {};
};

// The worker with the download cache in the user's cache location.
[[nodiscard]] std::unique_ptr<WorkerPort> startRecognitionWorker();
[[nodiscard]] std::unique_ptr<WorkerPort> startRecognitionWorker(const WorkerOptions& options);

} // namespace hl::recognition
