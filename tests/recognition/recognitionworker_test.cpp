// The recognition worker on its own thread, loading the fixture models from a loopback server.
#include "recognition/modelserver.h"
#include "recognition/worker/downloadcache.h"
#include "recognition/worker/recognitionworker.h"
#include "support/soon.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace hl::recognition;
using namespace hl::test;

namespace {

using State = RecognitionStatus::State;

// The error a request gets when no models are loaded, whether init never came or the load failed.
constexpr const char* kUnavailable = "Card recognition isn't available.";

// A worker with its messages collected in arrival order.
class Worker {
public:
    explicit Worker(const QString& cacheFolder) : port(startRecognitionWorker(WorkerOptions{cacheFolder}))
    {
        // The handler captures `this`, so a Worker must stay where it was made, and readyWorker()
        // hands it out in a unique_ptr. `messages` has no lock: the class counts on messages being
        // delivered on the test's own thread, while it waits.
        m_off = port->received.on([this](const FromWorker& m) { messages.push_back(m); });
    }
    // Unsubscribing comes first because `messages` is destroyed before `port`. A message delivered
    // while the port ends would otherwise be added to a vector that is gone.
    ~Worker() { m_off(); }

    void init(const QUrl& url) { port->post(InitMessage{url.toString()}); }

    [[nodiscard]] std::vector<RecognitionStatus> statuses() const
    {
        // The list is rebuilt from `messages` on each call, so clearing `messages` also forgets
        // the statuses. The tests use that to watch a second load.
        std::vector<RecognitionStatus> out;
        for (const auto& m : messages)
            if (const auto* s = std::get_if<StatusMessage>(&m))
                out.push_back(s->status);
        return out;
    }
    // The last status once loading has ended (ready, unavailable or error).
    [[nodiscard]] std::optional<RecognitionStatus> settled() const
    {
        const auto all = statuses();
        // Only the newest status counts. With no status yet the answer is empty as well, so a wait
        // on settled() can't end before the worker has said something.
        if (all.empty() || all.back().state == State::Loading)
            return std::nullopt;
        return all.back();
    }
    // The answer to request `id`, if it came.
    [[nodiscard]] const FromWorker* answer(int id) const
    {
        // The result points into `messages`, so it is good until the vector grows or is cleared.
        // Tests copy what they need for longer.
        for (const auto& m : messages) {
            // Statuses and samples have no id and count as 0. Request ids therefore start at 1:
            // asking for 0 would find the first status.
            const int mid = std::visit([](const auto& v) {
                if constexpr (requires { v.id; })
                    return v.id;
                else
                    return 0;
            }, m);
            if (mid == id)
                return &m;
        }
        return nullptr;
    }
    // Positions in `messages` of the answers, by id, in arrival order.
    [[nodiscard]] std::vector<int> answerOrder() const
    {
        // The values are the request ids themselves, so {1, 2, 3} means that the answers came in
        // that order. Messages without an id are passed over.
        std::vector<int> out;
        for (const auto& m : messages)
            std::visit([&](const auto& v) {
                if constexpr (requires { v.id; })
                    out.push_back(v.id);
            }, m);
        return out;
    }

    std::unique_ptr<WorkerPort> port;
    std::vector<FromWorker> messages;

private:
    hl::Unsubscribe m_off;
};

// Lightning Bolt where the fixture detector's strongest detection lies, on a dark table.
const QRect kBoltRect(300, 220, 200, 280);
QImage boltOnTable()
{
    return tablePicture({{kBoltRect, kBolt}});
}
QPointF normalized(QPointF px, QSize size = QSize(1280, 720))
{
    // Pixels become fractions of the picture: (640, 360) in 1280 x 720 is (0.5, 0.5). The default
    // size is the one that the expected outlines in these tests assume.
    return QPointF(px.x() / size.width(), px.y() / size.height());
}

IdentifyMessage identifyAt(int id, QImage frame, QPointF pointPx, std::optional<QStringList> deck = std::nullopt)
{
    // The size is read before the frame is moved. The braces below are evaluated from left to
    // right, so by the time the point is worked out `frame` is already empty and would give a size
    // of 0.
    const QSize size = frame.size();
    return IdentifyMessage{id, std::move(frame), normalized(pointPx, size), std::move(deck), std::nullopt};
}

// Each test has its own model server and cache folder. Workers made in a test body end before
// these members do, so none outlives the server it loads from or the folder it writes to.
class RecognitionWorkerTest : public ::testing::Test {
protected:
    // A worker that loaded the server's models.
    std::unique_ptr<Worker> readyWorker()
    {
        auto worker = std::make_unique<Worker>(cache.path());
        worker->init(server.modelsUrl());
        // A fatal assertion returns without a value, which a method with a result can't do. The
        // lambda gives it a void function to return from.
        [&] { HL_ASSERT_SOON(worker->settled()); }();
        EXPECT_EQ(worker->settled()->state, State::Ready) << worker->settled()->reason.toStdString();
        return worker;
    }
    // How loading ends with a fresh worker and a server the test spoiled.
    std::optional<RecognitionStatus> loadFrom(const std::function<void(ModelServer&)>& spoil)
    {
        // The spoilt server is separate from the fixture's own, and `worker` is declared after it
        // and so ends first. All cases of a test share the cache folder, where files are kept by
        // address and checksum.
        ModelServer spoilt;
        spoil(spoilt);
        Worker worker(cache.path());
        worker.init(spoilt.modelsUrl());
        // A load that doesn't end within five seconds is reported here, and the caller gets an
        // empty optional.
        EXPECT_TRUE(QTest::qWaitFor([&] { return worker.settled().has_value(); }, 5000));
        return worker.settled();
    }
    // Posts the request and waits for its answer.
    const FromWorker* ask(Worker& worker, ToWorker message, int id)
    {
        worker.port->post(std::move(message));
        // As in readyWorker(), the lambda is there for the fatal assertion. If the answer doesn't
        // come, the test fails and the caller gets null.
        [&] { HL_ASSERT_SOON(worker.answer(id)); }();
        return worker.answer(id);
    }
    const IdentifyResult* identified(Worker& worker, ToWorker message, int id)
    {
        const FromWorker* a = ask(worker, std::move(message), id);
        if (!a)
            return nullptr;
        // The worker's own error text goes into the test log. Without it a failed identification
        // would show up just as a null result.
        if (const auto* failed = std::get_if<FailedMessage>(a))
            ADD_FAILURE() << "identify failed: " << failed->error.toStdString();
        const auto* r = std::get_if<ResultMessage>(a);
        return r ? &r->result : nullptr;
    }

    ModelServer server;
    QTemporaryDir cache;
};

void expectQuadNear(const Quad& actual, const Quad& expected, double tolerance)
{
    // Corners are compared position by position, so the same outline starting from another corner
    // does not pass. The tests with drawn outlines rely on that.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), tolerance) << "corner " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), tolerance) << "corner " << i;
    }
}

// kBoltRect's corners, normalized, in the order found outlines use (short side first from the top left).
Quad boltQuad()
{
    // The far corners are written out because QRect's integer right() and bottom() are one less
    // than the edge: for this rect 300 + 200 - 1 = 499 and 220 + 280 - 1 = 499, not 500.
    return {normalized(QPointF(300, 220)), normalized(QPointF(500, 220)), normalized(QPointF(500, 500)), normalized(QPointF(300, 500))};
}

// ---- loading ----

TEST_F(RecognitionWorkerTest, LoadingReportsEveryStepAndProgressOverThreeFiles)
{
    // Without the detector three files are left to download, so each takes exactly a third of the
    // progress.
    server.dropDetector();
    Worker worker(cache.path());
    worker.init(server.modelsUrl());
    HL_ASSERT_SOON(worker.settled());
    const auto statuses = worker.statuses();
    // Six is the least a full load can report: the check, one status for each of the three files,
    // the start of the model and the ready status.
    ASSERT_GE(statuses.size(), 6u);
    EXPECT_EQ(statuses.front(), RecognitionStatus::loading(std::nullopt, "Checking for recognition models"));
    EXPECT_EQ(statuses[statuses.size() - 2], RecognitionStatus::loading(1.0, "Starting the recognition model"));
    EXPECT_EQ(statuses.back(), RecognitionStatus::ready("CPU", "fixture-1", 5, false));

    // Downloads in order, each within its third, progress never going back, each ending complete.
    const QStringList details{"Downloading recognition model", "Downloading card index", "Downloading card list"};
    double last = 0;
    std::map<int, double> endOf;
    int file = 0;
    // The first status and the last two were checked above, so the loop covers just the downloads
    // between them.
    for (std::size_t i = 1; i + 2 < statuses.size(); ++i) {
        const auto& s = statuses[i];
        ASSERT_EQ(s.state, State::Loading);
        const int at = int(details.indexOf(s.detail));
        // `file` can only rise, so a status for an earlier file fails here. So does an unknown
        // detail, for which indexOf() gives -1.
        ASSERT_GE(at, file) << s.detail.toStdString();
        file = at;
        ASSERT_TRUE(s.progress) << "the server announces lengths";
        EXPECT_GE(*s.progress, last);
        // The second file, for example, has to stay between 1/3 and 2/3. The tiny slack is for
        // rounding in the division.
        EXPECT_GE(*s.progress, file / 3.0 - 1e-9);
        EXPECT_LE(*s.progress, (file + 1) / 3.0 + 1e-9);
        last = *s.progress;
        // Later statuses overwrite earlier ones, leaving the last progress of each file: 1/3, 2/3
        // and 1. Three entries also prove that no file was skipped.
        endOf[file] = *s.progress;
    }
    ASSERT_EQ(endOf.size(), 3u);
    for (const auto& [f, end] : endOf)
        EXPECT_NEAR(end, (f + 1) / 3.0, 1e-9) << f;
}

TEST_F(RecognitionWorkerTest, ManifestProblemsMakeRecognitionUnavailable)
{
    // A manifest that can't be fetched or read as a JSON object leaves recognition unavailable.
    // One that can be read but lacks a part is an error. The missing file has its own wording,
    // apart from other HTTP failures.
    const struct {
        std::function<void(ModelServer&)> serve;
        State state;
        const char* reason;
    } cases[] = {
        {[](ModelServer& s) { s.removeFile("manifest.json"); }, State::Unavailable,
         "No recognition models have been published on the server yet."},
        {[](ModelServer& s) { s.http().route("/models/manifest.json", HttpAnswer{500, "oops", "text/plain", {}}); },
         State::Unavailable, "Couldn't reach the model server (HTTP 500)."},
        {[](ModelServer& s) { s.setFile("manifest.json", "{\"version\": "); }, State::Unavailable,
         "Couldn't reach the model server (the manifest is not JSON: unterminated object)."},
        {[](ModelServer& s) { s.setFile("manifest.json", "[1, 2]"); }, State::Unavailable,
         "Couldn't reach the model server (the manifest is not a JSON object)."},
        {[](ModelServer& s) {
             QJsonObject m = fixtureManifest();
             m.remove("index");
             s.setManifest(m);
         },
         State::Error, "manifest: index is missing"},
    };
    for (const auto& c : cases) {
        const auto status = loadFrom(c.serve);
        ASSERT_TRUE(status) << c.reason;
        EXPECT_EQ(status->state, c.state) << c.reason;
        EXPECT_EQ(status->reason.toStdString(), c.reason);
    }
}

TEST_F(RecognitionWorkerTest, AnUnreachableServerIsNamedWithTheNetworkMessage)
{
    Worker worker(cache.path());
    // Nothing is expected to listen on port 1 of the loopback address, so the connection is
    // refused at once and the test needs no timeout.
    worker.init(QUrl("http://127.0.0.1:1/models/"));
    HL_ASSERT_SOON(worker.settled());
    EXPECT_EQ(*worker.settled(), RecognitionStatus::unavailable("Couldn't reach the model server (Connection refused)."));
}

TEST_F(RecognitionWorkerTest, ModelFileProblemsEndLoadingWithAnError)
{
    const QByteArray cards = fixtureBytes("cards.json");
    // Builds a spoiler that changes one field of the manifest's index entry. The inner lambda
    // copies `field` and `value`, since it runs after this call has returned. toObject() gives a
    // copy, so the changed entry has to be put back into the manifest.
    const auto withIndex = [](const char* field, QJsonValue value) {
        return [field, value](ModelServer& s) {
            QJsonObject m = fixtureManifest();
            QJsonObject index = m["index"].toObject();
            index[field] = value;
            m["index"] = index;
            s.setManifest(m);
        };
    };
    // setFile() changes the bytes but not the checksum in the manifest, so those cases stop at the
    // checksum. The last two leave the files intact and make the manifest disagree with them: it
    // says 4 cards where the index has 5.
    const struct {
        std::function<void(ModelServer&)> serve;
        const char* reason;
    } cases[] = {
        {[](ModelServer& s) { s.removeFile("embedder.onnx"); }, "recognition model: HTTP 404"},
        {[](ModelServer& s) { s.setFile("vectors.bin", "different bytes"); }, "card index: checksum mismatch (incomplete download?)"},
        {[&](ModelServer& s) { s.setFile("cards.json", cards.left(cards.size() - 10)); },
         "card list: checksum mismatch (incomplete download?)"},
        // The index is not the one the manifest describes.
        {withIndex("count", 4), "index doesn't match the model"},
        {withIndex("dim", 11), "index doesn't match the model"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadFrom(c.serve), RecognitionStatus::error(c.reason));
}

TEST_F(RecognitionWorkerTest, AnEmbedderThatIsNotAModelIsAnError)
{
    // publish() is given the manifest entry and its checksum field along with the bytes, so this
    // file passes the checksum and fails when it is loaded as a model.
    server.publish("embedder", "sha256", "embedder.onnx", "not a model");
    Worker worker(cache.path());
    worker.init(server.modelsUrl());
    HL_ASSERT_SOON(worker.settled());
    EXPECT_EQ(worker.settled()->state, State::Error);
    EXPECT_TRUE(worker.settled()->reason.startsWith("recognition model: ")) << worker.settled()->reason.toStdString();
}

TEST_F(RecognitionWorkerTest, AFailingDetectorLeavesRecognitionReadyWithoutIt)
{
    // Missing, failing its checksum, or not a model: in each case the worker still becomes ready,
    // and the last argument says that it has no detector. The same faults in the embedder end the
    // load with an error.
    const std::function<void(ModelServer&)> cases[] = {
        [](ModelServer& s) { s.removeFile("detector.onnx"); },
        [](ModelServer& s) { s.setFile("detector.onnx", "cut"); },
        [](ModelServer& s) { s.publish("detector", "sha256", "detector.onnx", "not a model"); },
    };
    for (const auto& spoil : cases)
        EXPECT_EQ(loadFrom(spoil), RecognitionStatus::ready("CPU", "fixture-1", 5, false));
}

TEST_F(RecognitionWorkerTest, ASecondWorkerTakesTheFilesFromTheCache)
{
    // The returned worker is not kept, so it ends on this line, before the second one opens the
    // same folder.
    readyWorker();
    EXPECT_EQ(server.requestsFor("embedder.onnx"), 1);
    server.http().clearRequests();

    auto again = readyWorker();
    // The manifest is fetched on every load because it names the files and their checksums, and so
    // decides whether the cached copies still fit.
    EXPECT_EQ(server.requestsFor("manifest.json"), 1);
    EXPECT_EQ(server.http().requests().size(), 1) << "only the manifest is fetched";
    EXPECT_EQ(again->statuses().back(), RecognitionStatus::ready("CPU", "fixture-1", 5, true));
    for (const auto& s : again->statuses())
        EXPECT_FALSE(s.detail.startsWith("Downloading")) << s.detail.toStdString();
}

TEST_F(RecognitionWorkerTest, ACachedFileThatChangedIsDownloadedAgain)
{
    readyWorker();
    // Spoil the cached card list.
    const QUrl cardsUrl = server.modelsUrl().resolved(QUrl("cards.json"));
    const auto dc = DownloadCache::open(cache.path());
    // The key is built from the full address and the expected checksum, as the worker does it. The
    // check for an existing file below proves that the two agree; otherwise the test would spoil
    // an entry nobody reads.
    const QString key = DownloadCache::keyFor(cardsUrl.toString(QUrl::FullyEncoded), sha256Hex(fixtureBytes("cards.json")));
    ASSERT_TRUE(QFile::exists(dc->pathFor(key)));
    // The entry stays under its key but no longer matches the checksum, so the worker has to check
    // the content and can't go by the key alone.
    ASSERT_TRUE(dc->store(key, "[]"));
    server.http().clearRequests();

    readyWorker();
    EXPECT_EQ(server.requestsFor("cards.json"), 1);
    EXPECT_EQ(server.requestsFor("embedder.onnx"), 0);
    // The cache itself is mended too: the fresh download has replaced the spoilt entry under the
    // same key.
    EXPECT_EQ(dc->read(key, sha256Hex(fixtureBytes("cards.json"))), fixtureBytes("cards.json"));
}

TEST_F(RecognitionWorkerTest, AnUnusableCacheFolderOnlyMeansDownloading)
{
    // A plain file stands where the cache path needs a folder, so "blocker/models" can't be
    // created.
    QFile blocker(cache.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Worker worker(cache.filePath("blocker/models"));
    worker.init(server.modelsUrl());
    HL_ASSERT_SOON(worker.settled());
    EXPECT_EQ(worker.settled()->state, State::Ready);
}

TEST_F(RecognitionWorkerTest, InitIsIgnoredWhileLoadingOrLoadedAndRetriedAfterAFailure)
{
    server.removeFile("manifest.json");
    Worker worker(cache.path());
    worker.init(server.modelsUrl());
    // Posted straight after the first, so it arrives during the load. The single manifest request
    // counted below shows that it started nothing.
    worker.init(server.modelsUrl());
    HL_ASSERT_SOON(worker.settled());
    EXPECT_EQ(worker.settled()->state, State::Unavailable);
    EXPECT_EQ(server.requestsFor("manifest.json"), 1) << "the second init came while loading";

    // A request in between fails plainly.
    const FromWorker* failed = ask(worker, identifyAt(1, boltOnTable(), kBoltRect.center()), 1);
    ASSERT_TRUE(failed && std::holds_alternative<FailedMessage>(*failed));
    EXPECT_EQ(std::get<FailedMessage>(*failed).error, kUnavailable);

    server.setFile("manifest.json", fixtureBytes("manifest.json"));
    // Without clearing, settled() would at once return the old unavailable status and the wait
    // would end before the retry.
    worker.messages.clear();
    worker.init(server.modelsUrl());
    HL_ASSERT_SOON(worker.settled());
    EXPECT_EQ(worker.settled()->state, State::Ready);

    worker.messages.clear();
    worker.init(server.modelsUrl());
    // The identification also serves as a marker. It was posted after the init, so once its answer
    // is here a status from that init would have arrived as well.
    const IdentifyResult* result = identified(worker, identifyAt(2, boltOnTable(), kBoltRect.center()), 2);
    ASSERT_TRUE(result);
    EXPECT_TRUE(worker.statuses().empty()) << "a loaded worker does not load again";
    // One request for the failed load and one for the retry; the last init added none.
    EXPECT_EQ(server.requestsFor("manifest.json"), 2);
}

TEST_F(RecognitionWorkerTest, RequestsBeforeAnyInitFail)
{
    Worker worker(cache.path());
    // With no models loaded a scan gets the general failure. That differs from a worker that is
    // ready but has no detector, which answers with a scan result that is not ok.
    const FromWorker* failed = ask(worker, ScanMessage{7, boltOnTable(), false, {}, std::nullopt}, 7);
    ASSERT_TRUE(failed && std::holds_alternative<FailedMessage>(*failed));
    EXPECT_EQ(std::get<FailedMessage>(*failed).error, kUnavailable);
}

// ---- the queue ----

TEST_F(RecognitionWorkerTest, RequestsAreAnsweredInArrivalOrderAfterTheLoad)
{
    server.http().hold(); // the manifest request waits
    Worker worker(cache.path());
    worker.init(server.modelsUrl());
    // Nothing is queued ahead of this edit, and an edit needs no models, so it doesn't have to
    // wait for the load.
    worker.port->post(EditMessage{1, TrackingEdit{}});
    HL_ASSERT_SOON(worker.answer(1));
    EXPECT_FALSE(worker.settled()) << "an edit alone is answered during the load";

    worker.port->post(identifyAt(2, boltOnTable(), kBoltRect.center()));
    worker.port->post(EditMessage{3, TrackingEdit{}});
    worker.port->post(ScanMessage{4, boltOnTable(), false, {}, std::nullopt});
    worker.port->post(identifyAt(5, boltOnTable(), QPointF(1000, 100)));
    worker.port->post(ConfigMessage{true}); // applied at once, answers nothing
    // The pause gives a wrongly early answer time to show up. Without it the check below could
    // pass just because nothing had arrived yet.
    QTest::qWait(100);
    EXPECT_EQ(worker.answerOrder(), std::vector<int>{1}) << "the edit behind an identify waits for it";

    server.http().release();
    HL_ASSERT_SOON(worker.answer(5));
    EXPECT_EQ(worker.answerOrder(), (std::vector<int>{1, 2, 3, 4, 5}));
    // Everything after the load's end.
    std::size_t readyAt = 0;
    for (std::size_t i = 0; i < worker.messages.size(); ++i)
        if (const auto* s = std::get_if<StatusMessage>(&worker.messages[i]); s && s->status.state == State::Ready)
            readyAt = i;
    // Zero stands for "not found". A real ready status can't be at position 0, since the answer to
    // edit 1 came before it.
    ASSERT_GT(readyAt, 0u);
    // Comparing addresses shows that answer 2 is the very next message after the ready status,
    // with nothing in between.
    EXPECT_EQ(worker.answer(2), &worker.messages[readyAt + 1]);
    EXPECT_TRUE(std::holds_alternative<ResultMessage>(*worker.answer(2)));
    // The edit is answered but refused, as no scan has been made by then: scan 4 is still behind
    // it in the queue.
    EXPECT_FALSE(std::get<EditResultMessage>(*worker.answer(3)).ok);
    EXPECT_TRUE(std::get<ScanResultMessage>(*worker.answer(4)).result.ok);
}

// ---- identify ----

TEST_F(RecognitionWorkerTest, IdentifyTakesTheStrongestDetectionUnderThePoint)
{
    auto worker = readyWorker();
    // (420, 360) lies in two detections: the weaker one listed first, Lightning Bolt's outline second.
    const IdentifyResult* r = identified(*worker, identifyAt(1, boltOnTable(), QPointF(420, 360)), 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->finder, Finder::Detector);
    expectQuadNear(r->quad, boltQuad(), 1e-6);
    ASSERT_FALSE(r->candidates.empty());
    EXPECT_EQ(r->candidates[0].card.name, "Lightning Bolt");
    EXPECT_EQ(r->candidates[0].card.id, "bolt-1");
    EXPECT_NEAR(r->candidates[0].score, 1.0, 0.02);
    // The margin is the lead of the best candidate over the second, so it has to match the two
    // scores reported.
    EXPECT_NEAR(r->margin, r->candidates[0].score - r->candidates[1].score, 1e-9);
    EXPECT_GE(r->margin, 0.03);
    EXPECT_TRUE(r->confident);
    EXPECT_FALSE(r->approximate);
    QStringList names;
    for (const auto& c : r->candidates)
        names << c.card.name;
    // removeDuplicates() returns how many names it removed, so 0 means that each was there once.
    // The index has 5 cards but gives 4 names, because two of them are printings of the same card.
    EXPECT_EQ(names.removeDuplicates(), 0) << "two printings of one name count once";
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(r->backend, "CPU");
    EXPECT_EQ(r->modelVersion, "fixture-1");
    EXPECT_GE(r->timing.detect, 0);
}

TEST_F(RecognitionWorkerTest, WithoutADetectorTheClassicalFinderOutlinesTheCard)
{
    server.dropDetector();
    auto worker = readyWorker();
    const QRect elves(800, 300, 200, 280);
    // There are two cards on the table and the point lies on the right one, so outlining just any
    // card is not enough.
    const IdentifyResult* r = identified(*worker, identifyAt(1, tablePicture({{kBoltRect, kBolt}, {elves, kElves}}), QPointF(900, 400)), 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->finder, Finder::Classical);
    // The finder works at half size: its outline is within a few pixels of the card's.
    expectQuadNear(r->quad,
                   {normalized(QPointF(800, 300)), normalized(QPointF(1000, 300)), normalized(QPointF(1000, 580)), normalized(QPointF(800, 580))},
                   4.0 / 720);
    ASSERT_FALSE(r->candidates.empty());
    EXPECT_EQ(r->candidates[0].card.name, "Llanowar Elves");
    EXPECT_TRUE(r->confident);
}

TEST_F(RecognitionWorkerTest, ADetectionTooWeakForIdentifyFallsBackToTheClassicalFinder)
{
    auto worker = readyWorker();
    // The fixture detector's third detection, centred at (1000, 360), scores 0.2.
    const QRect counterspell(900, 220, 200, 280);
    // The point is the centre of both the card and the weak detection, so the detector does find
    // something here. Its score of 0.2 is what makes the worker turn to the classical finder.
    const IdentifyResult* r = identified(*worker, identifyAt(1, tablePicture({{counterspell, kCounterspell}}), QPointF(1000, 360)), 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->finder, Finder::Classical);
    EXPECT_EQ(r->candidates.at(0).card.name, "Counterspell");
}

TEST_F(RecognitionWorkerTest, ADrawnOutlineIsUsedAsGivenAndItsSizeGuessesLaterOutlines)
{
    server.dropDetector();
    auto worker = readyWorker();
    const QImage empty = tablePicture({});
    // Nothing to outline and no size seen yet: the classical finder's message.
    const FromWorker* failed = ask(*worker, identifyAt(1, empty, QPointF(640, 360)), 1);
    ASSERT_TRUE(failed && std::holds_alternative<FailedMessage>(*failed));
    EXPECT_EQ(std::get<FailedMessage>(*failed).error, "No card found there. Click the middle of a card.");

    // A drawn quad taken in the order it came with: here from the bottom right, the card upside down.
    const Quad drawn{normalized(QPointF(500, 500)), normalized(QPointF(300, 500)), normalized(QPointF(300, 220)), normalized(QPointF(500, 220))};
    // Built by hand because identifyAt() leaves out the drawn outline, the last field.
    IdentifyMessage given{2, boltOnTable(), normalized(QPointF(400, 360)), std::nullopt, drawn};
    const IdentifyResult* r = identified(*worker, std::move(given), 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->finder, Finder::Given);
    // The quad comes back starting at the same corner as it was drawn. Reordering it to start at
    // the top left would fail here.
    expectQuadNear(r->quad, drawn, 1e-9);
    EXPECT_EQ(r->candidates.at(0).card.name, "Lightning Bolt") << "the turned view matches";

    // Now the dark table gets a guessed outline of the drawn size (sides 0-1 and 0-3: 200 x 280) round the point.
    const IdentifyResult* guess = identified(*worker, identifyAt(3, empty, QPointF(640, 360)), 3);
    ASSERT_TRUE(guess);
    EXPECT_EQ(guess->finder, Finder::Fallback);
    EXPECT_TRUE(guess->approximate);
    EXPECT_FALSE(guess->confident);
    // The drawn sides give the size: from (500, 500) to (300, 500) is 200 pixels and from (500,
    // 500) to (500, 220) is 280. As fractions of the picture that is 200 / 1280 and 280 / 720.
    EXPECT_NEAR(guess->quad[1].x() - guess->quad[0].x(), 200.0 / 1280, 1e-9);
    EXPECT_NEAR(guess->quad[3].y() - guess->quad[0].y(), 280.0 / 720, 1e-9);
}

TEST_F(RecognitionWorkerTest, TheDeckRestrictsTheCandidates)
{
    auto worker = readyWorker();
    // The deck holds no card of the index. That is still an answer and not a failure: the list is
    // empty, and the margin is 1 because there is no rival.
    const IdentifyResult* none = identified(*worker, identifyAt(1, boltOnTable(), QPointF(400, 360), QStringList{"Island"}), 1);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->candidates.empty());
    EXPECT_EQ(none->margin, 1);

    // The name is in lower case on purpose: the deck is matched without regard to case. The
    // picture shows Lightning Bolt, yet the one card allowed comes back as confident, because with
    // no second candidate the margin is 1.
    const IdentifyResult* one = identified(*worker, identifyAt(2, boltOnTable(), QPointF(400, 360), QStringList{"counterspell"}), 2);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->candidates.size(), 1u);
    EXPECT_EQ(one->candidates[0].card.name, "Counterspell");
    EXPECT_EQ(one->margin, 1);
    EXPECT_TRUE(one->confident);
}

// ---- scan and edit ----

TEST_F(RecognitionWorkerTest, ScanWithoutADetectorAnswersWhyAndEditsBeforeAScanAreFalse)
{
    server.dropDetector();
    auto worker = readyWorker();
    const FromWorker* a = ask(*worker, ScanMessage{1, boltOnTable(), true, {}, std::nullopt}, 1);
    ASSERT_TRUE(a && std::holds_alternative<ScanResultMessage>(*a));
    const ScanResult& scan = std::get<ScanResultMessage>(*a).result;
    // Being ready without a detector is not a failure of the request, so the answer is a scan
    // result that gives its reason.
    EXPECT_FALSE(scan.ok);
    EXPECT_EQ(scan.reason, "Card tracking needs the card detector model, which the server doesn't have yet.");

    TrackingEdit add;
    add.kind = TrackingEdit::Kind::Add;
    add.quad = boltQuad();
    const FromWorker* e = ask(*worker, EditMessage{2, add}, 2);
    ASSERT_TRUE(e && std::holds_alternative<EditResultMessage>(*e));
    EXPECT_FALSE(std::get<EditResultMessage>(*e).ok);
}

TEST_F(RecognitionWorkerTest, ScansFollowAndNameTheCards)
{
    auto worker = readyWorker();
    std::vector<ScanResult> scans;
    for (int id = 1; id <= 5; ++id) {
        const FromWorker* a = ask(*worker, ScanMessage{id, boltOnTable(), id == 1, {}, std::nullopt}, id);
        ASSERT_TRUE(a && std::holds_alternative<ScanResultMessage>(*a));
        // The result is copied, since the answer lies in `messages` and the vector may move as
        // later scans arrive.
        scans.push_back(std::get<ScanResultMessage>(*a).result);
        ASSERT_TRUE(scans.back().ok) << scans.back().reason.toStdString();
    }
    // The two detections scoring 0.5 or more are tracked; the one of 0.2 is not.
    const auto& board = scans.back().board;
    ASSERT_EQ(board.size(), 2u);
    // The entry is looked up by its top left corner, so the test doesn't depend on the order of
    // the board.
    const auto bolt = std::find_if(board.begin(), board.end(), [](const BoardEntry& e) {
        return std::abs(e.quad[0].x() - boltQuad()[0].x()) < 1e-6;
    });
    ASSERT_NE(bolt, board.end());
    expectQuadNear(bolt->quad, boltQuad(), 1e-6);
    ASSERT_TRUE(bolt->card);
    EXPECT_EQ(bolt->card->name, "Lightning Bolt");
    EXPECT_TRUE(bolt->confident);
    EXPECT_FALSE(bolt->manual);
    EXPECT_EQ(bolt->zone, Zone::Table);
}

TEST_F(RecognitionWorkerTest, ScansLeaveOutExcludedAreas)
{
    auto worker = readyWorker();
    // The area covers the whole picture. The scans still succeed and just report an empty board,
    // also when they are repeated.
    const std::vector<PlayArea> everywhere{PlayArea{PlayArea::Mode::Exclude, QRectF(0, 0, 1, 1)}};
    for (int id = 1; id <= 3; ++id) {
        const FromWorker* a = ask(*worker, ScanMessage{id, boltOnTable(), false, everywhere, std::nullopt}, id);
        ASSERT_TRUE(a && std::holds_alternative<ScanResultMessage>(*a));
        EXPECT_TRUE(std::get<ScanResultMessage>(*a).result.ok);
        EXPECT_TRUE(std::get<ScanResultMessage>(*a).result.board.empty());
    }
}

TEST_F(RecognitionWorkerTest, EditsCorrectTheTrackTableAfterAScan)
{
    auto worker = readyWorker();
    int id = 0;
    const auto edit = [&](TrackingEdit e) {
        // Each request needs a new id, because answer() returns the first message that has it.
        // Reusing one would bring back an earlier answer.
        ++id;
        const FromWorker* a = ask(*worker, EditMessage{id, e}, id);
        return a && std::get<EditResultMessage>(*a).ok;
    };
    TrackingEdit add;
    add.kind = TrackingEdit::Kind::Add;
    add.quad = {normalized(QPointF(800, 300)), normalized(QPointF(1000, 300)), normalized(QPointF(1000, 580)), normalized(QPointF(800, 580))};
    add.card = CardRef{"elves-1", "Llanowar Elves", std::nullopt, "lea", "210"};
    // A table of tracks exists only once a scan has been made, so the same edit is refused here
    // and accepted after the scan below.
    EXPECT_FALSE(edit(add)) << "before the first scan";

    ++id;
    ASSERT_TRUE(ask(*worker, ScanMessage{id, boltOnTable(), false, {}, std::nullopt}, id));
    EXPECT_TRUE(edit(add));
    ++id;
    const FromWorker* a = ask(*worker, ScanMessage{id, boltOnTable(), false, {}, std::nullopt}, id);
    const auto& board = std::get<ScanResultMessage>(*a).result.board;
    // The added card shows up on the next scan's board, marked as manual. The detected ones are
    // not marked.
    const auto manual = std::find_if(board.begin(), board.end(), [](const BoardEntry& e) { return e.manual; });
    ASSERT_NE(manual, board.end());
    EXPECT_EQ(manual->card, add.card);
    expectQuadNear(manual->quad, add.quad, 1e-9);

    TrackingEdit tap;
    tap.kind = TrackingEdit::Kind::Tap;
    tap.track = manual->track;
    tap.tapped = true;
    EXPECT_TRUE(edit(tap));
    TrackingEdit remove;
    remove.kind = TrackingEdit::Kind::Remove;
    remove.track = manual->track;
    EXPECT_TRUE(edit(remove));
    EXPECT_FALSE(edit(remove)) << "already gone";
    // A track number that nothing on the table has: the edit is refused, not applied to some other
    // card.
    tap.track = 999;
    EXPECT_FALSE(edit(tap));
}

TEST_F(RecognitionWorkerTest, SavingSamplesSendsEachNamedCardOnceAndEveryCorrection)
{
    auto worker = readyWorker();
    worker->port->post(ConfigMessage{true});
    // The card is on all six pictures but must give a single sample, sent once it has been named.
    for (int id = 1; id <= 6; ++id)
        ASSERT_TRUE(ask(*worker, ScanMessage{id, boltOnTable(), false, {}, std::nullopt}, id));
    std::vector<RecognitionSample> samples;
    // Collects from the start each time, so the sizes checked below are totals: one automatic
    // sample, then that one and the correction.
    const auto collect = [&] {
        samples.clear();
        for (const auto& m : worker->messages)
            if (const auto* s = std::get_if<SampleMessage>(&m))
                samples.push_back(s->sample);
    };
    collect();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].name, "Lightning Bolt");
    EXPECT_EQ(samples[0].scryfall, "bolt-1");
    EXPECT_EQ(samples[0].source, "auto");
    const QImage picture = QImage::fromData(samples[0].jpeg, "JPEG");
    // The sample is a straightened picture of the card in a fixed size, not a cutout of the 200 x
    // 280 pixels it covers in the frame.
    EXPECT_EQ(picture.size(), QSize(224, 308));

    TrackingEdit name;
    name.kind = TrackingEdit::Kind::Name;
    name.point = normalized(QPointF(400, 360));
    name.card = CardRef{"counter-1", "Counterspell", std::nullopt, "lea", "54"};
    const FromWorker* a = ask(*worker, EditMessage{7, name}, 7);
    ASSERT_TRUE(a && std::get<EditResultMessage>(*a).ok);
    collect();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[1].source, "correction");
    EXPECT_EQ(samples[1].name, "Counterspell");
    // A correction also keeps the name that tracking had before, so the sample tells which card
    // was mistaken for which.
    EXPECT_EQ(samples[1].from, "Lightning Bolt");
}

// ---- frames ----

// A frame whose pixels are freed through a counter.
QImage countedFrame(std::atomic<int>& released)
{
    // The bytes are copied unchanged and then declared to be RGB888 with the same line length, so
    // the table picture must already be in that format.
    const QImage picture = boltOnTable();
    auto* pixels = new uchar[std::size_t(picture.sizeInBytes())];
    std::memcpy(pixels, picture.constBits(), std::size_t(picture.sizeInBytes()));
    // QImage runs the cleanup function when the last image sharing these pixels is gone. Copies
    // that share them keep the count at 0, while a deep copy has its own pixels and doesn't
    // matter. The counter is atomic because the last image may go on the worker's thread, and it
    // has to outlive the frame.
    return QImage(pixels, picture.width(), picture.height(), picture.bytesPerLine(), QImage::Format_RGB888,
                  [](void* info) {
                      auto* p = static_cast<std::pair<uchar*, std::atomic<int>*>*>(info);
                      delete[] p->first;
                      ++*p->second;
                      delete p;
                  },
                  new std::pair<uchar*, std::atomic<int>*>(pixels, &released));
}

TEST_F(RecognitionWorkerTest, EveryFrameIsReleasedByTheTimeItsAnswerArrives)
{
    // The order matters: `full` loads while the server still has the detector, `worker` after it
    // was dropped, and `early` never gets an init. This gives one worker for each way that a frame
    // can take.
    auto full = readyWorker();
    full->port->post(ConfigMessage{true}); // scans keep a copy of the picture for samples
    server.dropDetector();
    Worker early(cache.path());
    auto worker = readyWorker();
    // The ids in the messages must follow the order of the rows, since the loop waits for 1, 2, 3
    // and so on. The guessed outline also depends on its row: it needs the size of the card that
    // the same worker outlined in the row before.
    const struct {
        const char* what;
        Worker* worker;
        std::function<ToWorker(QImage)> message;
    } cases[] = {
        {"identify without models", &early, [](QImage f) { return identifyAt(1, std::move(f), QPointF(400, 360)); }},
        {"scan without models", &early, [](QImage f) { return ScanMessage{2, std::move(f), false, {}, std::nullopt}; }},
        {"identify", worker.get(), [](QImage f) { return identifyAt(3, std::move(f), QPointF(400, 360)); }},
        {"identify with a guessed outline", worker.get(), [](QImage f) { return identifyAt(4, std::move(f), QPointF(1200, 50)); }},
        {"scan without detector", worker.get(), [](QImage f) { return ScanMessage{5, std::move(f), false, {}, std::nullopt}; }},
        {"scan", full.get(), [](QImage f) { return ScanMessage{6, std::move(f), false, {}, std::nullopt}; }},
        {"scan naming cards", full.get(), [](QImage f) { return ScanMessage{7, std::move(f), false, {}, std::nullopt}; }},
    };
    int id = 0;
    for (const auto& c : cases) {
        ++id;
        std::atomic<int> released = 0;
        c.worker->port->post(c.message(countedFrame(released)));
        HL_ASSERT_SOON(c.worker->answer(id));
        // Checked as soon as the answer is in, without another wait, so the worker has to let go
        // of the frame before it posts the answer.
        EXPECT_EQ(released, 1) << c.what;
    }
}

TEST_F(RecognitionWorkerTest, FramesWaitingInTheQueueAreReleasedWhenTheWorkerEnds)
{
    server.http().hold();
    std::atomic<int> released = 0;
    {
        Worker worker(cache.path());
        worker.init(server.modelsUrl());
        worker.port->post(identifyAt(1, countedFrame(released), QPointF(400, 360)));
        worker.port->post(ScanMessage{2, countedFrame(released), false, {}, std::nullopt});
        // Once the manifest request is being held, the worker is certainly in its load, and both
        // requests have to wait behind it.
        HL_ASSERT_SOON(server.http().heldCount() == 1);
        // Both frames are still alive in the queue, so the count of 2 after the block comes from
        // the worker's end alone. The counter is declared outside the block because the frames are
        // released while the worker is being destroyed.
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 2);
}

} // namespace
