/*
 * Decides which card a title names by joining the embedding match with the text read from the
 * picture. TitleNamer reads one or two bands, looks each read up in its catalogue and keeps the
 * better one, which combineWithReadName then weighs against the index's candidates. IndexNames
 * turns a read name back into the index's own card. The margin that comes out expresses how far
 * the two sources agree, so it is no longer always a difference of scores.
 */
#include "recognition/worker/namedcandidates.h"

#include <algorithm>

namespace hl::recognition {

namespace {

QString folded(const QString& text)
{
    return text.toCaseFolded();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether the index's candidate is the card the read named.
bool names(const Candidate& candidate, const NameCatalogue::Match& read)
{
    if (sameName(candidate.card.name, read.name))
        return true;
    if (!read.face)
        return false;
    // The index may hold a card under its face name alone, or under the whole name with the face
    // beside it.
    return sameName(candidate.card.name, *read.face) || (candidate.card.face && sameName(*candidate.card.face, *read.face));
}

Candidate readCandidate(const NameCatalogue::Match& read, const IndexNames& index)
{
    Candidate candidate;
    if (const auto known = index.find(read)) {
        candidate.card = *known;
    } else {
        candidate.card.name = read.name;
        candidate.card.face = read.face;
    }
    candidate.score = read.similarity;
    candidate.read = true;
    return candidate;
}

void cap(std::vector<Candidate>& candidates)
{
    // Cuts from the end, so the list has to be in its final order.
    if (candidates.size() > size_t(kMaxCandidates))
        candidates.resize(size_t(kMaxCandidates));
}

} // namespace

IndexNames::IndexNames(const std::vector<CardRef>& cards)
{
    for (const CardRef& card : cards) {
        const QString name = folded(card.name);
        if (!m_byName.contains(name)) {
            m_byName.insert(name, card);
            m_names.append(card.name);
        }
        if (card.face && !card.face->isEmpty()) {
            const QString face = folded(*card.face);
            // The joined key tells apart equal face names on different cards; the face alone is
            // the fallback, and there the first card keeps the place.
            if (!m_byFace.contains(name + u'\n' + face))
                m_byFace.insert(name + u'\n' + face, card);
            if (!m_byFace.contains(face))
                m_byFace.insert(face, card);
        }
    }
}

QStringList IndexNames::names() const
{
    return m_names;
}

std::optional<CardRef> IndexNames::find(const NameCatalogue::Match& read) const
{
    const QString name = folded(read.name);
    // Goes from the most specific key to the least: name with face, face alone, face as a card
    // name, then the whole name. A read without a face uses only the last.
    if (read.face) {
        const QString face = folded(*read.face);
        if (const auto it = m_byFace.constFind(name + u'\n' + face); it != m_byFace.cend())
            return *it;
        if (const auto it = m_byFace.constFind(face); it != m_byFace.cend())
            return *it;
        if (const auto it = m_byName.constFind(face); it != m_byName.cend())
            return *it;
    }
    if (const auto it = m_byName.constFind(name); it != m_byName.cend())
        return *it;
    return std::nullopt;
}

bool isSureRead(const NameCatalogue::Match& read)
{
    // An exactly read name of 25 characters with a neighbour one edit away has a gap of 1 - 24/25
    // = 0.04; the small slack keeps rounding from refusing it.
    return read.similarity >= kSureRead && read.similarity - read.runnerUp >= kClearReadGap - 1e-9;
}

NamedMatch combineWithReadName(const std::vector<Candidate>& fromIndex, double margin,
                               const std::optional<NameCatalogue::Match>& read, const IndexNames& index)
{
    NamedMatch result{fromIndex, margin};
    // Capping comes before the search, so a candidate beyond the sixth cannot be confirmed by the
    // read.
    cap(result.candidates);
    if (!read)
        return result;

    const auto agreeing = std::find_if(result.candidates.begin(), result.candidates.end(),
                                       [&](const Candidate& c) { return names(c, *read); });
    if (agreeing != result.candidates.end()) {
        const bool wasFirst = agreeing == result.candidates.begin();
        // The others keep their order: A, B, C with C agreeing becomes C, A, B.
        std::rotate(result.candidates.begin(), agreeing, agreeing + 1);
        // A first candidate keeps a larger margin (0.15 stays, 0.02 rises to 0.1). For one moved
        // up, the old margin compared other cards and is replaced.
        result.margin = wasFirst ? std::max(result.margin, kSettledMargin) : kSettledMargin;
        return result;
    }

    // An empty list is never sure, whatever margin comes with it.
    const bool indexSure = !fromIndex.empty() && result.margin >= kConfidentMargin;
    const Candidate named = readCandidate(*read, index);
    // A read naming a card the index holds under another of its names (a face) is still that card.
    std::erase_if(result.candidates, [&](const Candidate& c) { return !named.card.id.isEmpty() && c.card.id == named.card.id; });
    if (isSureRead(*read)) {
        result.candidates.insert(result.candidates.begin(), named);
        result.margin = indexSure ? 0.0 : kSettledMargin;
    } else if (result.candidates.empty()) {
        result.candidates.push_back(named);
        result.margin = 0;
    } else {
        // Six candidates plus the read would make seven, and the final cap would cut off the read
        // itself, so the last candidate gives way.
        if (result.candidates.size() >= size_t(kMaxCandidates))
            result.candidates.pop_back();
        result.candidates.push_back(named);
    }
    cap(result.candidates);
    return result;
}

NamedMatch combineWithReadName(const CardIndex::Match& fromIndex, const std::optional<NameCatalogue::Match>& read,
                               const IndexNames& index)
{
    return combineWithReadName(fromIndex.candidates, fromIndex.margin, read, index);
}

TitleNamer::TitleNamer(const std::vector<CardRef>& indexCards) : m_index(indexCards)
{
    m_catalogue.setNames(m_index.names());
}

void TitleNamer::setCatalogue(const QStringList& names)
{
    // Starts over with the index's names, which drops the previous catalogue. Being added first,
    // they also win ties against the names that follow.
    m_catalogue.setNames(m_index.names());
    m_catalogue.addNames(names);
}

TitleNamer::Named TitleNamer::name(const NameReader& reader, const QImage& rgb, const Quad& quadPx,
                                   const CardIndex::Match& fromIndex, bool turnedFirst) const
{
    Named named;
    const bool indexSure = !fromIndex.candidates.empty() && fromIndex.margin >= kConfidentMargin;
    const auto settles = [&](const NameCatalogue::Match& read) {
        return isSureRead(read) || (!fromIndex.candidates.empty() && names(fromIndex.candidates.front(), read));
    };
    // One band; true when its read settles the name.
    const auto readBand = [&](bool turned, double shift) {
        const NameReader::Read read = reader.readView(rgb, quadPx, turned, shift);
        ++named.bands;
        const auto catalogued = m_catalogue.match(read.text);
        const bool first = named.bands == 1;
        // The first read is kept as a start. After that a read found in the catalogue beats one
        // that is not, higher similarity decides between two found, and confidence between two not
        // found; on equality the earlier read stays.
        if (first || (catalogued && (!named.catalogued || catalogued->similarity > named.catalogued->similarity))
            || (!named.catalogued && !catalogued && read.confidence > named.read.confidence)) {
            named.read = read;
            named.catalogued = catalogued;
        }
        return catalogued && settles(*catalogued);
    };
    // The second call's result is not needed, since readBand has already stored the better read in
    // `named`.
    if (!readBand(turnedFirst, 0) && !indexSure)
        readBand(!turnedFirst, 0);
    // When neither read matched the catalogue, this hands back the index's answer, cut to
    // kMaxCandidates.
    named.match = combineWithReadName(fromIndex, named.catalogued, m_index);
    return named;
}

} // namespace hl::recognition
