/*
 * Runs card recognition on a thread of its own, behind a port that the creating thread holds. A
 * posted message travels as a queued call into receive(), which applies settings, the catalogue
 * and init at once and queues the other requests. serveQueue() drains that queue whenever a
 * request arrives or a load ends, and serve() turns each request into one answer. Answers go
 * through the send callback to the port's lifetime object, which emits them as received. Models,
 * tracker and queue belong to the worker thread, so there are no locks.
 */
#include "recognition/worker/recognitionworker.h"

#include "core/lifetime.h"
#include "recognition/worker/cardtracking.h"
#include "recognition/worker/downloadcache.h"
#include "recognition/worker/identify.h"
#include "recognition/worker/modelloader.h"
#include "recognition/worker/workerlog.h"

#include <QNetworkAccessManager>
#include <QThread>

#include <deque>
#include <exception>

namespace hl::recognition {

namespace {

constexpr const char* kUnavailable = "Card recognition isn't available.";

// Merges lambdas into one visitor. A lambda naming the exact message type wins over the generic
// one, so receive()'s auto& case takes just the types not listed there.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Lives on the worker thread: every member is touched only there.
class RecognitionWorker : public QObject {
public:
    using Send = std::function<void(FromWorker)>; // any thread to the port's thread

    RecognitionWorker(WorkerOptions options, Send send) : m_options(std::move(options)), m_send(std::move(send)) { }

    void receive(ToWorker message)
    {
        std::visit(Overloaded{
                       [this](ConfigMessage& m) {
                           // Read when a request is served, not when it arrives: a scan still
                           // waiting for the load follows a config message posted after it.
                           m_saveSamples = m.saveSamples;
                           if (!m_saveSamples)
                               m_tracking.dropPicture();
                       },
                       [this](InitMessage& m) { init(m.baseUrl); },
                       [this](CatalogueMessage& m) {
                           // Kept even without a namer, because the catalogue may arrive before
                           // the load that creates one; init()'s callback then hands it over.
                           m_catalogue = std::move(m.names);
                           if (m_namer)
                               m_namer->setCatalogue(m_catalogue);
                       },
                       [this, &message](auto&) {
                           // Moves the whole variant rather than the visited alternative, so the
                           // queue keeps the message type.
                           m_queue.push_back(std::move(message));
                           serveQueue();
                       },
                   },
                   message);
    }

private:
    // Done means the load ended, not that it succeeded; m_models tells which.
    enum class Load { None, Running, Done };

    void init(const QString& baseUrl)
    {
        // A second init is ignored during a load and once models exist. After a load that gave no
        // models it passes and starts a new one.
        if (m_load == Load::Running || m_models)
            return;
        m_load = Load::Running;
        std::optional<DownloadCache> cache;
        if (!m_options.cacheFolder.isEmpty()) {
            cache = DownloadCache::open(m_options.cacheFolder);
            if (!cache)
                qCWarning(lcWorker).noquote() << "download cache unavailable, going on without it:" << m_options.cacheFolder;
        }
        m_loader = std::make_unique<ModelLoader>(
            m_network, std::move(cache), [this](const RecognitionStatus& status) { m_send(StatusMessage{status}); },
            [this](std::unique_ptr<LoadedModels> models) {
                m_models = std::move(models);
                if (m_models && m_models->reader) {
                    m_namer.emplace(m_models->index.cards());
                    m_namer->setCatalogue(m_catalogue);
                }
                // Must precede serveQueue(), which would otherwise still stop at the first
                // identify or scan.
                m_load = Load::Done;
                m_loader.release()->deleteLater(); // its callback is running
                serveQueue();
            });
        m_loader->start(QUrl(baseUrl));
    }

    // Serves the queue in order until it is empty or its head waits for the running load.
    void serveQueue()
    {
        while (!m_queue.empty()) {
            // Edits need no models, so one at the head is served during a load. With edit 1, scan
            // 2, edit 3 queued, 1 is answered, 2 stops the loop and 3 waits behind it.
            const bool isEdit = std::holds_alternative<EditMessage>(m_queue.front());
            if (!isEdit && m_load == Load::Running)
                return;
            // Taken off the queue before serving, so a request that throws is not tried again.
            ToWorker request = std::move(m_queue.front());
            m_queue.pop_front();
            // Read before serving, because serve() may move from the request or replace it, and
            // the error answer still needs the id.
            const int id = std::visit([](const auto& m) {
                if constexpr (requires { m.id; })
                    return m.id;
                else
                    return 0;
            }, request);
            // An error escaping a request is logged and answered; the queue goes on.
            QString escaped;
            try {
                serve(id, request);
            } catch (const std::exception& e) {
                escaped = QString::fromLocal8Bit(e.what());
            } catch (...) {
                escaped = QStringLiteral("unknown error");
            }
            // A null text means nothing escaped.
            if (escaped.isNull())
                continue;
            qCWarning(lcWorker).noquote() << "vision worker:" << escaped;
            if (isEdit)
                m_send(EditResultMessage{id, false});
            else
                m_send(FailedMessage{id, escaped});
        }
    }

    void serve(int id, ToWorker& request)
    {
        if (auto* m = std::get_if<EditMessage>(&request)) {
            m_send(EditResultMessage{id, m_tracking.edit(m->edit, m_saveSamples)});
            return;
        }
        // Reached before any init or after a load without models; during a load serveQueue() holds
        // these requests back.
        if (!m_models) {
            request = ToWorker(); // releases the frame before answering
            m_send(FailedMessage{id, QString::fromLatin1(kUnavailable)});
            return;
        }
        if (auto* m = std::get_if<IdentifyMessage>(&request)) {
            auto answer = identifyCard(*m_models, m_recentSizes, std::move(m->frame), m->point, m->deck, m->quad,
                                       m_namer ? &*m_namer : nullptr);
            if (auto* result = std::get_if<IdentifyResult>(&answer))
                m_send(ResultMessage{id, std::move(*result)});
            else
                m_send(FailedMessage{id, std::get<QString>(answer)});
        } else if (auto* m = std::get_if<ScanMessage>(&request)) {
            auto answer = m_tracking.scan(*m_models, *m, m_saveSamples);
            if (auto* result = std::get_if<ScanResult>(&answer))
                m_send(ScanResultMessage{id, std::move(*result)});
            else
                m_send(FailedMessage{id, std::get<QString>(answer)});
        }
    }

    WorkerOptions m_options;
    Send m_send;
    // As a child of the worker it moves along in moveToThread(); without the parent it would stay
    // on the creating thread.
    QNetworkAccessManager m_network{this};
    std::unique_ptr<ModelLoader> m_loader; // after m_network: goes first, so its replies end quietly
    Load m_load = Load::None;
    std::unique_ptr<LoadedModels> m_models;
    std::deque<ToWorker> m_queue; // identify, scan and edit, in arrival order

    bool m_saveSamples = false;
    QStringList m_catalogue; // the names the name reader matches what it reads against
    std::optional<TitleNamer> m_namer; // with a name reader: the catalogue and the index's names
    RecentSizes m_recentSizes;
    // Its initializer reads m_options, which must therefore stay declared above it.
    CardTracking m_tracking{[this](RecognitionSample sample) { m_send(SampleMessage{std::move(sample)}); },
                            m_options.clock};
};

// The port on the GUI thread; the worker object lives on `m_thread`.
class RecognitionWorkerPort : public WorkerPort {
public:
    explicit RecognitionWorkerPort(const WorkerOptions& options)
    {
        m_thread.setObjectName(QStringLiteral("recognition worker"));
        // Created without a parent, since Qt refuses to move an object that has one. The callback
        // runs on the worker thread and only posts.
        m_worker = new RecognitionWorker(options, [this](FromWorker message) {
            m_lifetime.post([this, message = std::move(message)] { received.emit(message); });
        });
        m_worker->moveToThread(&m_thread);
        m_thread.start();
    }

    ~RecognitionWorkerPort() override
    {
        m_lifetime.close(); // no message is delivered from here on
        // Deletes the worker on its own thread, after the calls already queued there. This must
        // come before quit(), as the blocking call needs a running event loop, and it would
        // deadlock if made from the worker thread.
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    void post(ToWorker message) override
    {
        // The message (and with it the frame) moves into the queued call and from there into the worker.
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, message = std::move(message)]() mutable { worker->receive(std::move(message)); },
            Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    RecognitionWorker* m_worker = nullptr;
    Lifetime m_lifetime;
};

} // namespace

std::unique_ptr<WorkerPort> startRecognitionWorker()
{
    return startRecognitionWorker(WorkerOptions{DownloadCache::defaultFolder()});
}

std::unique_ptr<WorkerPort> startRecognitionWorker(const WorkerOptions& options)
{
    return std::make_unique<RecognitionWorkerPort>(options);
}

} // namespace hl::recognition
