// Loads arbitrary bytes as a card index: the first byte picks the entry count (0 to 7), the second
// the vector length (0 to 8), the third where the vectors file ends (0: exactly where the counts
// say); the vectors file and then the card list follow. Loading must give an index that keeps its
// counts or an error text, and matching any index must keep the candidates' promises.
#include "recognition/worker/cardindex.h"

#include <QSet>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace hl::recognition;
    if (size < 3)
        return 0;
    const int count = data[0] % 8;
    const int dim = data[1] % 9;
    const size_t rest = size - 3;
    const size_t exact = size_t(count) * size_t(4 + dim);
    const size_t split = data[2] == 0 ? std::min(rest, exact) : data[2] % (rest + 1);
    const auto* bytes = reinterpret_cast<const char*>(data + 3);
    const QByteArray vectors(bytes, qsizetype(split));
    const QByteArray list(bytes + split, qsizetype(rest - split));

    const auto loaded = CardIndex::load(vectors, list, count, dim);
    if (const auto* error = std::get_if<QString>(&loaded)) {
        if (error->isEmpty())
            std::abort();
        return 0;
    }
    const CardIndex& index = std::get<CardIndex>(loaded);
    if (index.count() != count || index.dim() != dim || index.cards().size() != size_t(count)
        || vectors.size() != qsizetype(exact))
        std::abort();

    std::vector<float> embedding(size_t(2 * dim));
    for (size_t i = 0; i < embedding.size(); ++i)
        embedding[i] = float(int(i % 5) - 2);
    std::vector<std::optional<QStringList>> decks{std::nullopt};
    if (count > 0)
        decks.push_back(QStringList{index.cards().front().name.toUpper()});
    for (const auto& deck : decks) {
        const auto m = index.match(embedding, 2, deck);
        if (m.candidates.size() > size_t(CardIndex::kCandidates))
            std::abort();
        QSet<QString> names;
        for (size_t i = 0; i < m.candidates.size(); ++i) {
            const Candidate& c = m.candidates[i];
            if (names.contains(c.card.name))
                std::abort();
            names.insert(c.card.name);
            if (deck && c.card.name.toLower() != deck->front().toLower())
                std::abort();
            if (i > 0 && !std::isnan(c.score) && !std::isnan(m.candidates[i - 1].score)
                && c.score > m.candidates[i - 1].score)
                std::abort();
        }
        if (m.candidates.size() < 2 && m.margin != 1)
            std::abort();
    }
    return 0;
}
