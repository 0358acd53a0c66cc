// The model kit's scripted scene (tests/recognition/fixtures/scripted-scene, made by
// `tools/models/make-scenes OUT --scripted`) through the real recognition client, worker, track
// table and card tracker with the committed demo models: every scripted play, tap and zone change
// must reach the game log in its window, and almost nothing else may.
#include "scriptedscene.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace hl::recognition::scene {
namespace {

TEST(ScriptedScene, EveryScriptedChangeIsLoggedInItsWindowAndLittleElse)
{
    const auto loaded = loadScript(QStringLiteral(HEARTHLARK_SCRIPTED_SCENE_DIR));
    ASSERT_TRUE(std::holds_alternative<Script>(loaded)) << std::get<QString>(loaded).toStdString();
    const Script& script = std::get<Script>(loaded);
    const SceneRun run = play(script, QStringLiteral(HEARTHLARK_DEMO_MODELS_DIR));
    ASSERT_TRUE(run.failure.isEmpty()) << run.failure.toStdString();

    // The tracker's own pace: one scan a second of video time, never two at a time.
    EXPECT_EQ(run.mostInFlight, 1);
    EXPECT_GE(run.scanStarts.size(), std::size_t(script.seconds) - 2);
    for (std::size_t i = 1; i < run.scanStarts.size(); ++i)
        EXPECT_NEAR(run.scanStarts[i] - run.scanStarts[i - 1], 1.0, 1e-9) << "scan " << i;

    const Score s = score(script, run);
    for (const ExpectedEvent& missing : s.missing)
        ADD_FAILURE() << "not logged: " << describe(missing).toStdString();
    // A card already on the table is never played again unless the script says so, even once.
    for (const LoggedEvent& event : s.unexpected) {
        const bool playedBefore = std::any_of(run.events.begin(), run.events.end(), [&](const LoggedEvent& e) {
            return e.kind == u"played" && e.name == event.name && e.second < event.second;
        });
        EXPECT_FALSE(event.kind == u"played" && (script.baseline.contains(event.name) || playedBefore))
            << "a card on the table was played again: " << describe(event).toStdString();
    }
    std::string unexpected;
    for (const LoggedEvent& event : s.unexpected)
        unexpected += describe(event).toStdString() + "\n";
    EXPECT_LE(s.falsePer100Scans(), 1.0) << s.unexpected.size() << " false events in " << s.scans << " scans:\n"
                                         << unexpected;
}

// The scoring decides what passes: a table of logs against one script.
TEST(ScriptedScene, ScoringTakesEachLoggedEventOnceAndOnlyInItsWindow)
{
    Script script;
    script.expected = {{"played", "Oath", "", 5, 10}, {"zoned", "Oath", "graveyard", 20, 25}, {"tapped", "Gale", "", 12, 14}};
    struct Case {
        const char* what;
        std::vector<LoggedEvent> log;
        int missing;
        int unexpected;
    };
    const std::vector<Case> cases = {
        {"all in their windows",
         {{"played", "Oath", "", 6}, {"tapped", "Gale", "", 14}, {"zoned", "Oath", "graveyard", 20}}, 0, 0},
        {"window ends included, other order", {{"zoned", "Oath", "graveyard", 25}, {"played", "Oath", "", 5}, {"tapped", "Gale", "", 12}}, 0, 0},
        {"too late", {{"played", "Oath", "", 10.5}, {"tapped", "Gale", "", 13}, {"zoned", "Oath", "graveyard", 21}}, 1, 1},
        {"wrong zone", {{"played", "Oath", "", 6}, {"tapped", "Gale", "", 13}, {"zoned", "Oath", "exile", 21}}, 1, 1},
        {"wrong name", {{"played", "Bloom", "", 6}, {"tapped", "Gale", "", 13}, {"zoned", "Oath", "graveyard", 21}}, 1, 1},
        {"untap for a tap", {{"played", "Oath", "", 6}, {"untapped", "Gale", "", 13}, {"zoned", "Oath", "graveyard", 21}}, 1, 1},
        {"played twice", {{"played", "Oath", "", 6}, {"played", "Oath", "", 7}, {"tapped", "Gale", "", 13},
                          {"zoned", "Oath", "graveyard", 21}}, 0, 1},
        {"a rename besides", {{"played", "Oath", "", 6}, {"renamed", "Oath", "", 8}, {"tapped", "Gale", "", 13},
                              {"zoned", "Oath", "graveyard", 21}}, 0, 1},
        {"nothing logged", {}, 3, 0},
    };
    for (const Case& c : cases) {
        SceneRun run;
        run.events = c.log;
        run.scanStarts.assign(50, 0);
        const Score s = score(script, run);
        EXPECT_EQ(int(s.missing.size()), c.missing) << c.what;
        EXPECT_EQ(int(s.found.size()), 3 - c.missing) << c.what;
        EXPECT_EQ(int(s.unexpected.size()), c.unexpected) << c.what;
        EXPECT_DOUBLE_EQ(s.falsePer100Scans(), 2.0 * c.unexpected) << c.what;
    }
}

} // namespace
} // namespace hl::recognition::scene
