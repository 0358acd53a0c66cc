#pragma once

#include "core/emitter.h"
#include "recognition/worker/recognitiontypes.h"

namespace hl::recognition {

// The GUI thread's end of a recognition worker. post() hands a message over (a frame's ownership
// moves with it); `received` delivers the worker's messages on the GUI thread in the order sent;
// `crashed` reports a worker that died, with its message (empty when it had none). Destroying the
// port ends the worker.
class WorkerPort : public Emitter {
public:
    ~WorkerPort() override = default;
    virtual void post(ToWorker message) = 0;

    Event<FromWorker> received;
    Event<QString> crashed;
};

} // namespace hl::recognition
