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
#include <limits>

namespace hl::recognition {

namespace {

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
    index.m_file = vectorsFile;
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
    for (int i = 0; i < count; ++i)
        index.m_scales[size_t(i)] = qFromLittleEndian<float>(vectorsFile.constData() + 4 * qsizetype(i));
    return index;
}

const int8_t* CardIndex::rows() const
{
    return reinterpret_cast<const int8_t*>(m_file.constData()) + 4 * m_scales.size();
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

} // namespace

CardIndex::Match CardIndex::match(std::span<const float> embedding, int views,
                                  const std::optional<QStringList>& deck) const
{
    Match result;
    const int32_t n = int32_t(m_cards.size());
    if (views < 1 || embedding.size() < size_t(views) * size_t(m_dim) || n == 0)
        return result;

    // Entries taking part: all, or those of the deck's names. A deck takes whole names, so the
    // names are still met in the order of their numbers.
    std::vector<int32_t> taking;
    const bool restricted = deck && !deck->isEmpty();
    if (restricted) {
        QSet<QString> wanted;
        for (const QString& name : *deck)
            wanted.insert(name.toLower());
        std::vector<char> nameWanted(m_lowerNames.size());
        for (size_t i = 0; i < m_lowerNames.size(); ++i)
            nameWanted[i] = wanted.contains(m_lowerNames[i]);
        for (int32_t e = 0; e < n; ++e)
            if (nameWanted[size_t(m_nameOf[size_t(e)])])
                taking.push_back(e);
        if (taking.empty())
            return result;
    }
    const size_t takingCount = restricted ? taking.size() : size_t(n);

    // Chunks of entries small enough for their raw scores to stay in the first-level cache.
    constexpr size_t kChunk = 256;
    float raw[kChunk];
    TopNames top;
    for (size_t first = 0; first < takingCount; first += kChunk) {
        const size_t size = std::min(kChunk, takingCount - first);
        if (restricted)
            largestDotProducts(rows(), m_dim, std::span(taking).subspan(first, size), embedding.data(), views, raw);
        else
            largestDotProducts(rows() + first * size_t(m_dim), m_dim, int32_t(size), embedding.data(), views, raw);
        double threshold = top.threshold();
        for (size_t k = 0; k < size; ++k) {
            const size_t e = restricted ? size_t(taking[first + k]) : first + k;
            const double score = double(raw[k]) * double(m_scales[e]);
            if (score < threshold)
                continue;
            top.offer(m_nameOf[e], e, score);
            threshold = top.threshold();
        }
    }
    for (const TopNames::Name& t : top.names())
        result.candidates.push_back({m_cards[t.entry], t.score});
    if (result.candidates.size() >= 2)
        result.margin = result.candidates[0].score - result.candidates[1].score;
    return result;
}

} // namespace hl::recognition
