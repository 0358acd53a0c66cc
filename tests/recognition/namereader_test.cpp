#include "recognition/worker/namecatalogue.h"
#include "recognition/worker/namedcandidates.h"
#include "recognition/worker/namereader.h"

#include "printqt.h"
#include "titlecard.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace hl;
using namespace hl::recognition;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The recognizer is installed by scripts/setup (scripts/install-name-reader); one loaded reader
// serves every case.
class NameReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QDir dir(QStringLiteral(HEARTHLARK_NAME_READER_DIR));
        const QByteArray onnx = readFile(dir.filePath(QStringLiteral("ch_PP-OCRv4_rec_infer.onnx")));
        const QByteArray keys = readFile(dir.filePath(QStringLiteral("ppocr_keys_v1.txt")));
        if (onnx.isEmpty() || keys.isEmpty())
            return;
        auto loaded = NameReader::load(onnx, NameReader::characterLines(keys));
        if (auto* error = std::get_if<QString>(&loaded)) {
            s_error = *error;
            return;
        }
        s_reader = std::move(std::get<std::unique_ptr<NameReader>>(loaded)).release();
    }
    static void TearDownTestSuite()
    {
        delete s_reader;
        s_reader = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_error.isEmpty()) << "the text recognizer did not load: " << s_error.toStdString();
        if (!s_reader)
            GTEST_SKIP() << "the text recognizer is missing: run scripts/install-name-reader";
    }
    static const NameReader& reader() { return *s_reader; }

    static inline NameReader* s_reader = nullptr;
    static inline QString s_error;
};

struct TitleCase {
    const char* name;
    int typePx;
    double angle;
    double blur;
};

std::ostream& operator<<(std::ostream& os, const TitleCase& c)
{
    return os << c.name << " at " << c.typePx << " px, " << c.angle << " deg, blur " << c.blur;
}

} // namespace

TEST(NameReaderCharacters, LinesOfTheCharacterListKeepEveryEntry)
{
    EXPECT_EQ(NameReader::characterLines("a\nb\n'"), (QStringList{"a", "b", "'"}));
    EXPECT_EQ(NameReader::characterLines("a\r\nb\r\n"), (QStringList{"a", "b"}));
    // A space is an entry of its own, not an empty line to drop.
    EXPECT_EQ(NameReader::characterLines("a\n \nb"), (QStringList{"a", " ", "b"}));
}

TEST(NameReaderDecoding, GreedyDecodingDropsBlanksRepeatsAndForeignCharacters)
{
    // Classes: 0 blank, 1 "S", 2 "o", 3 "l", 4 a CJK character, 5 the full-width comma, 6 space.
    const QStringList characters{"S", "o", "l", QStringLiteral("\u4e2d"), QStringLiteral("\uff0c")};
    struct Case {
        std::vector<int> best;
        QString text;
    };
    const std::vector<Case> cases{
        {{1, 1, 0, 2, 3, 0}, "Sol"},          // repeats of one step merge
        {{3, 0, 3, 2}, "llo"},                // a blank between two equal classes keeps both
        {{0, 6, 1, 4, 2, 6, 3, 6, 0}, "So l"}, // foreign characters dropped, spaces trimmed
        {{1, 5, 6, 3}, "S, l"},                // the wide comma reads as a comma
        {{0, 0, 0}, ""},
    };
    const int classes = int(characters.size()) + 2;
    for (const Case& c : cases) {
        std::vector<float> scores(c.best.size() * size_t(classes), 0.0f);
        for (size_t t = 0; t < c.best.size(); ++t) {
            for (int k = 0; k < classes; ++k)
                scores[t * size_t(classes) + size_t(k)] = k == c.best[t] ? 0.8f : 0.2f / float(classes - 1);
        }
        QStringList table = characters;
        table.append(" ");
        const NameReader::Read read = NameReader::decode(scores, int(c.best.size()), classes, table);
        EXPECT_EQ(read.text, c.text);
        EXPECT_NEAR(read.confidence, c.text.isEmpty() ? 0.0 : 0.8, 1e-6) << c.text.toStdString();
    }
    // Logits are turned into probabilities.
    std::vector<float> logits(size_t(classes), 0.0f);
    logits[1] = std::log(9.0f * float(classes - 1));
    QStringList table = characters;
    table.append(" ");
    EXPECT_NEAR(NameReader::decode(logits, 1, classes, table).confidence, 0.9, 1e-4);
}

TEST_F(NameReaderTest, RefusesACharacterListThatDoesNotFitTheModel)
{
    const QDir dir(QStringLiteral(HEARTHLARK_NAME_READER_DIR));
    const auto loaded = NameReader::load(readFile(dir.filePath(QStringLiteral("ch_PP-OCRv4_rec_infer.onnx"))), {"a", "b"});
    ASSERT_TRUE(std::holds_alternative<QString>(loaded));
    EXPECT_EQ(std::get<QString>(loaded), "the character list (2 entries) does not fit the text recognizer");
    EXPECT_TRUE(std::holds_alternative<QString>(NameReader::load("not a model", {"a"})));
}

// Titles of several sizes (10 px, the type of a card 200 px wide, to 24 px), tilts and blurs.
// Every read names its card in the catalogue without doubt, and most read letter for letter: the
// recognizer now and then drops an apostrophe or the space after a comma at the smallest sizes,
// which the catalogue forgives.
TEST_F(NameReaderTest, ReadsRenderedTitles)
{
    const std::vector<TitleCase> cases{
        {"Llanowar Elves", 10, 2, 0.5},
        {"Sol Ring", 10, -3, 0.7},
        {"Atraxa, Praetors' Voice", 10, 1, 0.6},
        {"Swords to Plowshares", 12, -1.5, 0.6},
        {"Jace, the Mind Sculptor", 12, 0, 0.8},
        {"Will-o'-the-Wisp", 14, 2.5, 0.6},
        {"Elesh Norn, Grand Cenobite", 16, -2, 0.9},
        {"Akroma's Will", 16, 0.5, 0.5},
        {"Birds of Paradise", 20, 3, 0.9},
        {"Kor Skyfisher", 24, -1, 0.7},
        {"Ghalta, Primal Hunger", 24, 0, 0.9},
    };
    NameCatalogue catalogue;
    QStringList names;
    for (const TitleCase& c : cases)
        names.append(QString::fromUtf8(c.name));
    // Near neighbours a sloppy read would fall to.
    names << "Llanowar Elite" << "Sol Talisman" << "Swords of Plowshares" << "Jace, the Mind Sculpted" << "Kor Skyfishers"
          << "Birds of Paradox" << "Akroma's Memorial" << "Elesh Norn" << "Ghalta, Stampede Tyrant";
    catalogue.setNames(names);

    unsigned seed = 1;
    int exact = 0;
    for (const TitleCase& c : cases) {
        test::TitleCardLook look;
        look.typePx = c.typePx;
        look.angle = c.angle;
        look.blur = c.blur;
        look.seed = seed++;
        const QString name = QString::fromUtf8(c.name);
        const test::TitleCardFrame scene = test::titleCardFrame(name, look);
        const NameReader::Read read = reader().readTitle(scene.frame, scene.quadPx);
        EXPECT_FALSE(read.turned) << c;
        EXPECT_GT(read.confidence, 0.7) << c;
        const auto match = catalogue.match(read.text);
        ASSERT_TRUE(match.has_value()) << c << ": read " << read.text.toStdString();
        EXPECT_EQ(match->name, name) << c << ": read " << read.text.toStdString();
        EXPECT_GE(match->similarity, 0.9) << c << ": read " << read.text.toStdString();
        exact += read.text == name ? 1 : 0;
        if (read.text != name)
            std::cout << "  read \"" << read.text.toStdString() << "\" for " << c << "\n";
    }
    EXPECT_GE(exact, 7) << "of " << cases.size() << " read letter for letter";
}

TEST_F(NameReaderTest, ReadsACardLyingUpsideDownOrSideways)
{
    const QString name = QStringLiteral("Birds of Paradise");
    struct Case {
        double angle;
        bool turned;
    };
    // The outline starts at the corner nearest the frame's top left: the card's bottom right when
    // it lies upside down, a long side first when it lies sideways.
    for (const Case c : {Case{180, true}, Case{178, true}, Case{90, true}, Case{-90, false}}) {
        test::TitleCardLook look;
        look.typePx = 14;
        look.angle = c.angle;
        const test::TitleCardFrame scene = test::titleCardFrame(name, look);
        const NameReader::Read read = reader().readTitle(scene.frame, scene.quadPx);
        EXPECT_EQ(read.text, name) << c.angle;
        EXPECT_EQ(read.turned, c.turned) << c.angle;
        // The other view reads worse.
        EXPECT_LT(reader().readView(scene.frame, scene.quadPx, !c.turned).confidence, read.confidence) << c.angle;
    }
}

TEST_F(NameReaderTest, AnOutlineAFewPixelsOffStillReadsTheName)
{
    test::TitleCardLook look;
    look.typePx = 12;
    const QString name = QStringLiteral("Swords to Plowshares");
    const test::TitleCardFrame scene = test::titleCardFrame(name, look);
    // Corner errors of a detector: a few pixels, the card's size about 2 % off.
    const std::vector<QPointF> shifts{{4, 3}, {-3, 4}, {3, -4}, {-4, -3}};
    for (const QPointF shift : shifts) {
        video::Quad quad = scene.quadPx;
        for (int i = 0; i < 4; ++i)
            quad[size_t(i)] += QPointF(i % 2 ? shift.x() : -shift.x() * 0.5, i < 2 ? shift.y() : shift.y() * 0.5);
        EXPECT_EQ(NameCatalogue::key(reader().readTitle(scene.frame, quad).text), NameCatalogue::key(name))
            << shift.x() << ", " << shift.y();
    }
    // The whole outline 4 % of the card's height too high or too low: the name lies outside the
    // band as placed, and inside it moved.
    const double card = test::cardHeightFor(look.typePx);
    for (const double down : {-0.04 * card, 0.04 * card}) {
        video::Quad quad = scene.quadPx;
        for (QPointF& corner : quad)
            corner += QPointF(0, down);
        EXPECT_NE(NameCatalogue::key(reader().readView(scene.frame, quad, false).text), NameCatalogue::key(name)) << down;
        EXPECT_EQ(NameCatalogue::key(reader().readTitle(scene.frame, quad).text), NameCatalogue::key(name)) << down;
    }
}

TEST_F(NameReaderTest, ABlankCardReadsNothing)
{
    QImage frame(600, 600, QImage::Format_RGB888);
    frame.fill(QColor(0x7a, 0x5a, 0x3c));
    const video::Quad quad{QPointF(150, 90), QPointF(450, 90), QPointF(450, 510), QPointF(150, 510)};
    const NameReader::Read read = reader().readTitle(frame, quad);
    EXPECT_EQ(read.text, "");
    EXPECT_EQ(read.confidence, 0);
}

TEST_F(NameReaderTest, TheTitleBandIsTheNameBarAtLineHeight)
{
    test::TitleCardLook look;
    look.typePx = 20;
    look.noise = 0;
    look.blur = 0;
    const test::TitleCardFrame scene = test::titleCardFrame(QStringLiteral("Sol Ring"), look);
    const QImage band = NameReader::titleBand(scene.frame, scene.quadPx, false);
    ASSERT_EQ(band.height(), NameReader::kLineHeight);
    ASSERT_EQ(band.width(), NameReader::bandWidth());
    // The bar fills the band's middle rows; its colour is the bar's.
    const QColor middle = band.pixelColor(band.width() / 2, band.height() / 2);
    EXPECT_NEAR(middle.red(), look.bar.red(), 6);
    EXPECT_NEAR(middle.green(), look.bar.green(), 6);
    EXPECT_NEAR(middle.blue(), look.bar.blue(), 6);
    // Turned, the band shows the bottom edge of the card: no bar colour in the middle.
    const QColor turned = NameReader::titleBand(scene.frame, scene.quadPx, true).pixelColor(band.width() / 2, band.height() / 2);
    EXPECT_GT(std::abs(turned.red() - look.bar.red()) + std::abs(turned.green() - look.bar.green()), 60);
}

// The whole way from a frame to the answer: a card the index holds is confirmed by its title even
// when the embedding ranked it second; a card only the catalogue knows is named by its title.
TEST_F(NameReaderTest, TitleNamerNamesCardsByTheirTitles)
{
    const CardRef ring{"ring", "Sol Ring", std::nullopt, "set", "1"};
    const CardRef elves{"elves", "Llanowar Elves", std::nullopt, "set", "2"};
    TitleNamer namer({ring, elves});
    namer.setCatalogue({"Kor Skyfisher", "Kor Skyfishers", "Birds of Paradise"});
    EXPECT_EQ(namer.catalogue().size(), 5);
    const CardIndex::Match unsure{{{ring, 0.52, false}, {elves, 0.51, false}}, 0.01};

    struct Case {
        const char* name;
        CardRef first;
        bool read;
        double margin;
    };
    const std::vector<Case> cases{
        {"Llanowar Elves", elves, false, kSettledMargin},
        {"Kor Skyfisher", CardRef{"", "Kor Skyfisher", std::nullopt, "", ""}, true, kSettledMargin},
    };
    for (const Case& c : cases) {
        test::TitleCardLook look;
        look.typePx = 12;
        const test::TitleCardFrame scene = test::titleCardFrame(QString::fromUtf8(c.name), look);
        const TitleNamer::Named named = namer.name(reader(), scene.frame, scene.quadPx, unsure);
        ASSERT_FALSE(named.match.candidates.empty()) << c.name;
        EXPECT_EQ(named.match.candidates.front().card, c.first) << c.name << ": read " << named.read.text.toStdString();
        EXPECT_EQ(named.match.candidates.front().read, c.read) << c.name;
        EXPECT_DOUBLE_EQ(named.match.margin, c.margin) << c.name;
    }

    // Without the card database's names only the index's are known.
    TitleNamer indexOnly({ring, elves});
    test::TitleCardLook look;
    look.typePx = 12;
    const test::TitleCardFrame scene = test::titleCardFrame(QStringLiteral("Kor Skyfisher"), look);
    const TitleNamer::Named named = indexOnly.name(reader(), scene.frame, scene.quadPx, unsure);
    EXPECT_FALSE(named.catalogued.has_value());
    EXPECT_EQ(named.match.candidates.front().card, ring);
    EXPECT_DOUBLE_EQ(named.match.margin, 0.01);
}

namespace {

// Reading stops at the first band that settles the name, and a confident embedding match is
// checked with one band only.
TEST_F(NameReaderTest, TitleNamerReadsBandsUntilOneSettlesTheName)
{
    const CardRef ring{"ring", "Sol Ring", std::nullopt, "set", "1"};
    const CardRef elves{"elves", "Llanowar Elves", std::nullopt, "set", "2"};
    const TitleNamer namer({ring, elves});
    const CardIndex::Match sureElves{{{elves, 0.6, false}, {ring, 0.4, false}}, 0.2};
    const CardIndex::Match sureRing{{{ring, 0.6, false}, {elves, 0.4, false}}, 0.2};
    const CardIndex::Match unsure{{{ring, 0.52, false}, {elves, 0.51, false}}, 0.01};

    struct Case {
        const char* what;
        double angle;
        bool turnedFirst;
        const CardIndex::Match& index;
        int bands;
        bool elvesFirst;
        double margin;
    };
    const std::vector<Case> cases{
        {"upright, index agrees: one band", 0, false, sureElves, 1, true, 0.2},
        {"upside down read upside down first: one band", 180, true, unsure, 1, true, kSettledMargin},
        {"upside down read upright first, index unsure: the turned band settles it", 180, false, unsure, 2, true, kSettledMargin},
        {"upside down read upright first, index confident: one band, index kept", 180, false, sureRing, 1, false, 0.2},
        {"upright, confident index ranks it second: one band, the read puts it first", 0, false, sureRing, 1, true, kSettledMargin},
    };
    for (const Case& c : cases) {
        test::TitleCardLook look;
        look.typePx = 12;
        look.angle = c.angle;
        const test::TitleCardFrame scene = test::titleCardFrame(QStringLiteral("Llanowar Elves"), look);
        const TitleNamer::Named named = namer.name(reader(), scene.frame, scene.quadPx, c.index, c.turnedFirst);
        EXPECT_EQ(named.bands, c.bands) << c.what << ": read " << named.read.text.toStdString();
        ASSERT_FALSE(named.match.candidates.empty()) << c.what;
        EXPECT_EQ(named.match.candidates.front().card == elves, c.elvesFirst) << c.what;
        EXPECT_DOUBLE_EQ(named.match.margin, c.margin) << c.what;
    }
}

// The model kit's cards print their names in DejaVu Serif Bold on a coloured bar: on the held-out
// scenes it rendered, the reader names the cards large enough to read from their true outlines
// (cards whose titles another card covers read nothing), and names no card wrongly for sure.
TEST_F(NameReaderTest, ReadsTheModelKitsTitlesOnItsHeldOutScenes)
{
    const QJsonArray cards = QJsonDocument::fromJson(readFile(QStringLiteral(HEARTHLARK_DEMO_MODELS_DIR "/cards.json"))).array();
    const QJsonObject scenes = QJsonDocument::fromJson(readFile(QStringLiteral(HEARTHLARK_DEMO_SCENES_DIR "/scenes.json"))).object();
    ASSERT_FALSE(cards.isEmpty());
    QStringList names;
    for (const QJsonValue& card : cards)
        names.append(card.toObject().value("name").toString());
    NameCatalogue catalogue;
    catalogue.setNames(names);

    int large = 0, named = 0, wrong = 0;
    for (const QJsonValue& value : scenes.value("scenes").toArray()) {
        const QJsonObject scene = value.toObject();
        const QImage picture = QImage(QStringLiteral(HEARTHLARK_DEMO_SCENES_DIR "/") + scene.value("file").toString())
                                   .convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(picture.isNull());
        for (const QJsonValue& c : scene.value("cards").toArray()) {
            const QJsonObject card = c.toObject();
            const QJsonArray q = card.value("quad").toArray();
            Quad quad{};
            for (int i = 0; i < 4; ++i)
                quad[size_t(i)] = QPointF(q[i][0].toDouble(), q[i][1].toDouble());
            if (card.value("visible").toDouble() < 0.5 || std::hypot(quad[3].x() - quad[0].x(), quad[3].y() - quad[0].y()) < 180)
                continue;
            ++large;
            const auto read = catalogue.match(reader().readTitle(picture, quad).text);
            const bool right = read && read->name == card.value("name").toString();
            named += right ? 1 : 0;
            wrong += read && !right && isSureRead(*read) ? 1 : 0;
        }
    }
    EXPECT_GE(large, 8);
    EXPECT_GE(named, large * 2 / 3) << named << " of " << large;
    EXPECT_EQ(wrong, 0);
}

} // namespace
