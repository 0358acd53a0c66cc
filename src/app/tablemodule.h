#pragma once

#include "app/joinrequest.h"

#include <functional>
#include <memory>
#include <optional>

#include <QString>

class QObject;

namespace hl::net {
class RtcFactory;
}

namespace hl::recognition {
class WorkerPort;
}

namespace hl::app {

class AppRootModel;

// What the lobby does not need for its first frame: the camera and microphone, the tables with
// their connections, recognition and views. The program loads it from a library of its own right
// after that frame (or at once for a join from the command line); tests link it in.
class TableModule {
public:
    using RecognitionWorkerFactory = std::function<std::unique_ptr<recognition::WorkerPort>()>;

    virtual ~TableModule() = default;

    // The camera and microphone for the whole run, a child of the root.
    virtual QObject* openMedia(AppRootModel& root) = 0;
    // The game screen of this join request, a child of the root, opened; `error` says why the
    // table cannot start.
    virtual QObject* openGame(AppRootModel& root, const JoinRequest& request, std::optional<QString>& error) = 0;
    // Closes a game screen openGame made; it goes once its views have.
    virtual void closeGame(QObject* game) = 0;
    // libwebrtc for the run.
    virtual std::shared_ptr<net::RtcFactory> makeRtc(bool loopbackOnly) = 0;
    // The recognition samples file in the program's data folder.
    virtual QString defaultSamplesPath() = 0;
    // The real recognition worker, on its own thread.
    virtual RecognitionWorkerFactory recognitionWorker() = 0;
};

// The module, or null with the reason in `error` when it cannot be loaded.
using TableModuleLoader = std::function<TableModule*(QString& error)>;

} // namespace hl::app
