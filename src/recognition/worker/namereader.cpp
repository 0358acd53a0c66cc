#include "recognition/worker/namereader.h"

#include "recognition/worker/bilinearsampler.h"
#include "recognition/worker/onnxmodel.h"
#include "video/homography.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <thread>

namespace hl::recognition {

namespace {

double length(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Clockwise on screen with a short side first, so corner 0 is the top left of the card upright
// or upside down.
Quad uprightOrTurned(Quad quad)
{
    if (video::signedArea(quad) < 0)
        quad = {quad[0], quad[3], quad[2], quad[1]};
    if (length(quad[0], quad[1]) > length(quad[0], quad[3]))
        quad = {quad[3], quad[0], quad[1], quad[2]};
    return quad;
}

// Letters of any Latin script, digits, and the punctuation printed card names use.
bool isNameCharacter(QChar c)
{
    if (c.isDigit() || c == u' ')
        return true;
    if (c.isLetter())
        return c.script() == QChar::Script_Latin;
    return QStringView(u",'-:!?.&/\"").contains(c);
}

} // namespace

NameReader::NameReader(std::unique_ptr<OnnxModel> model, QStringList characters)
    : m_model(std::move(model)), m_characters(std::move(characters))
{
}

NameReader::~NameReader() = default;

QStringList NameReader::characterLines(const QByteArray& file)
{
    QStringList lines = QString::fromUtf8(file).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

std::variant<std::unique_ptr<NameReader>, QString> NameReader::load(const QByteArray& onnx, const QStringList& characters)
{
    if (characters.isEmpty())
        return QStringLiteral("the character list is empty");
    // A read is rare (a click on a card the match is unsure of) and long: it may take two cores.
    auto created = OnnxModel::create(onnx, std::min(2, std::max(1, int(std::thread::hardware_concurrency()))));
    if (auto* problem = std::get_if<QString>(&created))
        return std::move(*problem);
    QStringList table = characters;
    table.append(QStringLiteral(" "));
    std::unique_ptr<NameReader> reader(new NameReader(std::get<std::unique_ptr<OnnxModel>>(std::move(created)), std::move(table)));
    // One blank line through the model tells whether it takes our lines and has a class for every
    // character, the blank and the space: its scores must be a whole number of steps of that many
    // classes, each step a few pixels of the line (PP-OCR's recognizers take 8).
    const auto scores = reader->scores(QImage());
    if (const auto* problem = std::get_if<QString>(&scores))
        return QStringLiteral("the text recognizer does not take lines of 3 x %1 pixels: %2").arg(kLineHeight).arg(*problem);
    const std::size_t values = std::get<std::vector<float>>(scores).size();
    const std::size_t classes = std::size_t(characters.size()) + 2;
    const std::size_t steps = values / classes;
    if (values == 0 || values % classes != 0 || steps > std::size_t(bandWidth()) || steps * 32 < std::size_t(bandWidth()))
        return QStringLiteral("the character list (%1 entries) does not fit the text recognizer").arg(characters.size());
    return reader;
}

int NameReader::bandWidth()
{
    const double aspect = (kBandRight - kBandLeft) * kCardAspect / (kBandBottom - kBandTop);
    return int(std::lround(kLineHeight * aspect));
}

QImage NameReader::titleBand(const QImage& picture, const Quad& quadPx, bool turned, double shift)
{
    const Sampler sampler(picture);
    const int width = bandWidth();
    QImage band(width, kLineHeight, QImage::Format_RGB888);
    if (sampler.isNull()) {
        band.fill(Qt::white);
        return band;
    }
    const Quad quad = uprightOrTurned(quadPx);
    const video::Homography m = video::squareToQuad(quad);
    const auto cardPoint = [&](double u, double v) {
        if (turned) {
            u = 1 - u;
            v = 1 - v;
        }
        return m.map(QPointF(u, v));
    };
    // Average several samples per output pixel when the band is larger in the frame than in the
    // output, so a near card is not read through aliasing.
    const double across = length(cardPoint(kBandLeft, 0.07), cardPoint(kBandRight, 0.07)) / width;
    const double top = kBandTop + shift;
    const double down = length(cardPoint(0.5, top), cardPoint(0.5, top + kBandBottom - kBandTop)) / kLineHeight;
    const int sx = std::clamp(int(std::ceil(across)), 1, 4);
    const int sy = std::clamp(int(std::ceil(down)), 1, 4);
    const double du = (kBandRight - kBandLeft) / width;
    const double dv = (kBandBottom - kBandTop) / kLineHeight;
    for (int r = 0; r < kLineHeight; ++r) {
        uchar* line = band.scanLine(r);
        for (int c = 0; c < width; ++c) {
            double sum[3] = {0, 0, 0};
            for (int j = 0; j < sy; ++j)
                for (int i = 0; i < sx; ++i) {
                    const double u = kBandLeft + (c + (i + 0.5) / sx) * du;
                    const double v = top + (r + (j + 0.5) / sy) * dv;
                    const QPointF p = cardPoint(u, v);
                    const Rgb colour = sampler.at(p.x(), p.y());
                    sum[0] += colour.r;
                    sum[1] += colour.g;
                    sum[2] += colour.b;
                }
            for (int k = 0; k < 3; ++k)
                line[c * 3 + k] = uchar(std::clamp(std::lround(sum[k] / (sx * sy)), 0L, 255L));
        }
    }
    return band;
}

NameReader::Read NameReader::decode(std::span<const float> scores, int steps, int classes, const QStringList& characters)
{
    struct Glyph {
        QChar c;
        int step;
        double probability;
    };
    std::vector<Glyph> glyphs;
    int previous = -1;
    for (int t = 0; t < steps; ++t) {
        const float* s = scores.data() + size_t(t) * size_t(classes);
        double sum = 0;
        for (int k = 0; k < classes; ++k)
            sum += s[k];
        const int best = int(std::max_element(s, s + classes) - s);
        const bool logits = std::abs(sum - 1) > 1e-3;
        double total = 1;
        if (logits) {
            total = 0;
            for (int k = 0; k < classes; ++k)
                total += std::exp(double(s[k]) - s[best]);
        }
        const auto probabilityOf = [&](int k) { return logits ? std::exp(double(s[k]) - s[best]) / total : double(s[k]); };
        const double probability = probabilityOf(best);
        // The recognizer often leaves the gap between two words blank with the space a close
        // second; such a step counts as a space.
        if (best == 0 && probabilityOf(classes - 1) >= kSpaceProbability && !glyphs.empty() && glyphs.back().c != u' ')
            glyphs.push_back({QChar(u' '), t, probabilityOf(classes - 1)});
        if (best != 0 && best != previous && best - 1 < characters.size()) {
            // Wide and typographic forms (full-width comma, curly apostrophe) read as plain ones.
            QString c = characters[best - 1].normalized(QString::NormalizationForm_KC);
            c.replace(u'\u2019', u'\'');
            c.replace(u'\u2018', u'\'');
            if (c.size() == 1 && isNameCharacter(c[0]))
                glyphs.push_back({c[0], t, probability});
        }
        previous = best;
    }

    // The name is one run of text from the bar's left end; the mana cost sits at its right end
    // after a gap, and reads as circles and digits. Runs split at gaps of kWideGap steps (about a
    // line height); the first run with letters is the name (a lone mark before it is the frame's
    // edge).
    const auto isSpace = [](const Glyph& g) { return g.c == u' '; };
    std::vector<std::pair<size_t, size_t>> runs; // [begin, end) of glyphs
    for (size_t i = 0, begin = 0; i <= glyphs.size(); ++i) {
        if (i == glyphs.size() || (i > begin && glyphs[i].step - glyphs[i - 1].step >= kWideGap)) {
            if (i > begin)
                runs.emplace_back(begin, i);
            begin = i;
        }
    }
    const auto letters = [&](std::pair<size_t, size_t> run) {
        int count = 0;
        for (size_t i = run.first; i < run.second; ++i)
            count += glyphs[i].c.isLetter() ? 1 : 0;
        return count;
    };
    std::pair<size_t, size_t> name{0, 0};
    for (const auto& run : runs)
        if (letters(run) >= 2 || (letters(run) > letters(name) && name.second == name.first)) {
            name = run;
            if (letters(run) >= 2)
                break;
        }
    // A cost close to a long name: a last group of circles and digits after a gap.
    const auto manaLike = [](QChar c) { return c.isDigit() || QStringView(u"OoQ@*Xx").contains(c); };
    size_t tail = name.second;
    while (tail > name.first && (isSpace(glyphs[tail - 1]) || manaLike(glyphs[tail - 1].c)))
        --tail;
    for (size_t i = std::max(tail, name.first + 1); i < name.second; ++i)
        if (!isSpace(glyphs[i]) && (isSpace(glyphs[i - 1]) || glyphs[i].step - glyphs[i - 1].step >= kCostGap)) {
            name.second = i;
            break;
        }

    QString text;
    double probabilities = 0;
    int kept = 0;
    for (size_t i = name.first; i < name.second; ++i) {
        text += glyphs[i].c;
        if (!isSpace(glyphs[i])) {
            probabilities += glyphs[i].probability;
            ++kept;
        }
    }
    // A comma in a card name is always followed by a space, which the recognizer tends to drop.
    static const QRegularExpression commaThenLetter(QStringLiteral(",(?=\\p{L})"));
    text.replace(commaThenLetter, QStringLiteral(", "));
    Read read;
    read.text = text.simplified();
    read.confidence = kept ? probabilities / kept : 0;
    return read;
}

std::variant<std::vector<float>, QString> NameReader::scores(const QImage& band) const
{
    const int width = bandWidth();
    const std::size_t plane = std::size_t(kLineHeight) * std::size_t(width);
    std::vector<float> input(3 * plane, 0.0f);
    if (band.size() == QSize(width, kLineHeight)) {
        for (int r = 0; r < kLineHeight; ++r) {
            const uchar* line = band.constScanLine(r);
            for (int c = 0; c < width; ++c)
                for (int k = 0; k < 3; ++k) // B, G, R planes, values -1 to 1
                    input[std::size_t(2 - k) * plane + std::size_t(r) * width + c] = (line[c * 3 + k] / 255.0f - 0.5f) / 0.5f;
        }
    }
    const std::array<std::int64_t, 4> shape{1, 3, kLineHeight, width};
    return m_model->run(input, shape);
}

NameReader::Read NameReader::readView(const QImage& rgb, const Quad& quadPx, bool turned, double shift) const
{
    const auto scored = scores(titleBand(rgb, quadPx, turned, shift));
    const auto* values = std::get_if<std::vector<float>>(&scored);
    const int classes = int(m_characters.size()) + 1;
    if (!values || values->empty())
        return {{}, 0, turned};
    Read read = decode(*values, int(values->size() / std::size_t(classes)), classes, m_characters);
    read.turned = turned;
    return read;
}

namespace {

int lettersIn(const QString& text)
{
    return int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }));
}

// A read of a few letters or more beats one of less; else the more confident one.
bool better(const NameReader::Read& a, const NameReader::Read& b)
{
    const bool aWord = lettersIn(a.text) >= 3;
    const bool bWord = lettersIn(b.text) >= 3;
    if (aWord != bWord)
        return aWord;
    return a.confidence > b.confidence;
}

bool clear(const NameReader::Read& read)
{
    return read.confidence >= NameReader::kClearRead && lettersIn(read.text) >= 3;
}

bool usable(const NameReader::Read& read)
{
    return read.confidence >= NameReader::kUsableRead && lettersIn(read.text) >= 3;
}

} // namespace

NameReader::Read NameReader::readTitle(const QImage& rgb, const Quad& quadPx) const
{
    // Most cards lie the way the outline says, and most outlines are close: stop at a clear read.
    Read best = readView(rgb, quadPx, false);
    if (clear(best))
        return best;
    if (const Read turned = readView(rgb, quadPx, true); better(turned, best))
        best = turned;
    if (usable(best))
        return best;
    // An outline a few pixels off moves the name out of the band: look a little above and below.
    for (const double shift : {-kBandShift, kBandShift}) {
        if (const Read shifted = readView(rgb, quadPx, best.turned, shift); better(shifted, best))
            best = shifted;
        if (clear(best))
            break;
    }
    return best;
}

} // namespace hl::recognition
