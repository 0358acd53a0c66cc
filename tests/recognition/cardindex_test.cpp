/*
 * Checks how a card index is loaded, how it ranks names for an embedding, and the int8 dot
 * products it rests on. Small tables of entries are turned into the two input files, loaded,
 * matched and flattened to id and score pairs. The ranking is held against a plain reference that
 * scores every entry exactly, and the search routines are run on several code paths whose results
 * must agree with each other or with simple loops. Random data comes from fixed seeds.
 */
#include "recognition/worker/cardindex.h"
#include "recognition/worker/int8search.h"

#include "printqt.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>

namespace hl::recognition {
namespace {

// One index entry before it is split over the two files: scale and row go into the vectors, name
// and id into the card list. Entries of one index need rows of equal length, and several entries
// may share a name as printings of one card.
struct Entry {
    QString name;
    QString id;
    float scale;
    std::vector<int8_t> row;
};

// Writes every scale first, as little-endian 32-bit floats, and then all rows back to back without
// padding. Two entries of three values take 2 * 4 + 2 * 3 = 14 bytes, the size named in the load
// errors below.
QByteArray vectorsFile(const std::vector<Entry>& entries)
{
    QByteArray bytes;
    for (const Entry& e : entries) {
        char le[4];
        qToLittleEndian(e.scale, le);
        bytes.append(le, 4);
    }
    for (const Entry& e : entries)
        bytes.append(reinterpret_cast<const char*>(e.row.data()), qsizetype(e.row.size()));
    return bytes;
}

// Writes one record per entry, in the same order as the rows, since position alone ties a card to
// its vector. The face is written as null instead of being left out, because the loader refuses a
// record without that key.
QByteArray cardList(const std::vector<Entry>& entries)
{
    QJsonArray list;
    for (const Entry& e : entries)
        list.append(QJsonObject{{"name", e.name}, {"face", QJsonValue::Null}, {"id", e.id}, {"set", "set"},
                                {"cn", "1"}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Takes the count and dimension from the entries themselves, so the list must not be empty:
// front() on an empty vector is undefined.
CardIndex indexOf(const std::vector<Entry>& entries)
{
    auto loaded = CardIndex::load(vectorsFile(entries), cardList(entries), int(entries.size()),
                                  int(entries.front().row.size()));
    // ASSERT macros need a void function, so the error text is recorded as a non-fatal failure
    // here. The std::get below then throws on the wrong alternative, which ends the test instead
    // of going on without an index.
    if (auto* error = std::get_if<QString>(&loaded))
        ADD_FAILURE() << error->toStdString();
    return std::get<CardIndex>(std::move(loaded));
}

// Keeps the candidates' order and reduces each to id and score, so one comparison covers order,
// number and values. The id, unlike the name, also shows which printing won.
std::vector<std::pair<QString, double>> ranked(const CardIndex::Match& m)
{
    std::vector<std::pair<QString, double>> r;
    for (const Candidate& c : m.candidates)
        r.emplace_back(c.card.id, c.score);
    return r;
}

using Ranking = std::vector<std::pair<QString, double>>;

// Most cases spoil one thing about a pair of files that fits, and the whole error text is
// compared, numbers included. With a dimension of 4 the same 14 bytes fall short of 2 * 4 + 2 * 4
// = 16.
TEST(CardIndex, LoadChecksTheFilesAgainstTheCounts)
{
    const std::vector<Entry> two{{"A", "a", 1, {1, 2, 3}}, {"B", "b", 1, {4, 5, 6}}};
    const QByteArray vectors = vectorsFile(two);
    const QByteArray list = cardList(two);
    struct Case {
        const char* name;
        QByteArray vectors, list;
        int count, dim;
        QString error; // empty: loads
    };
    // Zero entries are a valid index as long as the dimension is positive, as the last case shows,
    // while zero values per entry are refused even with no entries.
    const std::vector<Case> cases{
        {"fits", vectors, list, 2, 3, {}},
        {"one byte short", vectors.chopped(1), list, 2, 3, "card index: 13 bytes where 2 entries of 3 values need 14"},
        {"dim disagrees", vectors, list, 2, 4, "card index: 14 bytes where 2 entries of 4 values need 16"},
        {"negative count", vectors, list, -1, 3, "card index: -1 entries of 3 values is not an index"},
        {"no values", QByteArray(), "[]", 0, 0, "card index: 0 entries of 0 values is not an index"},
        {"list not JSON", vectors, "[{", 2, 3, "card list: not JSON (unterminated object)"},
        {"list not an array", vectors, R"({"name":"A"})", 2, 3, "card list: not a JSON array"},
        {"list one short", vectors, cardList({two[0]}), 2, 3, "card list: 1 cards where the index has 2"},
        {"entry without face", vectors, R"([{"name":"A","face":null,"id":"a","set":"s","cn":"1"},
                                            {"name":"B","id":"b","set":"s","cn":"1"}])",
         2, 3, "card list: entry 1 is not a card with name, face, id, set and cn"},
        {"entry without name", vectors, R"([{"face":null,"id":"a","set":"s","cn":"1"},
                                            {"name":"B","face":"B","id":"b","set":"s","cn":"1"}])",
         2, 3, "card list: entry 0 is not a card with name, face, id, set and cn"},
        {"entry not a record", vectors, R"([{"name":"A","face":null,"id":"a","set":"s","cn":"1"}, 7])", 2, 3,
         "card list: entry 1 is not a card with name, face, id, set and cn"},
        {"empty index", QByteArray(), "[]", 0, 128, {}},
    };
    for (const Case& c : cases) {
        const auto loaded = CardIndex::load(c.vectors, c.list, c.count, c.dim);
        if (c.error.isEmpty()) {
            // The streamed text is evaluated only when the assertion fails. That matters here,
            // because std::get<QString> would throw on a result that did load.
            ASSERT_TRUE(std::holds_alternative<CardIndex>(loaded)) << c.name << ": " << std::get<QString>(loaded).toStdString();
            EXPECT_EQ(std::get<CardIndex>(loaded).count(), c.count) << c.name;
            EXPECT_EQ(std::get<CardIndex>(loaded).dim(), c.dim) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(loaded)) << c.name;
            EXPECT_EQ(std::get<QString>(loaded), c.error) << c.name;
        }
    }
}

// A face given as a string must arrive as a filled optional, with the full two-part name left
// whole. The entry's own name and id can stay blank, since only its scale and row reach the
// vectors file.
TEST(CardIndex, CardsKeepTheirListFields)
{
    const QByteArray list = R"([{"name":"Fire // Ice","face":"Fire","id":"c1","set":"apc","cn":"128"}])";
    const auto loaded = CardIndex::load(vectorsFile({{"", "", 0.5f, {1, 2}}}), list, 1, 2);
    ASSERT_TRUE(std::holds_alternative<CardIndex>(loaded));
    const CardRef expected{"c1", "Fire // Ice", QString("Fire"), "apc", "128"};
    EXPECT_EQ(std::get<CardIndex>(loaded).cards(), std::vector<CardRef>{expected});
}

TEST(CardIndex, MatchRanksNamesByTheirBestEntry)
{
    // Embedding views (1, 0) and (0, 1): an entry's raw score is the larger of its two values.
    const std::vector<float> embedding{1, 0, 0, 1};
    // A deck of nullopt and an empty deck both leave the index unrestricted. The margin is the
    // best name's score minus the second name's, 12 - 9 = 3 in the first case, and 1 when fewer
    // than two names are left.
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::optional<QStringList> deck;
        Ranking expected;
        double margin;
    };
    // In the scale case Opt has the raw score -4, the larger of -4 and -6, and its scale of -1
    // makes that 4. Scaling each view before taking the best would give 6 and tie it with Shock.
    // In the case with eight names, F and G also score 1 but come after A, C and E, so they are
    // cut.
    const std::vector<Case> cases{
        // Two printings of Bolt count once, with the better one; the weaker printing (10) lies
        // between the two names but does not lower the margin.
        {"printings count once",
         {{"Bolt", "bolt-a", 1, {10, 0}}, {"Shock", "shock", 1, {0, 9}}, {"Bolt", "bolt-b", 1, {12, 3}}},
         std::nullopt,
         {{"bolt-b", 12}, {"shock", 9}},
         3},
        // Equal printings: the earlier one stays.
        {"equal printings keep the first",
         {{"Bolt", "bolt-a", 1, {10, 0}}, {"Bolt", "bolt-b", 1, {0, 10}}, {"Shock", "shock", 1, {4, 0}}},
         std::nullopt,
         {{"bolt-a", 10}, {"shock", 4}},
         6},
        // The scale multiplies the raw score after the best view is taken.
        {"scale after the best view",
         {{"Bolt", "bolt", 0.5f, {8, 2}}, {"Shock", "shock", 2, {1, 3}}, {"Opt", "opt", -1, {-4, -6}}},
         std::nullopt,
         {{"shock", 6}, {"bolt", 4}, {"opt", 4}},
         2},
        // Equal scores keep the order the names were first met, Opt's later, better printing
        // included.
        {"ties in first-met order",
         {{"Opt", "opt-a", 1, {1, 0}}, {"Bolt", "bolt", 1, {5, 0}}, {"Shock", "shock", 1, {0, 5}},
          {"Opt", "opt-b", 1, {5, 5}}},
         std::nullopt,
         {{"opt-b", 5}, {"bolt", 5}, {"shock", 5}},
         0},
        {"six candidates at most, ties at the cut in index order",
         {{"A", "a", 1, {1, 0}}, {"B", "b", 1, {2, 0}}, {"C", "c", 1, {1, 0}}, {"D", "d", 1, {3, 0}},
          {"E", "e", 1, {1, 0}}, {"F", "f", 1, {1, 0}}, {"G", "g", 1, {1, 0}}, {"H", "h", 1, {4, 0}}},
         std::nullopt,
         {{"h", 4}, {"d", 3}, {"b", 2}, {"a", 1}, {"c", 1}, {"e", 1}},
         1},
        {"deck of unknown names matches nothing",
         {{"Bolt", "bolt", 1, {10, 0}}, {"Shock", "shock", 1, {0, 9}}},
         QStringList{"Counterspell", "Boltt"},
         {},
         1},
        {"deck of one name gives margin 1",
         {{"Bolt", "bolt-a", 1, {10, 0}}, {"Shock", "shock", 1, {0, 90}}, {"Bolt", "bolt-b", 1, {2, 0}}},
         QStringList{"bOLT", "Counterspell"},
         {{"bolt-a", 10}},
         1},
        {"deck keeps letter case out of it",
         {{"Bolt", "bolt", 1, {10, 0}}, {"Shock", "shock", 1, {0, 9}}, {"Opt", "opt", 1, {20, 0}}},
         QStringList{"SHOCK", "bolt"},
         {{"bolt", 10}, {"shock", 9}},
         1},
        {"empty deck list restricts nothing",
         {{"Bolt", "bolt", 1, {10, 0}}, {"Shock", "shock", 1, {0, 9}}},
         QStringList{},
         {{"bolt", 10}, {"shock", 9}},
         1},
    };
    for (const Case& c : cases) {
        const CardIndex index = indexOf(c.entries);
        const auto m = index.match(embedding, 2, c.deck);
        EXPECT_EQ(ranked(m), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(m.margin, c.margin) << c.name;
    }
}

// With the single view (0, 1) only the second value of each row counts, hence 9 and 1. Two views
// of two values need four floats, so three give no candidates, and neither does a view count of
// zero.
TEST(CardIndex, OneViewAndShortEmbeddings)
{
    const CardIndex index = indexOf({{"Bolt", "bolt", 1, {10, 1}}, {"Shock", "shock", 1, {1, 9}}});
    EXPECT_EQ(ranked(index.match(std::vector<float>{0, 1}, 1, std::nullopt)), (Ranking{{"shock", 9}, {"bolt", 1}}));
    EXPECT_TRUE(index.match(std::vector<float>{0, 1, 1}, 2, std::nullopt).candidates.empty());
    EXPECT_TRUE(index.match(std::vector<float>{0, 1}, 0, std::nullopt).candidates.empty());
}

// The plain reading of matching: every entry's exact score, the best entry per name (the earlier
// on equal scores), names sorted by score with equal scores in the order first met, six kept.
Ranking bruteForce(const std::vector<Entry>& entries, const std::vector<float>& embedding, int views)
{
    const int dim = int(entries.front().row.size());
    std::vector<std::pair<QString, std::pair<QString, double>>> best; // name -> (id, score), in first-met order
    for (const Entry& e : entries) {
        float raw = 0;
        // The reference uses the same float routine as a base, one row at a time. Its result has
        // the same bits on both paths, which the Int8Search tests check, so scores can later be
        // compared for equality without a tolerance.
        largestDotProducts(e.row.data(), dim, 1, embedding.data(), views, &raw, SearchPath::Portable);
        // Both factors are widened before multiplying, so the product is not rounded to float.
        // Rounding could turn two close scores into a tie and change the order.
        const double score = double(raw) * double(e.scale);
        const auto it = std::find_if(best.begin(), best.end(), [&](const auto& b) { return b.first == e.name; });
        if (it == best.end())
            best.push_back({e.name, {e.id, score}});
        else if (score > it->second.second)
            it->second = {e.id, score};
    }
    // The sort has to be stable: names with equal scores must stay in the order in which the list
    // first met them.
    std::stable_sort(best.begin(), best.end(),
                     [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
    Ranking r;
    for (size_t i = 0; i < best.size() && i < 6; ++i)
        r.push_back(best[i].second);
    return r;
}

TEST(CardIndex, QuickPassNeverChangesTheRanking)
{
    // Indexes where many entries score alike: rows repeat under other names and scales repeat, so
    // the sixth place is often shared and the quick integer pass must keep every contender.
    std::mt19937 rng(11);
    // The dimension, spread and magnitude cycle with periods 4, 5 and 3, which share no factor, so
    // 60 rounds run through each combination of the three exactly once.
    for (int round = 0; round < 60; ++round) {
        const int dim = std::array{3, 32, 45, 128}[size_t(round % 4)];
        const int views = 1 + round % 2;
        const int count = 50 + int(rng() % 400);
        // Spread 0: all rows blank, every score 0, the first six names win.
        const int spread = std::array{2, 8, 127, 0, 1}[size_t(round % 5)];
        std::vector<Entry> entries;
        for (int e = 0; e < count; ++e) {
            Entry entry;
            // Names are drawn from about a third as many numbers as there are entries, so a name
            // has about three printings on average: 50 entries share at most 17 names.
            entry.name = QString::number(rng() % size_t(count / 3 + 1));
            entry.id = QString::number(e);
            // A negative scale turns the order of raw scores round, and a zero scale makes entries
            // tie at 0 whatever their row holds.
            entry.scale = std::array{0.5f, 1.0f, 0.001f, -0.25f, 0.0f}[rng() % 5];
            // About a third of the rows copy an earlier one to force equal raw scores. The first
            // entry has nothing to copy, and the check on e also keeps the modulo from dividing by
            // zero.
            if (e > 0 && rng() % 3 == 0) {
                entry.row = entries[rng() % entries.size()].row;
            } else {
                for (int i = 0; i < dim; ++i)
                    entry.row.push_back(int8_t(int(rng() % size_t(2 * spread + 1)) - spread));
            }
            entries.push_back(entry);
        }
        std::vector<float> embedding(size_t(views * dim));
        std::uniform_real_distribution<float> value(-1, 1);
        // Views far below and far above 1 show that rounding them to integers adapts to their
        // size; a fixed step would lose the tiny ones altogether.
        const float magnitude = std::array{1.0f, 1e-20f, 3e10f}[size_t(round % 3)];
        for (auto& x : embedding)
            x = rng() % 4 == 0 ? 0.0f : value(rng) * magnitude;
        // In a round with one view this blanks the whole embedding, so every score is 0 and only
        // the order of the names decides. With two views, the blank one keeps raw scores from
        // falling below 0.
        if (round % 7 == 0)
            std::fill(embedding.begin(), embedding.begin() + dim, 0.0f); // a blank view

        const CardIndex index = indexOf(entries);
        const auto m = index.match(embedding, views, std::nullopt);
        const Ranking expected = bruteForce(entries, embedding, views);
        ASSERT_EQ(ranked(m), expected) << "round " << round;
        EXPECT_EQ(m.margin, expected.size() >= 2 ? expected[0].second - expected[1].second : 1.0);
    }
}

TEST(CardIndex, RoundedViewsDoNotReorderCloseScores)
{
    // The quick pass rounds the view (1, 0.0126) to steps of 1/63, so it sees (1, 0.0159): the two
    // (0, 78) entries look like 1.238 but are 0.983, below the two (1, 0) entries at exactly 1.
    const std::vector<float> embedding{1.0f, 0.0126f};
    std::vector<Entry> entries;
    // These four score 127 and take the first four places, which leaves two places for the four
    // close entries that follow.
    for (const char* name : {"N1", "N2", "N3", "N4"})
        entries.push_back({name, name, 1, {127, 0}});
    entries.push_back({"Y", "y", 1, {0, 78}});
    entries.push_back({"X", "x", 1, {1, 0}});
    entries.push_back({"Y2", "y2", 1, {0, 78}});
    entries.push_back({"W", "w", 1, {1, 0}});
    const auto m = indexOf(entries).match(embedding, 1, std::nullopt);
    const Ranking expected = bruteForce(entries, embedding, 1);
    // Makes sure the reference itself puts W in the sixth place, with both (0, 78) entries left
    // out. Otherwise the comparison below would not exercise the close call.
    ASSERT_EQ(expected.back().first, "w");
    EXPECT_EQ(ranked(m), expected);
}

// Compares each path with a plain integer sum, without tolerance. The dimensions 31, 32 and 33 lie
// on either side of a 32-byte step, so full steps and leftover values are both covered.
TEST(Int8Search, ScreeningPathsAreExact)
{
    std::mt19937 rng(5);
    for (const int dim : {1, 31, 32, 33, 64, 128, 200}) {
        for (const int views : {1, 2, 3}) {
            const int rows = 9;
            std::vector<int8_t> vectors(size_t(rows * dim));
            for (auto& v : vectors)
                v = int8_t(int(rng() % 256) - 128);
            std::vector<uint8_t> query(size_t(views * dim));
            // Query values are unsigned and run from 0 up to and including the largest allowed
            // one, hence the + 1. Row values cover the full int8 range, -128 included.
            for (auto& q : query)
                q = uint8_t(rng() % (kLargestScreeningValue + 1));
            for (const SearchPath path : {SearchPath::Best, SearchPath::Avx2, SearchPath::Portable}) {
                for (int32_t count = 1; count <= rows; ++count) {
                    // Results are laid out row by row with the views of a row side by side, so row
                    // r and view v are at r * views + v. With 3 views, row 2 and view 1 are at 7.
                    std::vector<int32_t> out(size_t(count * views), -1);
                    screeningDotProducts(vectors.data(), dim, count, query.data(), views, out.data(), path);
                    for (int r = 0; r < count; ++r)
                        for (int v = 0; v < views; ++v) {
                            // An int32_t is ample: even 200 values of -128 times 255 come to only
                            // -6,528,000.
                            int32_t exact = 0;
                            for (int i = 0; i < dim; ++i)
                                exact += int32_t(vectors[size_t(r * dim + i)]) * query[size_t(v * dim + i)];
                            EXPECT_EQ(out[size_t(r * views + v)], exact)
                                << "dim " << dim << " views " << views << " row " << r << " path " << int(path);
                        }
                }
            }
        }
    }
}

TEST(Int8Search, BothPathsGiveTheSameBits)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(-128, 127);
    std::uniform_real_distribution<float> value(-1, 1);
    for (const int dim : {1, 5, 8, 13, 64, 128, 131}) {
        for (const int views : {1, 2, 3}) {
            const int rows = 11;
            std::vector<int8_t> vectors(size_t(rows * dim));
            for (auto& v : vectors)
                v = int8_t(byte(rng));
            std::vector<float> query(size_t(views * dim));
            for (auto& q : query)
                q = value(rng);
            // The list is out of order and names row 3 twice: results must follow the list's
            // positions, not the row numbers.
            const std::vector<int32_t> listed{10, 3, 3, 0, 7};
            for (int32_t count = 0; count <= rows; ++count) {
                // NAN marks results that were not written. Two untouched slots would pass the
                // comparison of bits, but EXPECT_NEAR fails on NAN.
                std::vector<float> best(size_t(count), NAN), portable(size_t(count), NAN);
                largestDotProducts(vectors.data(), dim, count, query.data(), views, best.data(), SearchPath::Best);
                largestDotProducts(vectors.data(), dim, count, query.data(), views, portable.data(),
                                   SearchPath::Portable);
                for (int32_t r = 0; r < count; ++r) {
                    // Comparing bits is stricter than comparing floats, since it also tells 0.0
                    // from -0.0.
                    EXPECT_EQ(std::bit_cast<uint32_t>(best[size_t(r)]), std::bit_cast<uint32_t>(portable[size_t(r)]))
                        << "dim " << dim << " views " << views << " row " << r;
                    // Starting from 0 would hide the case where every view gives a negative
                    // product.
                    double exact = -INFINITY;
                    for (int v = 0; v < views; ++v) {
                        double d = 0;
                        for (int i = 0; i < dim; ++i)
                            d += double(vectors[size_t(r * dim + i)]) * query[size_t(v * dim + i)];
                        exact = std::max(exact, d);
                    }
                    // The reference sums in double, so it may differ from the float result by
                    // rounding. The allowance grows with the score: 0.0001 near 0 and about 0.02
                    // near 200.
                    EXPECT_NEAR(best[size_t(r)], exact, 1e-4 * (1 + std::abs(exact)));
                }
            }
            std::vector<float> best(listed.size()), portable(listed.size());
            largestDotProducts(vectors.data(), dim, listed, query.data(), views, best.data(), SearchPath::Best);
            largestDotProducts(vectors.data(), dim, listed, query.data(), views, portable.data(), SearchPath::Portable);
            std::vector<float> all(static_cast<size_t>(rows));
            largestDotProducts(vectors.data(), dim, rows, query.data(), views, all.data(), SearchPath::Portable);
            // Slot k must hold what a run over all rows gives for row listed[k], so the first slot
            // is compared with row 10.
            for (size_t k = 0; k < listed.size(); ++k) {
                EXPECT_EQ(std::bit_cast<uint32_t>(best[k]), std::bit_cast<uint32_t>(portable[k]));
                EXPECT_EQ(std::bit_cast<uint32_t>(best[k]), std::bit_cast<uint32_t>(all[size_t(listed[k])]));
            }
        }
    }
}

} // namespace
} // namespace hl::recognition

namespace hl::recognition {
namespace {

// The quick pass on every path: the same entries with the same bounds, for any floor, including
// the floors that equal an entry's upper bound exactly, blocks cut short at the end, rows whose
// length is not a multiple of the vector step, one to three views, and scales and views from tiny
// to huge (the vector paths look at the bounds in float arithmetic first).
TEST(Int8Search, QuickPassPathsKeepTheSameEntries)
{
    std::mt19937 rng(17);
    // The defaulted comparison covers the entries, their order and both bounds with no tolerance,
    // so a path that keeps the right entries with slightly different bounds still fails.
    struct Kept {
        std::vector<int32_t> entries;
        std::vector<double> lower, upper;
        bool operator==(const Kept&) const = default;
    };
    for (int round = 0; round < 48; ++round) {
        const int dim = std::array{1, 5, 32, 45, 64, 128}[size_t(round % 6)];
        const int views = 1 + round % 3;
        // Dividing by 3 first holds the row count for three rounds while the views go through 1, 2
        // and 3, so every row count meets every number of views. The counts 7, 8 and 9 surround a
        // full block of eight.
        const int32_t rows = std::array{1, 7, 8, 9, 31, 300}[size_t(round / 3 % 6)];
        const double magnitude = std::array{1.0, 1e-30, 1e30, 1e-3}[size_t(round / 2 % 4)];
        std::vector<int8_t> vectors(size_t(rows * dim));
        for (auto& v : vectors)
            v = int8_t(int(rng() % 256) - 128);
        std::vector<uint8_t> quantized(size_t(views * dim));
        for (auto& q : quantized)
            q = uint8_t(rng() % (kLargestScreeningValue + 1));
        std::vector<double> unscale(static_cast<size_t>(views));
        for (auto& u : unscale)
            u = magnitude * (1 + double(rng() % 100)) / 63;
        std::vector<int32_t> offsets(static_cast<size_t>(rows));
        std::vector<float> scales(static_cast<size_t>(rows)), errorScales(static_cast<size_t>(rows));
        for (int32_t k = 0; k < rows; ++k) {
            int32_t sum = 0;
            for (int i = 0; i < dim; ++i)
                sum += vectors[size_t(k * dim + i)];
            // A shift of 64 on every query value adds 64 times the row's sum to its dot product.
            // For the row (3, -1) and the query (65, 64) the product is 131; less 64 * 2 = 128
            // that leaves 3, the same as for the unshifted query (1, 0).
            offsets[size_t(k)] = 64 * sum;
            // A scale of 1e20 with views around 1e30 gives products beyond the range of float but
            // well within double, while 3e-7 with 1e-30 goes below what a float can hold.
            scales[size_t(k)] = std::array{0.5f, -0.25f, 0.0f, 3e-7f, 1e20f}[rng() % 5];
            // Built from the absolute scale, so it is not negative even where the scale is, and it
            // is 0 where the scale is 0.
            errorScales[size_t(k)] = std::abs(scales[size_t(k)]) * float(rng() % 2000);
        }
        // Both structs are given plain pointers into the vectors above, so those must not be
        // resized or destroyed while keep is in use.
        const ScreeningQuery query{quantized.data(), views, unscale.data(), magnitude * 0.01 * double(rng() % 3)};
        const ScreeningEntries from{offsets.data(), scales.data(), errorScales.data()};
        // The output arrays get room for every row, since a low floor may keep them all, and are
        // then cut to the number returned. Without the cut, unused slots would take part in the
        // comparison.
        const auto keep = [&](double floor, SearchPath path) {
            Kept k{std::vector<int32_t>(size_t(rows)), std::vector<double>(size_t(rows)),
                   std::vector<double>(size_t(rows))};
            const int32_t n = screenRows(vectors.data(), dim, rows, query, from, floor, k.entries.data(),
                                         k.lower.data(), k.upper.data(), path);
            k.entries.resize(size_t(n));
            k.lower.resize(size_t(n));
            k.upper.resize(size_t(n));
            return k;
        };
        // A floor of minus infinity turns nothing away, so this run yields the bounds of every
        // row, from which the floors below are built.
        const Kept all = keep(-INFINITY, SearchPath::Portable);
        ASSERT_EQ(all.entries.size(), size_t(rows)) << "round " << round;
        std::vector<double> floors{-INFINITY, INFINITY, 0.0, -0.0};
        // For every third entry the floor is set to its upper bound, where it must still be kept,
        // then to the next larger double, where it must drop out, and to its lower bound.
        for (size_t k = 0; k < all.upper.size(); k += 3)
            floors.insert(floors.end(), {all.upper[k], std::nextafter(all.upper[k], INFINITY), all.lower[k]});
        for (const double floor : floors) {
            const Kept portable = keep(floor, SearchPath::Portable);
            for (size_t k = 0; k < portable.entries.size(); ++k)
                EXPECT_GE(portable.upper[k], floor);
            // The kept entries are counted independently from the full run's upper bounds, so a
            // portable path that dropped an entry lying exactly on the floor would be noticed
            // before it serves as the yardstick for the other paths.
            EXPECT_EQ(portable.entries.size(),
                      size_t(std::count_if(all.upper.begin(), all.upper.end(), [&](double u) { return u >= floor; })));
            for (const SearchPath path : {SearchPath::Best, SearchPath::Avx2})
                EXPECT_TRUE(keep(floor, path) == portable)
                    << "round " << round << " dim " << dim << " views " << views << " rows " << rows << " floor "
                    << floor << " path " << int(path);
        }
    }
}

} // namespace
} // namespace hl::recognition
