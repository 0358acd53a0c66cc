#pragma once

#include "recognition/worker/cardindex.h"
#include "recognition/worker/namecatalogue.h"
#include "recognition/worker/namereader.h"
#include "recognition/worker/recognitiontypes.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace hl::recognition {

// The card index's entries by name (and by name and face), so a read title can carry the index's
// card when the index knows it. Names compare without regard to letter case; the first entry of a
// name wins, as in matching.
class IndexNames {
public:
    IndexNames() = default;
    explicit IndexNames(const std::vector<CardRef>& cards);
    [[nodiscard]] std::optional<CardRef> find(const NameCatalogue::Match& read) const;
    [[nodiscard]] QStringList names() const;

private:
    QHash<QString, CardRef> m_byName;
    QHash<QString, CardRef> m_byFace; // "name\nface" and "face" alone
    QStringList m_names;
};

// Candidates with their margin (the first score minus the second, or as the rule below sets it).
struct NamedMatch {
    std::vector<Candidate> candidates;
    double margin = 1;
    friend bool operator==(const NamedMatch&, const NamedMatch&) = default;
};

// A margin at least this makes a result confident (the worker's rule for the embedding match).
inline constexpr double kConfidentMargin = 0.03;
// A read at least this similar to its name, and at least kClearReadGap more similar than to any
// other name (one letter in a name of up to 25), is sure.
inline constexpr double kSureRead = 0.9;
inline constexpr double kClearReadGap = 0.04;
// The margin given to an answer the reading settled (agreeing with the index, or naming a card
// the index could not).
inline constexpr double kSettledMargin = 0.1;
inline constexpr int kMaxCandidates = 6;

[[nodiscard]] bool isSureRead(const NameCatalogue::Match& read);

// Joins the card index's match of the embedding (candidates best first, margin) with the name read
// from the title (matched in the catalogue), as one pure rule:
//   no read                         the index's answer as it is;
//   the read names a candidate      that candidate first, margin at least kSettledMargin: two
//                                   independent ways agree, whatever rank the index gave it;
//   a sure read of another card     the read first, as a read candidate; margin kSettledMargin
//                                   when the index was unsure (a real card the index was not
//                                   trained on), 0 when the index was confident (the two
//                                   conflict, so the answer is not confident);
//   an unsure read of another card  the index's answer, the read appended as the last candidate;
//                                   alone with margin 0 when the index had no candidate.
// A read candidate has `read` true, its score is the read's similarity (0 to 1, not on the
// index's scale), and its card is the index's entry for the name when the index knows it, else a
// card with the name (and face) only. At most kMaxCandidates, one per card name.
[[nodiscard]] NamedMatch combineWithReadName(const std::vector<Candidate>& fromIndex, double margin,
                                             const std::optional<NameCatalogue::Match>& read, const IndexNames& index);
[[nodiscard]] NamedMatch combineWithReadName(const CardIndex::Match& fromIndex, const std::optional<NameCatalogue::Match>& read,
                                             const IndexNames& index);

// Naming a card by its title, as the worker does it in identify: the name reader's read, matched
// in the catalogue (the card database's names plus the card index's own, always), joined with the
// embedding match by combineWithReadName.
class TitleNamer {
public:
    explicit TitleNamer(const std::vector<CardRef>& indexCards);
    // Replaces the card database's names; the index's names stay known.
    void setCatalogue(const QStringList& names);
    [[nodiscard]] const NameCatalogue& catalogue() const { return m_catalogue; }

    struct Named {
        NamedMatch match;
        NameReader::Read read;
        std::optional<NameCatalogue::Match> catalogued;
        int bands = 0; // name bands the reader ran on
    };
    // Reads the title band by band and stops at the first read the catalogue takes for a sure
    // name or for the index's first candidate: the card as outlined (turned when `turnedFirst`),
    // then, unless the index was confident, the other way round. At most two bands (a band costs
    // about as much as the whole embedding match), so an identify that reads stays near a frame.
    [[nodiscard]] Named name(const NameReader& reader, const QImage& rgb, const Quad& quadPx, const CardIndex::Match& fromIndex,
                             bool turnedFirst = false) const;

private:
    IndexNames m_index;
    NameCatalogue m_catalogue;
};

} // namespace hl::recognition
