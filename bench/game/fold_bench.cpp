// Folding a long game's history: the whole history, and one event appended onto the previous fold.
//
// Baseline, measured in the same run: reading every event record out of the JSON list (the
// least any fold must do when it starts from the document's JSON). `vsJsonRead` is the fold's
// time over that baseline's; below 1 means the whole fold costs less than merely reading the
// records out.
#include "game/fold.h"
#include "game/logsentences.h"

#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace hl::game;

const QStringList kPlayers = {"kq3v9x0m2b7h1c4d", "p8w2n5r0t6y1u3i9", "z4x7c1v8b2n5m0a3",
                              "g6h9j2k5l8q1w4e7"};
const QStringList kCards = {
    "Sol Ring",     "Forest",         "Island",        "Swords to Plowshares",
    "Counterspell", "Llanowar Elves", "Rhystic Study", "Cultivate"};

// A table of four: mostly life clicks and tracked plays and taps, some damage, counters, turns,
// rolls, shown cards, virtual cards and deletions, a few votes; no new game, so the whole
// history is replayed.
QJsonArray realisticEvents(int count)
{
    std::mt19937 rng(20240611);
    auto pick = [&](const QStringList& list) { return list[int(rng() % list.size())]; };
    QJsonArray events;
    QStringList ids;
    double t = 1.7e12;
    int turn = 0;
    for (int n = 0; n < count; ++n) {
        const QString id = QStringLiteral("ev%1").arg(n, 12, 10, QLatin1Char('0'));
        const QString by = pick(kPlayers);
        t += 300 + rng() % 6000;
        QJsonObject e{{"id", id}, {"t", t}, {"by", by}};
        const QJsonObject card{{"name", pick(kCards)},
                               {"scryfall", QStringLiteral("c%1").arg(rng() % 500)}};
        const int roll = int(rng() % 1000);
        auto withCard = [&](QJsonObject o) {
            for (auto it = card.begin(); it != card.end(); ++it)
                o.insert(it.key(), it.value());
            return o;
        };
        if (roll < 350) {
            e.insert("k", "life");
            e.insert("p", pick(kPlayers));
            e.insert("d", (rng() % 2) ? -1 : 1);
        } else if (roll < 500) {
            e = withCard(e);
            e.insert("k", "play");
            if (rng() % 8 == 0)
                e.insert("name", QJsonValue::Null);
        } else if (roll < 620) {
            e = withCard(e);
            e.insert("k", "tap");
            e.insert("tapped", bool(rng() % 2));
        } else if (roll < 660) {
            e = withCard(e);
            e.insert("k", "zone");
            e.insert("zone", (rng() % 2) ? "graveyard" : "exile");
        } else if (roll < 680) {
            e = withCard(e);
            e.insert("k", "rename");
            e.insert("from", QJsonValue::Null);
        } else if (roll < 730) {
            e.insert("k", "cmdr");
            e.insert("p", pick(kPlayers));
            e.insert("s", pick(kPlayers));
            e.insert("i", int(rng() % 2));
            e.insert("d", int(rng() % 7) - 1);
        } else if (roll < 760) {
            e.insert("k", rng() % 2 ? "poison" : "tax");
            e.insert("p", pick(kPlayers));
            e.insert("i", 0);
            e.insert("d", 1);
        } else if (roll < 780) {
            e.insert("k", "ctr");
            e.insert("p", pick(kPlayers));
            e.insert("key", rng() % 2 ? "energy" : "rad");
            e.insert("d", 1);
        } else if (roll < 840) {
            e.insert("k", "turn");
            e.insert("p", pick(kPlayers));
            e.insert("n", ++turn);
        } else if (roll < 890) {
            e.insert("k", "roll");
            e.insert("sides", 6);
            e.insert("result", 7);
            e.insert("dice", QJsonArray{3, 4});
        } else if (roll < 920) {
            e = withCard(e);
            e.insert("k", "card");
            e.insert("img", QJsonValue::Null);
        } else if (roll < 940) {
            e = withCard(e);
            e.insert("k", "virtual");
            e.insert("on", bool(rng() % 2));
        } else if (roll < 985 && !ids.isEmpty()) {
            e.insert("k", "retract");
            e.insert("target", ids[int(rng() % ids.size())]);
            e.insert("on", rng() % 4 != 0);
        } else if (roll < 990) {
            e.insert("k", "monarch");
            e.insert("p", pick(kPlayers));
        } else if (roll < 992) {
            e.insert("k", "kick");
            e.insert("p", kPlayers[3]); // one player is voted against now and then
        } else {
            e.insert("k", "day");
            e.insert("v", rng() % 2 ? "day" : "night");
        }
        ids << id;
        events.append(e);
    }
    return events;
}

QJsonObject tablePlayers()
{
    QJsonObject players;
    for (int i = 0; i < kPlayers.size(); ++i)
        players.insert(kPlayers[i],
                       QJsonObject{{"name", QStringLiteral("Player %1").arg(i)},
                                   {"joinedAt", 1.7e12 + i},
                                   {"commanders", QJsonArray{"Atraxa"}}});
    return players;
}

GameEventList parsed(const QJsonArray& events)
{
    GameEventList out;
    for (const QJsonValue& e : events)
        out.append(e);
    return out;
}

// The baseline's work: every record out of the list, and its kind read.
int readJsonEvents(const QJsonArray& events)
{
    int kinds = 0;
    for (const QJsonValue& value : events) {
        const QJsonObject record = value.toObject();
        kinds += int(record.value(QLatin1StringView("k")).toString().size());
    }
    return kinds;
}

void BM_ReadJsonEvents(benchmark::State& state)
{
    const QJsonArray events = realisticEvents(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readJsonEvents(events));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParseEvents(benchmark::State& state)
{
    const QJsonArray events = realisticEvents(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(parsed(events));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FoldGame(benchmark::State& state)
{
    const QJsonArray json = realisticEvents(int(state.range(0)));
    const GameEventList events = parsed(json);
    const QJsonObject players = tablePlayers();
    std::size_t lines = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const GameState folded = foldGame(events, players, {}, {}, {});
        lines = std::size_t(folded.log.size());
        benchmark::DoNotOptimize(folded);
    }
    const double foldSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
        / double(state.iterations());
    constexpr int kBaselineRuns = 50;
    const auto baselineStart = std::chrono::steady_clock::now();
    for (int run = 0; run < kBaselineRuns; ++run)
        benchmark::DoNotOptimize(readJsonEvents(json));
    const double baseline =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - baselineStart).count()
        / kBaselineRuns;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["lines"] = double(lines);
    state.counters["vsJsonRead"] = foldSeconds / baseline;
}

// One event appended to a game of range(0) events, folded onto the previous state, against the
// full fold of the same game measured in the same run (`vsFullFold`). range(1) 1: a view still
// holds the previous state, so each fold copies it first. The appended events are the ordinary
// clicks of a game (no deletion or vote, which fold everything again).
void BM_AppendOneEvent(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool held = state.range(1) != 0;
    constexpr int kAppended = 4000;
    const QJsonArray json = realisticEvents(count + kAppended);
    QJsonArray appended;
    for (int n = count; n < json.size(); ++n) {
        const QString kind = json[n].toObject().value(QLatin1StringView("k")).toString();
        if (kind != u"retract" && kind != u"kick" && kind != u"seats" && kind != u"reset")
            appended.append(json[n]);
    }
    const QJsonObject players = tablePlayers();
    GameEventList events;
    for (int n = 0; n < count; ++n)
        events.append(json[n]);
    GameFolder folder;
    std::shared_ptr<const GameState> snapshot = folder.fold(events, players, {}, {}, {}, 0);
    qsizetype next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        events.append(appended[next++ % appended.size()]);
        auto folded = folder.fold(events, players, {}, {}, {}, events.size() - 1);
        benchmark::DoNotOptimize(folded);
        if (held)
            snapshot = std::move(folded);
    }
    const double appendSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    constexpr int kBaselineRuns = 20;
    const auto baselineStart = std::chrono::steady_clock::now();
    for (int run = 0; run < kBaselineRuns; ++run)
        benchmark::DoNotOptimize(foldGame(events, players, {}, {}, {}));
    const double fullFold =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - baselineStart).count() / kBaselineRuns;
    state.counters["incremental"] = folder.lastWasIncremental() ? 1 : 0;
    state.counters["vsFullFold"] = appendSeconds / fullFold;
}

void BM_LogSentences(benchmark::State& state)
{
    const GameEventList events = parsed(realisticEvents(int(state.range(0))));
    const GameState folded = foldGame(events, tablePlayers(), {}, {}, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(buildLogSentences(folded, kPlayers[0], false));
    state.SetItemsProcessed(state.iterations() * folded.log.size());
}

BENCHMARK(BM_ReadJsonEvents)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseEvents)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldGame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendOneEvent)->Args({10000, 0})->Args({10000, 1})->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogSentences)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
