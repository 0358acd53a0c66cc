// The worker with the name reader: the manifest's `reader` record loaded after the detector, the
// card database's names taken from a catalogue message, and identify naming a card by its title.
// Needs the recognizer in models/demo/reader (scripts/install-name-reader).
#include "recognition/modelserver.h"
#include "recognition/worker/recognitionworker.h"

#include "printqt.h"
#include "titlecard.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::recognition;

namespace {

// Gives an empty array when the file can't be opened, which the test takes as a reason to skip
// rather than fail.
QByteArray readerFile(const QString& name)
{
    QFile file(QDir(QStringLiteral(HEARTHLARK_NAME_READER_DIR)).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Collects what the worker sends. The handler writes into messages through this, and port is
// destroyed after messages, so the destructor unsubscribes first; otherwise a message during
// teardown could reach a vector that is gone.
struct ReaderWorker {
    explicit ReaderWorker(const QString& cache) : port(startRecognitionWorker(WorkerOptions{cache}))
    {
        off = port->received.on([this](const FromWorker& m) { messages.push_back(m); });
    }
    ~ReaderWorker() { off(); }
    // Looks at the newest status only. Loading, or no status yet, gives nullopt; any other state
    // counts as settled, so a wait on it also ends when the worker does not become ready.
    std::optional<RecognitionStatus> settled() const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (const auto* s = std::get_if<StatusMessage>(&*it))
                return s->status.state == RecognitionStatus::State::Loading ? std::nullopt : std::optional(s->status);
        return std::nullopt;
    }
    // The pointer leads into messages and may dangle once another message is appended, so use it
    // before letting events run again.
    const IdentifyResult* result(int id) const
    {
        for (const auto& m : messages)
            if (const auto* r = std::get_if<ResultMessage>(&m); r && r->id == id)
                return &r->result;
        return nullptr;
    }
    std::unique_ptr<WorkerPort> port;
    std::vector<FromWorker> messages;
    Unsubscribe off;
};

} // namespace

TEST(WorkerNameReader, IdentifyNamesACardTheIndexLacksByItsTitle)
{
    const QByteArray model = readerFile(QStringLiteral("ch_PP-OCRv4_rec_infer.onnx"));
    const QByteArray keys = readerFile(QStringLiteral("ppocr_keys_v1.txt"));
    if (model.isEmpty() || keys.isEmpty())
        GTEST_SKIP() << "the text recognizer is missing: run scripts/install-name-reader";

    test::TitleCardLook look;
    look.typePx = 14;
    look.frameSize = QSize(1280, 720);
    const test::TitleCardFrame scene = test::titleCardFrame(QStringLiteral("Kor Skyfisher"), look);
    Quad drawn;
    // The scene gives pixels and the worker takes fractions of the frame: x = 640 becomes 640 /
    // 1280 = 0.5.
    for (int i = 0; i < 4; ++i)
        drawn[size_t(i)] = QPointF(scene.quadPx[size_t(i)].x() / 1280, scene.quadPx[size_t(i)].y() / 720);

    struct Case {
        const char* what;
        QByteArray served; // the recognizer's bytes as served
        bool reads;
    };
    const std::vector<Case> cases{
        {"a reader", model, true},
        {"a reader file that is not a model: logged, ready without it", QByteArray("not a model"), false},
    };
    for (const Case& c : cases) {
        hl::test::ModelServer server;
        QJsonObject manifest = hl::test::fixtureManifest();
        // The checksum is taken from the bytes really served, so the bad file passes as an intact
        // download and fails only when it is loaded as a model.
        manifest[QStringLiteral("reader")] = QJsonObject{{"file", "reader/rec.onnx"}, {"sha256", sha256(c.served)},
                                                         {"characters", "reader/keys.txt"}, {"charactersSha256", sha256(keys)}};
        server.setManifest(manifest);
        server.setFile(QStringLiteral("reader/rec.onnx"), c.served);
        server.setFile(QStringLiteral("reader/keys.txt"), keys);
        // A new cache for each case, so that the good recognizer from the first can't be found
        // again in the second.
        QTemporaryDir cache;
        ReaderWorker worker(cache.path());
        // The names are posted before loading starts. "Kor Skyfishers" is one letter away from the
        // title, so a loose match could pick the wrong one.
        worker.port->post(CatalogueMessage{{"Kor Skyfisher", "Kor Skyfishers", "Birds of Paradise"}});
        worker.port->post(InitMessage{server.modelsUrl().toString()});
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker.settled().has_value(); }, 30000)) << c.what;
        // Expected in both cases: a reader that can't be loaded must not keep the worker from
        // becoming ready.
        EXPECT_EQ(worker.settled()->state, RecognitionStatus::State::Ready) << c.what << ": " << worker.settled()->reason.toStdString();

        worker.port->post(IdentifyMessage{1, scene.frame, QPointF(0.5, 0.5), std::nullopt, drawn});
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker.result(1) != nullptr; }, 30000)) << c.what;
        const IdentifyResult& result = *worker.result(1);
        ASSERT_FALSE(result.candidates.empty()) << c.what;
        const Candidate& first = result.candidates.front();
        if (c.reads) {
            EXPECT_EQ(first.card.name, "Kor Skyfisher") << c.what;
            EXPECT_TRUE(first.read) << c.what;
            // The catalogue message holds names only, so a card named by its title has no id.
            EXPECT_EQ(first.card.id, "") << c.what;
        } else {
            // Without the reader the index still offers candidates, but not this card, which it
            // lacks.
            EXPECT_FALSE(first.read) << c.what;
            EXPECT_NE(first.card.name, "Kor Skyfisher") << c.what;
        }
    }
}
