#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hl::recognition {

// The card names a read title is matched against: the card database's catalogue plus the card
// index's own names. Names are compared by a key that forgives what a text recognizer gets wrong
// on a title: letter case, accents, spaces and punctuation (commas, apostrophes, hyphens) do not
// count, and look-alike characters count as one (l, I, 1, |, ! and i; O and 0; S and 5; "rn" and
// m; "vv" and w). Keys are compared by edit distance; the similarity is 1 - distance / the longer
// key's length. A double-faced card's name ("Front // Back") is also known by each face name.
class NameCatalogue {
public:
    // A read less similar than this to every name matches nothing.
    static constexpr double kMinSimilarity = 0.75;

    struct Match {
        QString name;                 // as the catalogue spells it
        std::optional<QString> face;  // the face whose name matched, for double-faced cards
        double similarity = 0;        // 0 to 1, 1 for the same key
        // The similarity of the next best other name (0 when none is within kMinSimilarity):
        // how clearly the read picked this name.
        double runnerUp = 0;
        friend bool operator==(const Match&, const Match&) = default;
    };

    // Replaces the catalogue's names (names already known stay once).
    void setNames(const QStringList& names);
    void addNames(const QStringList& names);
    [[nodiscard]] int size() const { return int(m_entries.size()); }

    // The most similar name, none when the read is empty or no name reaches kMinSimilarity. Ties
    // go to the name added first.
    [[nodiscard]] std::optional<Match> match(const QString& read) const;

    // The comparison key of a text (exposed for tests).
    [[nodiscard]] static std::u16string key(const QString& text);
    // Levenshtein distance of two keys, or bound + 1 when it exceeds bound.
    [[nodiscard]] static int distance(std::u16string_view a, std::u16string_view b, int bound);

private:
    // Letter counts of a key in 32 buckets (code & 31): half their difference is a lower bound of
    // the edit distance, which rules most names out before any distance is computed.
    using Histogram = std::array<uint8_t, 32>;
    [[nodiscard]] static Histogram histogram(std::u16string_view key);

    struct Entry {
        int name;               // index into m_names
        int face = -1;          // index into m_names of the face name, -1 for the whole name
        std::u16string key;
        Histogram letters;
    };
    void add(const QString& name);

    QStringList m_names;
    QSet<QString> m_known;
    std::vector<Entry> m_entries;
    // Entries by key length: m_byLength[n] lists the entries whose key has n characters.
    std::vector<std::vector<int>> m_byLength;
};

} // namespace hl::recognition
