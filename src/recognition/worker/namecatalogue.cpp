/*
 * Turns card names into forgiving keys and finds the name whose key is closest to that of a read
 * title. Adding a name files one entry for the whole name, plus one per face when it has several,
 * under the length of its key. A lookup starts at the read's own key length and works outwards,
 * discards entries by letter counts, and runs the edit distance only on what is left. Entries
 * refer to names by index and the length table refers to entries by index, so these containers
 * grow and are cleared together.
 */
#include "recognition/worker/namecatalogue.h"

#include <algorithm>
#include <cmath>

namespace hl::recognition {

namespace {

// Look-alike characters of a title read, each mapped to one of them.
char16_t folded(char16_t c)
{
    // The text is lower case by now, so capitals need no cases. The result serves comparison only:
    // "island" becomes "lsland" for the read and the catalogue alike.
    switch (c) {
    case u'i':
    case u'1':
    case u'|':
    case u'!':
        return u'l';
    case u'0':
        return u'o';
    case u'5':
        return u's';
    default:
        return c;
    }
}

} // namespace

std::u16string NameCatalogue::key(const QString& text)
{
    // Compatibility decomposition splits accented letters from their marks (which are dropped)
    // and wide forms into plain ones.
    const QString plain = text.normalized(QString::NormalizationForm_KD).toLower();
    std::u16string letters;
    letters.reserve(size_t(plain.size()));
    for (const QChar c : plain) {
        // These three letters have no compatibility decomposition, so they are spelled out here.
        if (c == u'æ') {
            letters += u"ae";
        } else if (c == u'œ') {
            letters += u"oe";
        } else if (c == u'ß') {
            letters += u"ss";
        } else if (c.isLetterOrNumber() || c == u'|' || c == u'!') {
            letters += folded(c.unicode());
        }
    }
    // Pairs a recognizer reads for one letter, and back.
    std::u16string out;
    out.reserve(letters.size());
    for (size_t i = 0; i < letters.size(); ++i) {
        // Runs after the folding and takes pairs from left to right without overlap: "burn"
        // becomes "bum", and "vvv" becomes "wv".
        if (i + 1 < letters.size() && letters[i] == u'r' && letters[i + 1] == u'n') {
            out += u'm';
            ++i;
        } else if (i + 1 < letters.size() && letters[i] == u'v' && letters[i + 1] == u'v') {
            out += u'w';
            ++i;
        } else {
            out += letters[i];
        }
    }
    return out;
}

int NameCatalogue::distance(std::u16string_view a, std::u16string_view b, int bound)
{
    const int la = int(a.size());
    const int lb = int(b.size());
    const int over = bound + 1;
    if (std::abs(la - lb) > bound)
        return over;
    // Past the length check the longer key has at most `bound` characters, and inserting them all
    // is the distance.
    if (la == 0 || lb == 0)
        return std::min(std::max(la, lb), over);
    // Two rows of the edit distance table, only the cells within `bound` of the diagonal; a cell
    // outside the band holds "more than bound".
    thread_local std::vector<int> previous;
    thread_local std::vector<int> current;
    previous.assign(size_t(lb) + 1, over);
    current.assign(size_t(lb) + 1, over);
    for (int j = 0; j <= std::min(lb, bound); ++j)
        previous[size_t(j)] = j;
    for (int i = 1; i <= la; ++i) {
        const int from = std::max(1, i - bound);
        const int to = std::min(lb, i + bound);
        // The cell left of the band is read by the first step below. In column 0 it is the cost of
        // deleting i characters; further right it must be overwritten, since the swapped buffer
        // still holds a value from two rows earlier.
        current[size_t(from - 1)] = from == 1 ? std::min(i, over) : over;
        int rowBest = current[size_t(from - 1)];
        for (int j = from; j <= to; ++j) {
            const int cost = a[size_t(i - 1)] == b[size_t(j - 1)] ? 0 : 1;
            const int value = std::min(
                {previous[size_t(j - 1)] + cost, previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, over});
            current[size_t(j)] = value;
            rowBest = std::min(rowBest, value);
        }
        // The next row's band reaches one column further and reads this cell as its upper
        // neighbour.
        if (to < lb)
            current[size_t(to + 1)] = over;
        // Costs never fall along a path through the table, so once a whole row is above the bound
        // the final cell is too.
        if (rowBest > bound)
            return over;
        std::swap(previous, current);
    }
    return std::min(previous[size_t(lb)], over);
}

NameCatalogue::Histogram NameCatalogue::histogram(std::u16string_view key)
{
    Histogram counts{};
    for (const char16_t c : key) {
        // Characters may share a bucket ('r' is 114 and '2' is 50, both give 18). Sharing, like
        // the stop at 255, can only make two histograms look closer, so no entry is ruled out
        // wrongly.
        uint8_t& count = counts[size_t(c & 31)];
        if (count < 255)
            ++count;
    }
    return counts;
}

namespace {

int histogramDistance(const std::array<uint8_t, 32>& a, const std::array<uint8_t, 32>& b)
{
    int sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

} // namespace

void NameCatalogue::setNames(const QStringList& names)
{
    m_names.clear();
    m_known.clear();
    m_entries.clear();
    m_byLength.clear();
    addNames(names);
}

void NameCatalogue::addNames(const QStringList& names)
{
    for (const QString& name : names)
        add(name.trimmed());
}

void NameCatalogue::add(const QString& name)
{
    // Only an exact repeat is skipped; spellings that differ in letter case become separate names.
    if (name.isEmpty() || m_known.contains(name))
        return;
    m_known.insert(name);
    const int nameIndex = int(m_names.size());
    m_names.append(name);
    const auto addEntry = [this](int nameAt, int faceAt, std::u16string key) {
        if (key.empty())
            return;
        if (m_byLength.size() <= key.size())
            m_byLength.resize(key.size() + 1);
        // The index is taken before the entry is pushed, so it is the position the entry is about
        // to get.
        m_byLength[key.size()].push_back(int(m_entries.size()));
        const Histogram letters = histogram(key);
        m_entries.push_back({nameAt, faceAt, std::move(key), letters});
    };
    addEntry(nameIndex, -1, key(name));
    const QStringList faces = name.split(QStringLiteral(" // "), Qt::SkipEmptyParts);
    // "Fire // Ice" gives three entries, all pointing to the whole name: "flrelce", "flre" and
    // "lce". A name with a single part would only repeat its own key.
    if (faces.size() > 1)
        for (const QString& face : faces) {
            const int faceIndex = int(m_names.size());
            m_names.append(face.trimmed());
            addEntry(nameIndex, faceIndex, key(face));
        }
}

std::optional<NameCatalogue::Match> NameCatalogue::match(const QString& read) const
{
    const std::u16string wanted = key(read);
    const Histogram wantedLetters = histogram(wanted);
    const int length = int(wanted.size());
    if (length == 0)
        return std::nullopt;

    struct Found {
        int entry = -1;
        double similarity = 0;
    };
    Found best;
    double runnerUp = 0;
    const auto similarityOf = [](int distance, int longer) { return 1.0 - double(distance) / double(longer); };
    // The most edits a key of `other` characters may need to still beat `floor`.
    const auto allowed = [&](int other, double floor) {
        // With a floor of 0.75 and 12 characters this allows 3 edits. The small addition keeps a
        // product that rounds to just under a whole number from losing one.
        return int(std::floor((1 - floor) * std::max(length, other) + 1e-9));
    };
    const double worst = kMinSimilarity;
    const int maxLength = int(m_byLength.size()) - 1;
    const int reach = allowed(maxLength > 0 ? std::max(maxLength, length) : length, worst);
    // Key lengths nearest the read's first, so a close name found early narrows the rest.
    for (int step = 0; step <= 2 * reach + 1; ++step) {
        // A read of 12 characters visits the lengths 12, 11, 13, 10, 14 and so on.
        const int other = step % 2 == 0 ? length + step / 2 : length - (step + 1) / 2;
        if (other < 1 || other > maxLength)
            continue;
        for (const int e : m_byLength[size_t(other)]) {
            const Entry& entry = m_entries[size_t(e)];
            // The floor follows the runner-up and not the best, because an entry between the two
            // still has to raise the runner-up.
            const double floor = std::max(worst, runnerUp);
            const int bound = allowed(other, floor);
            if (std::abs(other - length) > bound)
                break; // the same for every entry of this length
            // Each edit changes the letter counts by at most 2.
            if ((histogramDistance(wantedLetters, entry.letters) + 1) / 2 > bound)
                continue;
            const int d = distance(wanted, entry.key, bound);
            if (d > bound)
                continue;
            const double similarity = similarityOf(d, std::max(length, other));
            if (similarity < worst)
                continue;
            // Entries come by key length and not in the order they were added, so a tie has to
            // compare name indices.
            if (best.entry < 0 || similarity > best.similarity
                || (similarity == best.similarity && entry.name < m_entries[size_t(best.entry)].name)) {
                // A displaced best becomes the runner-up only if it belongs to another name; a
                // card's own faces do not compete with it.
                if (best.entry >= 0 && m_entries[size_t(best.entry)].name != entry.name)
                    runnerUp = std::max(runnerUp, best.similarity);
                best = {e, similarity};
            } else if (entry.name != m_entries[size_t(best.entry)].name) {
                runnerUp = std::max(runnerUp, similarity);
            }
        }
    }
    if (best.entry < 0)
        return std::nullopt;
    const Entry& entry = m_entries[size_t(best.entry)];
    Match result;
    result.name = m_names[entry.name];
    if (entry.face >= 0)
        result.face = m_names[entry.face];
    result.similarity = best.similarity;
    result.runnerUp = runnerUp;
    return result;
}

} // namespace hl::recognition
