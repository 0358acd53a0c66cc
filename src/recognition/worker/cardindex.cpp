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
#include <memory>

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

CardIndex::Match CardIndex::match(std::span<const float> embedding, int views,
                                  const std::optional<QStringList>& deck) const
{
    Match result;
    const int32_t n = int32_t(m_cards.size());
    if (views < 1 || embedding.size() < size_t(views) * size_t(m_dim) || n == 0)
        return result;

    // Entries taking part: all, or those of the deck's names.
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
    const int32_t takingCount = restricted ? int32_t(taking.size()) : n;
    const auto raw = std::make_unique_for_overwrite<float[]>(size_t(takingCount));
    if (restricted)
        largestDotProducts(rows(), m_dim, taking, embedding.data(), views, raw.get());
    else
        largestDotProducts(rows(), m_dim, n, embedding.data(), views, raw.get());

    // The best entry of each name, names in the order they were first met.
    struct Kept {
        int32_t entry;
        double score;
    };
    std::vector<int32_t> keptOf(m_lowerNames.size(), -1);
    std::vector<Kept> kept;
    for (int32_t k = 0; k < takingCount; ++k) {
        const int32_t e = restricted ? taking[size_t(k)] : k;
        const double score = double(raw[size_t(k)]) * double(m_scales[size_t(e)]);
        int32_t& slot = keptOf[size_t(m_nameOf[size_t(e)])];
        if (slot < 0) {
            slot = int32_t(kept.size());
            kept.push_back({e, score});
        } else if (score > kept[size_t(slot)].score) {
            kept[size_t(slot)] = {e, score};
        }
    }

    // The highest kCandidates, equal scores in the order met: a name goes after every one already
    // placed that scores at least as much.
    std::vector<Kept> top;
    top.reserve(kCandidates + 1);
    for (const Kept& k : kept) {
        const auto at = std::find_if(top.begin(), top.end(), [&](const Kept& t) { return t.score < k.score; });
        if (at == top.end() && top.size() >= size_t(kCandidates))
            continue;
        top.insert(at, k);
        if (top.size() > size_t(kCandidates))
            top.pop_back();
    }
    for (const Kept& t : top)
        result.candidates.push_back({m_cards[size_t(t.entry)], t.score});
    if (result.candidates.size() >= 2)
        result.margin = result.candidates[0].score - result.candidates[1].score;
    return result;
}

} // namespace hl::recognition
