#pragma once

#include "recognition/worker/recognitiontypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace hl::recognition {

// The card index: one entry per card picture the embedding model knows (several per card name for
// printings and faces), each an 8-bit vector with a scale factor, searched exhaustively by dot
// product with an embedding.
//
// Vectors file (little-endian): count 32-bit float scale factors, then count rows of dim signed
// 8-bit values, in entry order. Card list: a JSON array of count records, each with `name`, `face`,
// `id`, `set` and `cn` (face may be null), in the same order.
//
// A match first runs a quick integer pass over every entry and then ranks, with the float dot
// products, only the entries that pass could not rule out; the result is the same as ranking all.
class CardIndex {
public:
    static constexpr int kCandidates = 6;

    // The index, or a text saying what does not fit: a vectors file of the wrong size, a card list
    // that is not a JSON array of count card records.
    [[nodiscard]] static std::variant<CardIndex, QString> load(const QByteArray& vectorsFile,
                                                               const QByteArray& cardListJson, int count, int dim);

    struct Match {
        std::vector<Candidate> candidates; // best first, one per card name, at most kCandidates
        double margin = 1;                 // first score minus second; 1 with fewer than two
    };

    // Ranks the cards for an embedding of `views` vectors of dim() floats one after another (the
    // card seen in different ways; an entry scores by the view it fits best, times its scale).
    // deck, when a non-empty list, keeps only the entries whose name is in it (any letter case).
    // Per name the best entry counts (the earlier one on equal scores); names of equal score keep
    // index order. An embedding shorter than views x dim matches nothing.
    [[nodiscard]] Match match(std::span<const float> embedding, int views,
                              const std::optional<QStringList>& deck) const;

    [[nodiscard]] int count() const { return int(m_cards.size()); }
    [[nodiscard]] int dim() const { return m_dim; }
    [[nodiscard]] const std::vector<CardRef>& cards() const { return m_cards; }
    // The 8-bit rows, count() x dim() values one after another: what a match reads once.
    [[nodiscard]] std::span<const int8_t> rowBytes() const
    {
        return {rows(), size_t(count()) * size_t(m_dim)};
    }

private:
    CardIndex() = default;

    [[nodiscard]] const int8_t* rows() const;
    // The entries, in index order, whose exact scores may be among the best names', found with
    // exact integer dot products against the views rounded to 7 bits and a bound on how far those
    // are from the float ones; none when the numbers are not all finite or rows are too long.
    [[nodiscard]] std::optional<std::vector<int32_t>> screen(std::span<const float> embedding, int views) const;

    int m_dim = 0;
    // The rows, one after another, from a cache-line boundary: the search's 32-byte loads then
    // never straddle two lines when dim is a multiple of 32.
    struct alignas(64) CacheLine {
        int8_t bytes[64];
    };
    std::vector<CacheLine> m_rows;
    std::vector<float> m_scales;
    bool m_scalesFinite = true;
    std::vector<float> m_errorScales; // per entry, the sum of its values' magnitudes times its scale
    std::vector<int32_t> m_offsets;    // per entry, the screening offset times the sum of its values
    std::vector<CardRef> m_cards;
    std::vector<int32_t> m_nameOf;      // entry -> name number, numbered in order of first entry
    std::vector<QString> m_lowerNames; // name number -> its name in lower case
};

} // namespace hl::recognition
