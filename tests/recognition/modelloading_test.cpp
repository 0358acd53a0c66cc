// The manifest, the download cache, fetching one model file and the ONNX Runtime sessions, with the
// fixture models on a loopback server.
#include "recognition/modelserver.h"
#include "recognition/worker/downloadcache.h"
#include "recognition/worker/modelfetch.h"
#include "recognition/worker/modelmanifest.h"
#include "recognition/worker/onnxmodel.h"
#include "support/soon.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl::recognition;
using hl::test::fixtureBytes;
using hl::test::fixtureManifest;
using hl::test::ModelServer;

namespace {

// Replaces manifest[record][field] (or manifest[record] when field is empty); an undefined value removes it.
QJsonObject edited(const QString& record, const QString& field, const QJsonValue& value)
{
    QJsonObject manifest = fixtureManifest();
    if (field.isEmpty()) {
        if (value.isUndefined())
            manifest.remove(record);
        else
            manifest[record] = value;
        return manifest;
    }
    // toObject returns a copy, and an empty object when the record is absent or is not an object.
    // The edit below therefore touches only inner.
    QJsonObject inner = manifest.value(record).toObject();
    if (value.isUndefined())
        inner.remove(field);
    else
        inner[field] = value;
    // Without this write-back the manifest would keep the old record, since inner is a separate
    // value.
    manifest[record] = inner;
    return manifest;
}

TEST(ModelManifest, ReadsTheFixtureManifest)
{
    const auto parsed = parseManifest(fixtureManifest());
    // The parser returns either a manifest or an error text. The std::get in the message runs only
    // when the assertion fails, which is when the text is the alternative held; evaluated on
    // success it would throw.
    ASSERT_TRUE(std::holds_alternative<ModelManifest>(parsed)) << std::get<QString>(parsed).toStdString();
    const auto& m = std::get<ModelManifest>(parsed);
    EXPECT_EQ(m.version, "fixture-1");
    EXPECT_EQ(m.embedder.file, "embedder.onnx");
    EXPECT_EQ(m.embedder.dim, 12);
    EXPECT_EQ(m.embedder.input, QSize(16, 22));
    EXPECT_EQ(m.embedder.crop, (std::array<double, 4>{0, 0, 1, 1}));
    EXPECT_EQ(m.index.count, 5);
    EXPECT_EQ(m.index.cards, "cards.json");
    ASSERT_TRUE(m.detector);
    EXPECT_EQ(m.detector->input, QSize(320, 192));
    // Hashes the fixture on disk instead of repeating a literal, so this also checks that the
    // manifest and the detector file were made together.
    EXPECT_EQ(m.detector->sha256, sha256Hex(fixtureBytes("detector.onnx")));
}

TEST(ModelManifest, TheDetectorIsOptional)
{
    // The two ways to have no detector: Undefined makes edited() drop the key, while Null leaves
    // the key in place with a JSON null. Another value that is not an object, such as the 7 in the
    // next test, is an error.
    for (const QJsonValue& detector : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
        const auto parsed = parseManifest(edited("detector", {}, detector));
        ASSERT_TRUE(std::holds_alternative<ModelManifest>(parsed));
        EXPECT_FALSE(std::get<ModelManifest>(parsed).detector);
    }
}

TEST(ModelManifest, NamesTheFirstBadField)
{
    const QJsonValue removed(QJsonValue::Undefined);
    // Each row breaks one place in an otherwise good manifest, and an empty field replaces or
    // removes the whole record. Some rows isolate one rule: 64 capital A's have the right digest
    // length but the wrong letter case, 12.5 is positive but not whole, and a crop from 0.5 to 0.5
    // stays in range but has no width.
    const struct {
        QString record, field;
        QJsonValue value;
        const char* error;
    } cases[] = {
        {"version", {}, 3, "manifest: version is not a text"},
        {"embedder", {}, removed, "manifest: embedder is missing"},
        {"embedder", {}, "embedder.onnx", "manifest: embedder is missing"},
        {"embedder", "file", removed, "manifest: embedder.file is not a text"},
        {"embedder", "sha256", "ABC", "manifest: embedder.sha256 is not a SHA-256 digest in lower-case hex"},
        {"embedder", "sha256", QString(64, u'A'), "manifest: embedder.sha256 is not a SHA-256 digest in lower-case hex"},
        {"embedder", "dim", 0, "manifest: embedder.dim is not a positive whole number"},
        {"embedder", "dim", 12.5, "manifest: embedder.dim is not a positive whole number"},
        {"embedder", "dim", "12", "manifest: embedder.dim is not a positive whole number"},
        {"embedder", "width", removed, "manifest: embedder.width is not a positive whole number"},
        {"embedder", "crop", QJsonArray{0, 0, 1}, "manifest: embedder.crop is not [x0, y0, x1, y1] with 0 <= x0 < x1 <= 1 and 0 <= y0 < y1 <= 1"},
        {"embedder", "crop", QJsonArray{0.5, 0, 0.5, 1}, "manifest: embedder.crop is not [x0, y0, x1, y1] with 0 <= x0 < x1 <= 1 and 0 <= y0 < y1 <= 1"},
        {"embedder", "crop", QJsonArray{0, 0, 1, 1.5}, "manifest: embedder.crop is not [x0, y0, x1, y1] with 0 <= x0 < x1 <= 1 and 0 <= y0 < y1 <= 1"},
        {"index", {}, removed, "manifest: index is missing"},
        {"index", "vectorsSha256", removed, "manifest: index.vectorsSha256 is not a SHA-256 digest in lower-case hex"},
        {"index", "cards", "", "manifest: index.cards is not a text"},
        {"index", "count", -5, "manifest: index.count is not a positive whole number"},
        {"detector", "height", removed, "manifest: detector.height is not a positive whole number"},
        {"detector", {}, 7, "manifest: detector is missing"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseManifest(edited(c.record, c.field, c.value));
        // Without the error text in the message, a failure would not tell which row of the table
        // it came from.
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << c.error;
        EXPECT_EQ(std::get<QString>(parsed).toStdString(), c.error);
    }
}

// ---- download cache ----

TEST(DownloadCache, KeepsBytesUnderAKeyAndChecksThemOnRead)
{
    QTemporaryDir dir;
    // The models folder does not exist yet, so open has to create it inside the temporary one.
    const auto cache = DownloadCache::open(dir.filePath("models"));
    ASSERT_TRUE(cache);
    const QByteArray bytes = "model bytes";
    const QString digest = sha256Hex(bytes);
    const QString key = DownloadCache::keyFor("http://127.0.0.1:1/models/a.onnx", digest);
    // The digest is part of the key, so a new version of a model at the same address gets an entry
    // of its own.
    EXPECT_EQ(key, "http://127.0.0.1:1/models/a.onnx#" + digest);
    // A miss before anything is stored gives no value, which shows that the later hit comes from
    // store.
    EXPECT_FALSE(cache->read(key, digest));
    ASSERT_TRUE(cache->store(key, bytes));
    EXPECT_EQ(cache->read(key, digest), bytes);
    // The file name is derived from the key, never the key itself.
    EXPECT_EQ(QDir(dir.filePath("models")).entryList(QDir::Files), QStringList{sha256Hex(key.toUtf8())});
}

TEST(DownloadCache, AnEntryThatNoLongerMatchesIsDeleted)
{
    QTemporaryDir dir;
    const auto cache = DownloadCache::open(dir.path());
    ASSERT_TRUE(cache);
    const QByteArray bytes = "model bytes";
    const QString key = DownloadCache::keyFor("http://x/models/a.onnx", sha256Hex(bytes));
    // The key carries the digest of "model bytes" but the stored text differs in its last letter.
    // store accepts it without comparing; the check happens in read, which hashes what it finds,
    // returns nothing on a mismatch and removes the file.
    ASSERT_TRUE(cache->store(key, "model bytez"));
    EXPECT_FALSE(cache->read(key, sha256Hex(bytes)));
    EXPECT_FALSE(QFile::exists(cache->pathFor(key)));
}

TEST(DownloadCache, AFolderThatCannotBeMadeGivesNoCache)
{
    QTemporaryDir dir;
    // A plain file takes the name the folder would need. That blocks both the path itself and a
    // path beneath it, and does not depend on file permissions.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(DownloadCache::open(dir.filePath("file")));
    EXPECT_FALSE(DownloadCache::open(dir.filePath("file/below")));
    EXPECT_FALSE(DownloadCache::open(QString()));
}

TEST(DownloadCache, DefaultFolderIsNamedForTheModelsFormat)
{
    // Only the ending is compared, because the part before it depends on the machine and the user.
    EXPECT_TRUE(DownloadCache::defaultFolder().endsWith("/hearthlark-models-v1"));
}

// ---- fetching one model file ----

struct Fetched {
    // Empty until the fetch finishes; then it holds the file's bytes on success or an error text
    // on failure.
    std::optional<std::variant<QByteArray, QString>> outcome;
    // One entry per progress call, in order. An entry without a value means that the total size
    // was not known.
    std::vector<std::optional<double>> progress;
};

// Turns the callback-driven fetch into a plain call by running the event loop until an outcome
// arrives or 5000 ms pass. The callbacks write to out by reference, so they must not run after
// this returns. The wait is checked with EXPECT because ASSERT cannot be used in a function that
// returns a value; callers assert on outcome before reading it.
Fetched fetch(QNetworkAccessManager& network, const std::optional<DownloadCache>& cache, const ModelFile& file)
{
    QObject context;
    Fetched out;
    fetchModelFile(network, cache, file, &context, [&](std::optional<double> p) { out.progress.push_back(p); },
                   [&](std::variant<QByteArray, QString> o) { out.outcome = std::move(o); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return out.outcome.has_value(); }, 5000));
    return out;
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty folder
// and a server that has seen no requests.
class FetchModelFile : public ::testing::Test {
protected:
    ModelFile embedder() const
    {
        // The last field is the label that opens the HTTP and checksum messages expected below.
        return {server.modelsUrl().resolved(QUrl("embedder.onnx")), sha256Hex(fixtureBytes("embedder.onnx")), "recognition model"};
    }
    QNetworkAccessManager network;
    ModelServer server;
    QTemporaryDir dir;
};

TEST_F(FetchModelFile, DownloadsChecksStoresAndThenReusesTheCopy)
{
    const auto cache = DownloadCache::open(dir.path());
    const Fetched first = fetch(network, cache, embedder());
    ASSERT_TRUE(first.outcome);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(*first.outcome)) << std::get<QString>(*first.outcome).toStdString();
    EXPECT_EQ(std::get<QByteArray>(*first.outcome), fixtureBytes("embedder.onnx"));
    ASSERT_FALSE(first.progress.empty());
    // A progress entry without a value would not equal 1.0, so this also shows that the total was
    // known at the end.
    EXPECT_EQ(first.progress.back(), 1.0);
    EXPECT_EQ(server.requestsFor("embedder.onnx"), 1);
    // The request revalidates with the server.
    EXPECT_EQ(server.http().requests().last().headers.value("cache-control"), "no-cache");

    // Same address and digest, hence the same key: the bytes now come from the folder. The empty
    // progress list and the unchanged request count are what prove it.
    const Fetched second = fetch(network, cache, embedder());
    ASSERT_TRUE(second.outcome);
    EXPECT_EQ(std::get<QByteArray>(*second.outcome), fixtureBytes("embedder.onnx"));
    EXPECT_TRUE(second.progress.empty());
    EXPECT_EQ(server.requestsFor("embedder.onnx"), 1);
}

TEST_F(FetchModelFile, ACachedCopyWithAnotherDigestIsReplaced)
{
    const auto cache = DownloadCache::open(dir.path());
    const ModelFile file = embedder();
    // Must be the very key the fetch uses. With another key the planted bytes would stay where
    // they are, and the last read of this test would find the wrong digest and return nothing.
    const QString key = DownloadCache::keyFor(file.url.toString(QUrl::FullyEncoded), file.sha256);
    ASSERT_TRUE(cache->store(key, "an older model"));
    const Fetched fetched = fetch(network, cache, file);
    ASSERT_TRUE(fetched.outcome);
    EXPECT_EQ(std::get<QByteArray>(*fetched.outcome), fixtureBytes("embedder.onnx"));
    EXPECT_EQ(server.requestsFor("embedder.onnx"), 1);
    EXPECT_EQ(cache->read(key, file.sha256), fixtureBytes("embedder.onnx"));
}

TEST_F(FetchModelFile, FailuresNameTheFile)
{
    const QByteArray model = fixtureBytes("embedder.onnx");
    // The first two rows fail by status code. In the last two the server answers 200 with half the
    // file or with an empty one, so only the digest can tell that the bytes are wrong.
    const struct {
        std::function<void(ModelServer&)> serve;
        const char* error;
    } cases[] = {
        {[](ModelServer& s) { s.removeFile("embedder.onnx"); }, "recognition model: HTTP 404"},
        {[](ModelServer& s) { s.http().route("/models/embedder.onnx", hl::test::HttpAnswer{503, "busy", "text/plain", {}}); },
         "recognition model: HTTP 503"},
        {[&](ModelServer& s) { s.setFile("embedder.onnx", model.left(model.size() / 2)); },
         "recognition model: checksum mismatch (incomplete download?)"},
        {[&](ModelServer& s) { s.setFile("embedder.onnx", {}); }, "recognition model: checksum mismatch (incomplete download?)"},
    };
    for (const auto& c : cases) {
        // A new server for each row keeps one row's removed file or replaced route from affecting
        // the next.
        ModelServer failing;
        c.serve(failing);
        ModelFile file = embedder();
        // Only the address moves to the altered server; the digest is still that of the intact
        // fixture.
        file.url = failing.modelsUrl().resolved(QUrl("embedder.onnx"));
        const auto cache = DownloadCache::open(dir.path());
        const Fetched fetched = fetch(network, cache, file);
        ASSERT_TRUE(fetched.outcome) << c.error;
        ASSERT_TRUE(std::holds_alternative<QString>(*fetched.outcome)) << c.error;
        EXPECT_EQ(std::get<QString>(*fetched.outcome).toStdString(), c.error);
        // A failed download must leave nothing under its key.
        EXPECT_FALSE(QFile::exists(cache->pathFor(DownloadCache::keyFor(file.url.toString(), file.sha256)))) << c.error;
    }
}

TEST_F(FetchModelFile, AnUnreachableServerGivesTheNetworkMessage)
{
    ModelFile file = embedder();
    // Relies on nothing listening on port 1 of loopback. The expected text is the bare network
    // message, without the label that the HTTP and checksum errors carry.
    file.url = QUrl("http://127.0.0.1:1/models/embedder.onnx");
    const Fetched fetched = fetch(network, std::nullopt, file);
    ASSERT_TRUE(fetched.outcome);
    ASSERT_TRUE(std::holds_alternative<QString>(*fetched.outcome));
    EXPECT_EQ(std::get<QString>(*fetched.outcome), "Connection refused");
}

TEST_F(FetchModelFile, ProgressIsNothingWithoutAnAnnouncedLength)
{
    // A chunked answer announces no length.
    const QByteArray model = fixtureBytes("embedder.onnx");
    // A bare socket server lets the test write the response by hand and leave out Content-Length.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    QObject::connect(&raw, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = raw.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, model] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
            // A chunk is its size in hexadecimal, a line break, the bytes and another line break;
            // 255 bytes would be announced as ff. The chunk of size 0 ends the body.
            socket->write(QByteArray::number(model.size(), 16) + "\r\n" + model + "\r\n0\r\n\r\n");
            // Closes only after the pending writes have gone out, so the body is not cut short.
            socket->disconnectFromHost();
        });
    });
    ModelFile file = embedder();
    file.url = QUrl(QStringLiteral("http://127.0.0.1:%1/models/embedder.onnx").arg(raw.serverPort()));
    const Fetched fetched = fetch(network, std::nullopt, file);
    ASSERT_TRUE(fetched.outcome);
    EXPECT_EQ(std::get<QByteArray>(*fetched.outcome), model);
    // Guards the loop below, which would pass without checking anything on an empty list.
    ASSERT_FALSE(fetched.progress.empty());
    for (const auto& p : fetched.progress)
        EXPECT_FALSE(p);
}

// ---- ONNX Runtime sessions ----

TEST(OnnxModel, RunsTheFixtureEmbedderOnABatch)
{
    auto made = OnnxModel::create(fixtureBytes("embedder.onnx"));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<OnnxModel>>(made)) << std::get<QString>(made).toStdString();
    const auto& model = std::get<std::unique_ptr<OnnxModel>>(made);
    // Two pictures of 3 x 22 x 16: the first all 0.9 in red only, the second 0.25 everywhere.
    const int plane = 22 * 16;
    // Holds 2 x 3 x 352 = 2112 floats, one whole colour plane after another. Everything starts at
    // 0.25, then the first picture's 1056 values are overwritten: 352 of red, then 704 zeros for
    // green and blue.
    std::vector<float> input(2 * 3 * plane, 0.25f);
    std::fill_n(input.begin(), plane, 0.9f);
    std::fill_n(input.begin() + plane, 2 * plane, 0.0f);
    // Pictures, channels, height, width; the product must equal the number of floats in input.
    const std::array<std::int64_t, 4> shape{2, 3, 22, 16};
    const auto out = model->run(input, shape);
    ASSERT_TRUE(std::holds_alternative<std::vector<float>>(out)) << std::get<QString>(out).toStdString();
    const auto& v = std::get<std::vector<float>>(out);
    // Two pictures with 12 numbers each, the second picture's following the first's.
    ASSERT_EQ(v.size(), 24u);
    for (int i = 0; i < 12; ++i) {
        // The expected values equal the input less 0.5: red 0.9 gives 0.4 in the first four
        // places, and the zero planes give -0.5 in the other eight. The second picture's 0.25
        // gives -0.25 throughout, so a mix-up between pictures or channels would show.
        EXPECT_NEAR(v[std::size_t(i)], i < 4 ? 0.4f : -0.5f, 1e-5) << i;
        EXPECT_NEAR(v[std::size_t(12 + i)], -0.25f, 1e-5) << i;
    }
}

TEST(OnnxModel, BadBytesAndBadShapesGiveMessages)
{
    const auto garbage = OnnxModel::create("not a model");
    ASSERT_TRUE(std::holds_alternative<QString>(garbage));
    EXPECT_FALSE(std::get<QString>(garbage).isEmpty());

    auto made = OnnxModel::create(fixtureBytes("embedder.onnx"));
    const auto& model = std::get<std::unique_ptr<OnnxModel>>(made);
    // The 300 floats agree with the shape below, so the buffer is not at fault; it is the 10 x 10
    // picture that this model, run above with 22 x 16, must refuse.
    std::vector<float> input(3 * 10 * 10);
    const std::array<std::int64_t, 4> shape{1, 3, 10, 10};
    const auto out = model->run(input, shape);
    // A refused run comes back as a text, like a failed create, and only its presence is checked,
    // not its wording.
    ASSERT_TRUE(std::holds_alternative<QString>(out));
    EXPECT_FALSE(std::get<QString>(out).isEmpty());
    EXPECT_EQ(OnnxModel::backend(), "CPU");
}

} // namespace
