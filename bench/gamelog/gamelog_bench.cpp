// The game log model following a long game: one event appended to a log of 10,000 lines.
//
// Baseline, measured in the same run: building every line's sentence once (what a model that
// rebuilt its rows on each change would do at least). Also the document's own share of the
// append (the same append with no model listening), so the model's part is the difference.
// `baseline / model` above 1 means the model's update costs that many times less than the
// rebuild.
#include "core/clock.h"
#include "core/keyvaluestore.h"
#include "game/gamedocument.h"
#include "game/gameevent.h"
#include "game/inmemorymesh.h"
#include "game/logsentences.h"
#include "gamelog/gamelogmodel.h"
#include "gamelog/logrichtext.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace hl;
namespace build = hl::game::build;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 10'000;
constexpr int kRounds = 200;

// A table of one with `kLines` lines that never merge: life changes, rolls and tracked plays.
struct Table {
    Table()
    {
        mesh = &hub.add("a");
        doc = std::make_unique<game::GameDocument>(*mesh, "a", "Ann", clock);
        hub.join("a");
        for (int n = 0; n < kLines; ++n)
            append(n);
    }
    void append(int n)
    {
        switch (n % 3) {
        case 0:
            doc->push(build::life("a", n % 2 ? 1 : -1));
            break;
        case 1:
            doc->push(build::roll(20, {n % 20 + 1}));
            break;
        default:
            doc->push(build::play(QStringLiteral("Card %1").arg(n % 97), QStringLiteral("id%1").arg(n)));
            break;
        }
        clock.advance(5000);
    }

    ManualClock clock;
    game::test::MeshHub hub;
    game::test::InMemoryMesh* mesh = nullptr;
    std::unique_ptr<game::GameDocument> doc;
};

// Median time of `rounds` runs of `step`, in microseconds.
double medianUs(int rounds, const std::function<void(int)>& step)
{
    std::vector<double> times;
    for (int n = 0; n < rounds; ++n) {
        const auto start = Clock::now();
        step(n);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Table table;
    int next = kLines;

    // The document alone.
    const double documentUs = medianUs(kRounds, [&](int) { table.append(next++); });

    // The same appends with the model listening; the view then reads the new row.
    MemoryKeyValueStore store;
    gamelog::GameLogModel model(*table.doc, "a", store);
    for (int row = 0; row < model.rowCount(); ++row)
        (void)model.data(model.index(row), gamelog::GameLogModel::SentenceRole);
    const double withModelUs = medianUs(kRounds, [&](int) {
        table.append(next++);
        (void)model.data(model.index(model.rowCount() - 1), gamelog::GameLogModel::SentenceRole);
        (void)model.data(model.index(model.rowCount() - 1), gamelog::GameLogModel::TimeRole);
    });

    // Baseline: every sentence of the log built once, as styled text.
    const std::shared_ptr<const game::GameState> state = table.doc->getSnapshot();
    const gamelog::LogPalette palette = gamelog::LogPalette::fromTheme();
    const double rebuildUs = medianUs(20, [&](int) {
        for (const game::LogEntry& entry : state->log)
            (void)gamelog::richText(game::logSentence(*state, entry, "a"), palette);
    });

    const double modelUs = std::max(withModelUs - documentUs, 0.01);
    std::printf("lines in the log                      %lld\n", static_cast<long long>(state->log.size()));
    std::printf("append, document alone                %10.1f us\n", documentUs);
    std::printf("append, document and model            %10.1f us\n", withModelUs);
    std::printf("model's share of one append           %10.1f us\n", modelUs);
    std::printf("baseline: building every sentence     %10.1f us\n", rebuildUs);
    std::printf("baseline / model                      %10.1f\n", rebuildUs / modelUs);
    return 0;
}
