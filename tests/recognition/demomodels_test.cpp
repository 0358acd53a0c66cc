// The committed demo models through the program's own letterbox, detection decoding, corner order,
// straightening and index search, on held-out scenes that the model kit wrote with their ground
// truth (tools/models/make-scenes). A convention the kit and the program disagree on (which side
// is the width, what angle 0 means, the letterbox offsets, the sampling positions) drops these
// figures to near zero; the thresholds leave room below what the kit measured on its own scenes.
#include "recognition/worker/cardgeometry.h"
#include "recognition/worker/cardindex.h"
#include "recognition/worker/straighten.h"

#include <onnxruntime_cxx_api.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <iostream>

using namespace hl::recognition;
using hl::video::Quad;

namespace {

// Both directories are compiled in as string literals by the build, so the test does not depend on
// the working directory.
const QString kModels = QStringLiteral(HEARTHLARK_DEMO_MODELS_DIR);
const QString kScenes = QStringLiteral(HEARTHLARK_DEMO_SCENES_DIR);

// `ADD_FAILURE` marks the test as failed but carries on, as a function with a return value cannot
// use the `ASSERT` macros. The caller then gets empty bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll();
}

// Unreadable or malformed JSON gives an empty object, whose fields read as zero, empty text or
// empty arrays.
QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

Ort::Env& env()
{
    // Made on first use and kept until the program ends, so it outlives the sessions built on it.
    static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "demomodels_test");
    return env;
}

class Model {
public:
    explicit Model(const QString& path)
        : m_bytes(readFile(path))
        , m_session(env(), m_bytes.constData(), size_t(m_bytes.size()), options())
    {
    }

    // The tensor uses the memory of `input` without copying it, so the vector has to stay alive
    // and unchanged during the run, and its size has to equal the product of `shape`. The result
    // is copied out, because the output tensor is gone once this returns.
    std::vector<float> run(std::vector<float>& input, std::vector<int64_t> shape, std::vector<int64_t>* outShape)
    {
        const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size());
        Ort::AllocatorWithDefaultOptions allocator;
        // ONNX Runtime hands out the names as owned pointers. They are kept in variables because
        // `ins` and `outs` merely point into them.
        const auto inName = m_session.GetInputNameAllocated(0, allocator);
        const auto outName = m_session.GetOutputNameAllocated(0, allocator);
        const char* ins[] = {inName.get()};
        const char* outs[] = {outName.get()};
        auto out = m_session.Run(Ort::RunOptions{nullptr}, ins, &tensor, 1, outs, 1);
        const auto info = out[0].GetTensorTypeAndShapeInfo();
        *outShape = info.GetShape();
        const float* data = out[0].GetTensorData<float>();
        return {data, data + info.GetElementCount()};
    }

private:
    static Ort::SessionOptions options()
    {
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(1);
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        return options;
    }

    // Declared before `m_session`, which is built from these bytes; members are initialised in
    // order of declaration.
    QByteArray m_bytes;
    Ort::Session m_session;
};

Quad quadOf(const QJsonArray& corners)
{
    Quad quad;
    for (int i = 0; i < 4; ++i)
        quad[size_t(i)] = QPointF(corners[i].toArray()[0].toDouble(), corners[i].toArray()[1].toDouble());
    return quad;
}

double length(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Mean corner distance of two ordered quads, allowing the half turn the corner order leaves open.
double cornerError(const Quad& a, const Quad& b)
{
    double best = 1e300;
    // Quarter turns are left out on purpose of the measure, so mixing up width and height stays
    // visible: for a 100 by 140 card, corners shifted by one place give a mean distance of 120
    // either way, far above the limits used below.
    for (size_t shift : {0u, 2u}) {
        double sum = 0;
        for (size_t i = 0; i < 4; ++i)
            sum += length(a[i], b[(i + shift) % 4]);
        best = std::min(best, sum / 4);
    }
    return best;
}

// Totals over all the scenes. A card that is at least 70% visible counts in both `cards` and
// `named`.
struct Figures {
    int cards = 0;    // at least half visible
    int found = 0;    // of those, outlined by a detection of score >= 0.5
    int detections = 0;
    int falseDetections = 0; // near no card at all
    int named = 0;    // cards at least 70% visible
    int namedRight = 0;
};

class DemoModels : public ::testing::Test {
protected:
    // Sizes, crop and file names come from the manifest, so models of another size need no change
    // here. This runs again for each test.
    void SetUp() override
    {
        const QJsonObject manifest = readJson(kModels + QStringLiteral("/manifest.json"));
        const QJsonObject embedder = manifest[QStringLiteral("embedder")].toObject();
        const QJsonObject detector = manifest[QStringLiteral("detector")].toObject();
        const QJsonObject index = manifest[QStringLiteral("index")].toObject();
        m_embedSize = QSize(embedder[QStringLiteral("width")].toInt(), embedder[QStringLiteral("height")].toInt());
        m_detectSize = QSize(detector[QStringLiteral("width")].toInt(), detector[QStringLiteral("height")].toInt());
        m_dim = embedder[QStringLiteral("dim")].toInt();
        const QJsonArray crop = embedder[QStringLiteral("crop")].toArray();
        for (int i = 0; i < 4; ++i)
            m_crop[size_t(i)] = crop[i].toDouble();
        m_embedder = std::make_unique<Model>(kModels + QLatin1Char('/') + embedder[QStringLiteral("file")].toString());
        m_detector = std::make_unique<Model>(kModels + QLatin1Char('/') + detector[QStringLiteral("file")].toString());
        auto loaded = CardIndex::load(readFile(kModels + QLatin1Char('/') + index[QStringLiteral("vectors")].toString()),
                                      readFile(kModels + QLatin1Char('/') + index[QStringLiteral("cards")].toString()),
                                      index[QStringLiteral("count")].toInt(), index[QStringLiteral("dim")].toInt());
        // The error text is fetched only if the check fails, which is when the variant does hold a
        // string.
        ASSERT_TRUE(std::holds_alternative<CardIndex>(loaded)) << std::get<QString>(loaded).toStdString();
        m_index = std::make_unique<CardIndex>(std::move(std::get<CardIndex>(loaded)));
    }

    std::vector<Detection> detect(const QImage& picture, double minScore)
    {
        // The same letterbox fills the input and decodes the output, so the detections come back
        // in the coordinates of the picture and can be compared with the truth.
        const Letterbox box = letterboxFor(picture.size(), m_detectSize);
        std::vector<float> input(size_t(3 * m_detectSize.width() * m_detectSize.height()));
        fillLetterboxed(picture, box, m_detectSize, input.data());
        std::vector<int64_t> shape;
        // The shape puts height before width, the reverse of how `QSize` is written.
        const auto out = m_detector->run(input, {1, 3, m_detectSize.height(), m_detectSize.width()}, &shape);
        EXPECT_EQ(shape, (std::vector<int64_t>{1, 32, 7}));
        return decodeDetections(out, box, minScore);
    }

    // Makes two straightened views that differ in one flag and runs them as a batch of two. The
    // second view starts `one` floats into the input, and its embedding starts `m_dim` floats into
    // the result.
    std::vector<float> embed(const QImage& picture, const Quad& quad)
    {
        const size_t one = size_t(3 * m_embedSize.width() * m_embedSize.height());
        std::vector<float> input(2 * one);
        straightenForEmbedding(picture, quad, m_crop, m_embedSize, false, input.data());
        straightenForEmbedding(picture, quad, m_crop, m_embedSize, true, input.data() + one);
        std::vector<int64_t> shape;
        auto out = m_embedder->run(input, {2, 3, m_embedSize.height(), m_embedSize.width()}, &shape);
        EXPECT_EQ(shape, (std::vector<int64_t>{2, m_dim}));
        return out;
    }

    Figures measure()
    {
        Figures f;
        const QJsonArray scenes = readJson(kScenes + QStringLiteral("/scenes.json"))[QStringLiteral("scenes")].toArray();
        EXPECT_GE(scenes.size(), 3);
        for (const QJsonValue& sceneValue : scenes) {
            const QJsonObject scene = sceneValue.toObject();
            const QImage picture = QImage(kScenes + QLatin1Char('/') + scene[QStringLiteral("file")].toString())
                                       .convertToFormat(QImage::Format_RGB888);
            EXPECT_FALSE(picture.isNull());
            const std::vector<Detection> found = detect(picture, 0.5);
            // A detection can stand for one card at most, so two overlapping cards cannot both be
            // found by the same outline.
            std::vector<bool> used(found.size(), false);
            f.detections += int(found.size());
            // Kept apart from `used`, because a detection near a card that is mostly hidden is no
            // false one, even though that card is not counted as one to find.
            std::vector<bool> nearSomeCard(found.size(), false);
            for (const QJsonValue& cardValue : scene[QStringLiteral("cards")].toArray()) {
                const QJsonObject card = cardValue.toObject();
                const Quad truth = orderCorners(quadOf(card[QStringLiteral("quad")].toArray()));
                // The limits grow with the card: a long side of 140 pixels allows a mean corner
                // error of 35 to be near it and 21 to have found it.
                const double longSide = length(truth[0], truth[3]);
                const double visible = card[QStringLiteral("visible")].toDouble();
                for (size_t i = 0; i < found.size(); ++i)
                    if (cornerError(found[i].quad, truth) < 0.25 * longSide)
                        nearSomeCard[i] = true;
                if (visible >= 0.5) {
                    ++f.cards;
                    for (size_t i = 0; i < found.size(); ++i)
                        if (!used[i] && cornerError(found[i].quad, truth) < 0.15 * longSide) {
                            used[i] = true;
                            ++f.found;
                            break;
                        }
                }
                if (visible >= 0.7) {
                    ++f.named;
                    // The true outline is used here, not the detected one, so a miss by the
                    // detector does not lower the naming figure.
                    const auto match = m_index->match(embed(picture, truth), 2, std::nullopt);
                    if (!match.candidates.empty()
                        && match.candidates.front().card.name == card[QStringLiteral("name")].toString())
                        ++f.namedRight;
                }
            }
            for (bool near : nearSomeCard)
                f.falseDetections += near ? 0 : 1;
        }
        return f;
    }

    QSize m_embedSize, m_detectSize;
    int m_dim = 0;
    std::array<double, 4> m_crop{};
    std::unique_ptr<Model> m_embedder, m_detector;
    std::unique_ptr<CardIndex> m_index;
};

TEST_F(DemoModels, FindAndNameTheCardsOfHeldOutScenes)
{
    const Figures f = measure();
    std::cout << "found " << f.found << " of " << f.cards << " cards, " << f.falseDetections << " of "
              << f.detections << " detections near no card, named " << f.namedRight << " of " << f.named << "\n";
    // With no cards read, the three checks below would compare zero with zero and pass.
    ASSERT_GT(f.cards, 10);
    // The kit's Python on these scenes: 17 of 26 found (21 at polygon IoU 0.5), 2 of 21 near no
    // card, 23 of 24 named; a convention mismatch leaves next to nothing.
    EXPECT_GE(f.found, 0.55 * f.cards) << f.found << " of " << f.cards << " cards found";
    // On the kit's counts the limits are whole cards: 0.55 × 26 = 14.3 asks for 15 found, 0.15 ×
    // 21 = 3.15 allows 3 false detections, and 0.85 × 24 = 20.4 asks for 21 named.
    EXPECT_LE(f.falseDetections, 0.15 * f.detections) << f.falseDetections << " of " << f.detections;
    EXPECT_GE(f.namedRight, 0.85 * f.named) << f.namedRight << " of " << f.named << " cards named";
}

TEST_F(DemoModels, EmbeddingsAreAFixedFractionOfUnitLength)
{
    // The index rows are unit vectors and the model's output 0.3 of one, so scores are 0.3 x cosine
    // and the program's margin of 0.03 is a cosine gap of 0.1.
    QImage picture(400, 300, QImage::Format_RGB888);
    // One flat colour is enough, as the length of the output must not depend on what the picture
    // shows.
    picture.fill(QColor(90, 140, 60));
    const auto out = embed(picture, Quad{QPointF(100, 40), QPointF(280, 40), QPointF(280, 290), QPointF(100, 290)});
    for (int view = 0; view < 2; ++view) {
        double sum = 0;
        for (int i = 0; i < m_dim; ++i)
            sum += double(out[size_t(view * m_dim + i)]) * out[size_t(view * m_dim + i)];
        // Each view is checked on its own. The squares have to add up to about 0.09, whose root is
        // 0.3.
        EXPECT_NEAR(std::sqrt(sum), 0.3, 1e-3);
    }
}

} // namespace
