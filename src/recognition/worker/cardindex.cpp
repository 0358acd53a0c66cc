#include "recognition/worker/cardindex.h"

#include "recognition/worker/int8search.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace hl::recognition {

namespace {

// The quick pass's views are whole numbers from -63 to 63 stored plus this, so that they are
// unsigned; a row's dot product with them is then too large by this times the row's sum.
constexpr int kScreeningOffset = (kLargestScreeningValue + 1) / 2;

bool hasCardFields(const QJsonObject& o)
{
    const QJsonValue face = o.value("face");
    return (face.isString() || face.isNull()) && o.contains("set") && o.contains("cn");
}

} // namespace

std::variant<CardIndex, QString> CardIndex::load(const QByteArray& vectorsFile, const QByteArray& cardListJson,
                                                 int count, int dim)
{
    if (count < 0 || dim < 1)
        return QStringLiteral("card index: %1 entries of %2 values is not an index").arg(count).arg(dim);
    const qint64 expected = qint64(count) * 4 + qint64(count) * dim;
    if (vectorsFile.size() != expected)
        return QStringLiteral("card index: %1 bytes where %2 entries of %3 values need %4")
            .arg(vectorsFile.size())
            .arg(count)
            .arg(dim)
            .arg(expected);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(cardListJson, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("card list: not JSON (%1)").arg(error.errorString());
    if (!document.isArray())
        return QStringLiteral("card list: not a JSON array");
    const QJsonArray list = document.array();
    if (list.size() != count)
        return QStringLiteral("card list: %1 cards where the index has %2").arg(list.size()).arg(count);

    CardIndex index;
    index.m_dim = dim;
    const size_t rowBytes = size_t(count) * size_t(dim);
    index.m_rows.resize((rowBytes + sizeof(CacheLine) - 1) / sizeof(CacheLine));
    if (rowBytes > 0)
        std::memcpy(index.m_rows.data(), vectorsFile.constData() + 4 * qsizetype(count), rowBytes);
    index.m_cards.reserve(size_t(count));
    index.m_nameOf.reserve(size_t(count));
    QHash<QString, int32_t> names;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto card = cardRefFromJson(list.at(i));
        if (!card || !hasCardFields(list.at(i).toObject()))
            return QStringLiteral("card list: entry %1 is not a card with name, face, id, set and cn").arg(i);
        auto it = names.constFind(card->name);
        if (it == names.constEnd()) {
            it = names.insert(card->name, int32_t(names.size()));
            index.m_lowerNames.push_back(card->name.toLower());
        }
        index.m_nameOf.push_back(*it);
        index.m_cards.push_back(*card);
    }
    index.m_scales.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const float scale = qFromLittleEndian<float>(vectorsFile.constData() + 4 * qsizetype(i));
        index.m_scales[size_t(i)] = scale;
        index.m_scalesFinite = index.m_scalesFinite && std::isfinite(scale);
    }
    index.m_errorScales.resize(size_t(count));
    index.m_offsets.resize(size_t(count));
    const int8_t* rows = index.rows();
    for (size_t e = 0; e < size_t(count); ++e) {
        int64_t magnitude = 0, sum = 0;
        for (size_t i = 0; i < size_t(dim); ++i) {
            magnitude += std::abs(int32_t(rows[e * size_t(dim) + i]));
            sum += rows[e * size_t(dim) + i];
        }
        // Rows too long to screen are never screened; their sums need not fit.
        index.m_errorScales[e] = float(double(magnitude) * std::abs(double(index.m_scales[e])) * (1 + 1e-6));
        index.m_offsets[e] = int32_t(std::clamp<int64_t>(kScreeningOffset * sum, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max()));
    }
    return index;
}

const int8_t* CardIndex::rows() const
{
    return m_rows.empty() ? nullptr : m_rows.front().bytes;
}

namespace {

// The best kCandidates names met so far, best first; equal scores in the order the names were
// first met, which is the order of their numbers.
class TopNames {
public:
    struct Name {
        int32_t name;
        size_t entry;
        double score;
    };

    // Scores below this cannot change the list.
    [[nodiscard]] double threshold() const
    {
        return m_names.size() < size_t(CardIndex::kCandidates) ? -std::numeric_limits<double>::infinity()
                                                                 : m_names.back().score;
    }

    void offer(int32_t name, size_t entry, double score)
    {
        const auto same = std::find_if(m_names.begin(), m_names.end(), [&](const Name& n) { return n.name == name; });
        if (same != m_names.end()) {
            // A later entry of a listed name replaces it only when strictly better.
            if (!(score > same->score))
                return;
            m_names.erase(same);
        }
        // An entry of a name that fell off the list earlier needs no care: the entries it had were
        // below the threshold then, and the threshold only rises.
        const auto at = std::find_if(m_names.begin(), m_names.end(), [&](const Name& n) {
            return n.score < score || (n.score == score && n.name > name);
        });
        if (at == m_names.end() && m_names.size() >= size_t(CardIndex::kCandidates))
            return;
        m_names.insert(at, {name, entry, score});
        if (m_names.size() > size_t(CardIndex::kCandidates))
            m_names.pop_back();
    }

    [[nodiscard]] const std::vector<Name>& names() const { return m_names; }

private:
    std::vector<Name> m_names;
};

// Ranks entries by their exact scores: the listed ones, or all `count` when there is no list.
TopNames rankExactly(const int8_t* rows, int dim, const float* scales, const int32_t* nameOf,
                     const std::optional<std::vector<int32_t>>& listed, size_t count,
                     std::span<const float> embedding, int views)
{
    const size_t total = listed ? listed->size() : count;
    // Chunks of entries small enough for their raw scores to stay in the first-level cache.
    constexpr size_t kChunk = 256;
    float raw[kChunk];
    TopNames top;
    for (size_t first = 0; first < total; first += kChunk) {
        const size_t size = std::min(kChunk, total - first);
        if (listed)
            largestDotProducts(rows, dim, std::span(*listed).subspan(first, size), embedding.data(), views, raw);
        else
            largestDotProducts(rows + first * size_t(dim), dim, int32_t(size), embedding.data(), views, raw);
        double threshold = top.threshold();
        for (size_t k = 0; k < size; ++k) {
            const size_t e = listed ? size_t((*listed)[first + k]) : first + k;
            const double score = double(raw[k]) * double(scales[e]);
            if (score < threshold)
                continue;
            top.offer(nameOf[e], e, score);
            threshold = top.threshold();
        }
    }
    return top;
}

} // namespace

std::optional<std::vector<int32_t>> CardIndex::screen(std::span<const float> embedding, int views) const
{
    if (!m_scalesFinite || m_dim > kLongestScreenedRow)
        return std::nullopt;
    // Each view rounded to whole numbers from -63 to 63 and stored plus 64, and how far the
    // integer dot products can then be from the float ones: the rounding, plus the float sums'
    // own rounding (at most one unit in the last place per addition a product goes through), both
    // bounded through the row's sum of magnitudes.
    constexpr int kLargest = kScreeningOffset - 1;
    const double floatRounding = (m_dim / 8.0 + 8) * 0x1p-24 * 1.1;
    std::vector<uint8_t> quantized(size_t(views) * size_t(m_dim));
    std::vector<double> unscale(static_cast<size_t>(views));
    double reach = 0; // the largest distance per unit of a row's magnitude sum
    for (int v = 0; v < views; ++v) {
        const std::span<const float> view = embedding.subspan(size_t(v) * size_t(m_dim), size_t(m_dim));
        double magnitude = 0;
        for (const float x : view) {
            if (!std::isfinite(x))
                return std::nullopt;
            magnitude = std::max(magnitude, double(std::abs(x)));
        }
        const double scale = magnitude > 0 ? kLargest / magnitude : 1;
        double rounding = 0;
        for (size_t i = 0; i < view.size(); ++i) {
            const double q = std::clamp(std::round(double(view[i]) * scale), double(-kLargest), double(kLargest));
            quantized[size_t(v) * size_t(m_dim) + i] = uint8_t(int(q) + kScreeningOffset);
            rounding = std::max(rounding, std::abs(double(view[i]) - q / scale));
        }
        unscale[size_t(v)] = 1 / scale;
        reach = std::max(reach, rounding + floatRounding * magnitude);
    }
    reach *= 1 + 1e-9;

    // One pass keeps every entry whose score could reach the sixth best name's least possible
    // score (which only rises as the pass goes on), then those that reach its final value. The
    // vector pass compares with the floor as it was when its chunk began, which can only let more
    // through; the loop compares again with the floor of the moment.
    const size_t n = m_cards.size();
    constexpr size_t kChunk = 256;
    int32_t passed[kChunk];
    double lower[kChunk], upper[kChunk];
    const ScreeningQuery query{quantized.data(), views, unscale.data(), reach};
    std::vector<std::pair<int32_t, double>> reaching;
    TopNames least;
    double floor = least.threshold();
    for (size_t first = 0; first < n; first += kChunk) {
        const size_t size = std::min(kChunk, n - first);
        const ScreeningEntries entries{m_offsets.data() + first, m_scales.data() + first, m_errorScales.data() + first};
        const int32_t count = screenRows(rows() + first * size_t(m_dim), m_dim, int32_t(size), query, entries, floor,
                                         passed, lower, upper);
        for (int32_t k = 0; k < count; ++k) {
            if (upper[k] < floor)
                continue;
            const size_t e = first + size_t(passed[k]);
            reaching.emplace_back(int32_t(e), upper[k]);
            if (lower[k] >= floor) {
                least.offer(m_nameOf[e], e, lower[k]);
                floor = least.threshold();
            }
        }
    }
    std::vector<int32_t> entries;
    for (const auto& [e, most] : reaching)
        if (most >= floor)
            entries.push_back(e);
    return entries;
}

CardIndex::Match CardIndex::match(std::span<const float> embedding, int views,
                                  const std::optional<QStringList>& deck) const
{
    Match result;
    const int32_t n = int32_t(m_cards.size());
    if (views < 1 || embedding.size() < size_t(views) * size_t(m_dim) || n == 0)
        return result;
    embedding = embedding.first(size_t(views) * size_t(m_dim));

    // Entries taking part: those of the deck's names, or the ones a quick integer pass finds able
    // to reach the best, or all. A deck takes whole names and the passes keep index order, so the
    // names are still met in the order of their numbers.
    std::optional<std::vector<int32_t>> taking;
    if (deck && !deck->isEmpty()) {
        QSet<QString> wanted;
        for (const QString& name : *deck)
            wanted.insert(name.toLower());
        std::vector<char> nameWanted(m_lowerNames.size());
        for (size_t i = 0; i < m_lowerNames.size(); ++i)
            nameWanted[i] = wanted.contains(m_lowerNames[i]);
        taking.emplace();
        for (int32_t e = 0; e < n; ++e)
            if (nameWanted[size_t(m_nameOf[size_t(e)])])
                taking->push_back(e);
    } else {
        taking = screen(embedding, views);
    }
    const TopNames top = rankExactly(rows(), m_dim, m_scales.data(), m_nameOf.data(), taking, size_t(n), embedding, views);
    for (const TopNames::Name& t : top.names())
        result.candidates.push_back({m_cards[t.entry], t.score});
    if (result.candidates.size() >= 2)
        result.margin = result.candidates[0].score - result.candidates[1].score;
    return result;
}

} // namespace hl::recognition
