// Runs the built `hearthlark-tool peer` as two real processes against the real server.
#include "nettestsupport.h"
#include "toolpeer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <signal.h>

using hl::test::TestServer;
using hl::test::ToolPeer;
using hl::test::waitUntil;

namespace {

ToolPeer peer(const QString& url, const QString& id, const QString& room = QStringLiteral("TABLE"))
{
    return ToolPeer(QStringLiteral(HEARTHLARK_TOOL_PATH),
                    {"--signal", url, "--room", room, "--name", id.toUpper(), "--id", id, "--loopback", "--silent",
                     "--video", "160x90@10"});
}

double lifeOf(const QJsonObject& state, const QString& id)
{
    for (const auto& p : state.value("players").toArray())
        if (p.toObject().value("id").toString() == id)
            return p.toObject().value("life").toDouble();
    return -1;
}

} // namespace

TEST(PeerTool, TwoHeadlessPeersConvergeAfterAppendingConcurrently)
{
    TestServer server;
    ASSERT_TRUE(server.start());
    ToolPeer ann = peer(server.url(), "ann");
    ASSERT_TRUE(waitUntil([&] { return ann.printed("status open"); }));
    EXPECT_EQ(ann.lines.first(), "peer ann");
    ToolPeer ben = peer(server.url(), "ben");
    ASSERT_TRUE(waitUntil([&] { return ann.printed("channel-open ben") && ben.printed("channel-open ann"); }));
    EXPECT_EQ(ben.lines.first(), "peer ben");
    EXPECT_TRUE(ben.printed("joined ann"));

    // Both write at the same time, before either hears of the other's events.
    for (int i = 0; i < 5; ++i) {
        ann.say("life me -1");
        ben.say("life ben 2");
    }
    ann.say("roll 20 3");
    ben.say("pass");
    for (ToolPeer* p : {&ann, &ben})
        p->say("wait-events 12");
    ASSERT_TRUE(waitUntil([&] { return ann.printed("events 12") && ben.printed("events 12"); }));

    // Registration settles on its own; then both folds agree on everything.
    QJsonObject annState, benState;
    ASSERT_TRUE(waitUntil([&] {
        annState = ann.state();
        benState = ben.state();
        return annState.value("players").toArray().size() == 2 && annState == benState;
    }));
    EXPECT_EQ(lifeOf(annState, "ann"), 35);
    EXPECT_EQ(lifeOf(annState, "ben"), 50);
    EXPECT_TRUE(ann.last("log ").has_value());
    EXPECT_EQ(ann.quitAndWait(), 0);
    EXPECT_EQ(ben.quitAndWait(), 0);
}

namespace {

QJsonObject playerIn(const QJsonObject& state, const QString& id)
{
    for (const auto& p : state.value("players").toArray())
        if (p.toObject().value("id").toString() == id)
            return p.toObject();
    return {};
}

// Each command is answered "error unknown command" (and nothing is appended).
void expectRefused(ToolPeer& p, std::initializer_list<const char*> commands)
{
    const qsizetype before = p.lines.filter("error unknown command").size();
    for (const char* command : commands)
        p.say(command);
    ASSERT_TRUE(waitUntil([&] { return p.lines.filter("error unknown command").size() == before + qsizetype(commands.size()); }));
}

// Waits until the peer's record holds `count` events.
void waitForEvents(ToolPeer& p, int count)
{
    p.say(QString("wait-events %1").arg(count));
    ASSERT_TRUE(waitUntil([&] { return p.printed(QString("events %1").arg(count)); }));
}

} // namespace

// The commands a scripted table uses for the player panel's numbers, read back from the other
// player's state.
TEST(PeerTool, PanelCommandsReachTheOtherPlayersState)
{
    TestServer server;
    ASSERT_TRUE(server.start());
    ToolPeer ann = peer(server.url(), "ann");
    ASSERT_TRUE(waitUntil([&] { return ann.printed("status open"); }));
    ToolPeer ben = peer(server.url(), "ben");
    ASSERT_TRUE(waitUntil([&] { return ann.printed("channel-open ben") && ben.printed("channel-open ann"); }));
    ASSERT_TRUE(waitUntil([&] { return ann.state().value("players").toArray().size() == 2; }));

    for (const char* command : {"poison ben 3", "cmdr ben me 0 7", "tax me 1 1", "counter me rad 2", "monarch ben",
                                "initiative me", "initiative none", "coin", "commanders Sol Ring; Arcane Signet"})
        ann.say(command);
    // Unknown counters, slots and numbers are refused.
    ASSERT_NO_FATAL_FAILURE(expectRefused(ann, {"counter me mana 1", "tax me 2 1", "cmdr ben me 0 x"}));

    ASSERT_NO_FATAL_FAILURE(waitForEvents(ben, 8));
    QJsonObject state;
    ASSERT_TRUE(waitUntil([&] {
        state = ben.state();
        return playerIn(state, "ann").value("commanders").toArray().size() == 2;
    }));
    const QJsonObject benPlayer = playerIn(state, "ben");
    const QJsonObject annPlayer = playerIn(state, "ann");
    EXPECT_EQ(benPlayer.value("poison").toDouble(), 3);
    EXPECT_EQ(benPlayer.value("cmdr").toObject().value("ann").toArray(), QJsonArray({7, 0}));
    EXPECT_EQ(benPlayer.value("life").toDouble(), 33);
    EXPECT_EQ(annPlayer.value("tax").toArray(), QJsonArray({0, 1}));
    EXPECT_EQ(annPlayer.value("counters").toObject().value("rad").toDouble(), 2);
    EXPECT_EQ(annPlayer.value("commanders").toArray(), QJsonArray({"Sol Ring", "Arcane Signet"}));
    EXPECT_EQ(state.value("monarch").toString(), "ben");
    EXPECT_TRUE(state.value("initiative").isNull());
    bool coin = false;
    for (const auto& line : state.value("log").toArray()) {
        const QJsonObject event = line.toObject().value("event").toObject();
        coin = coin || (event.value("k").toString() == "roll" && event.value("sides").toDouble() == 2);
    }
    EXPECT_TRUE(coin);
    EXPECT_EQ(ann.quitAndWait(), 0);
    EXPECT_EQ(ben.quitAndWait(), 0);
}

// The commands a scripted table uses for card counters and virtual cards, read back from the
// other player's state.
TEST(PeerTool, CountersAndVirtualCardsReachTheOtherPlayersState)
{
    TestServer server;
    ASSERT_TRUE(server.start());
    ToolPeer ann = peer(server.url(), "ann");
    ASSERT_TRUE(waitUntil([&] { return ann.printed("status open"); }));
    ToolPeer ben = peer(server.url(), "ben");
    ASSERT_TRUE(waitUntil([&] { return ann.printed("channel-open ben") && ben.printed("channel-open ann"); }));

    ann.say("card-counter ben 0.25 0.5 loyalty");
    ann.say("card-counter me 0.5 0.5");
    ASSERT_TRUE(waitUntil([&] { return ann.count("card-counter ") == 2; }));
    const QString loyalty = ann.lines.filter("card-counter ").value(0).mid(13);
    const QString plus = ann.lines.filter("card-counter ").value(1).mid(13);
    for (const QString& command : {"card-counter-adjust " + loyalty + " 3", "card-counter-move " + loyalty + " 0.3 1.4",
                                   "card-counter-label " + loyalty + " Jace, the Mind Sculptor",
                                   "card-counter-remove " + plus})
        ann.say(command);
    for (int i = 0; i < 6; ++i)
        ann.say("virtual-card Goblin Token");
    ASSERT_TRUE(waitUntil([&] { return ann.count("virtual-card ") == 6; }));
    const QString sixth = ann.last("virtual-card ").value_or(QString());
    ann.say("virtual-tap " + sixth);
    ann.say("virtual-count " + sixth + " 4");
    // Unknown kinds and numbers are refused.
    ASSERT_NO_FATAL_FAILURE(expectRefused(ann, {"card-counter me 0.5 0.5 mana", "card-counter me x 0.5", "virtual-count v lots"}));

    // Six `virtual` events and one `tap`.
    ASSERT_NO_FATAL_FAILURE(waitForEvents(ben, 7));
    QJsonObject state;
    ASSERT_TRUE(waitUntil([&] {
        state = ben.state();
        const QJsonArray cards = state.value("virtualCards").toArray();
        return state.value("cardCounters").toArray().size() == 1 && cards.size() == 6
            && std::any_of(cards.begin(), cards.end(), [](const QJsonValue& c) { return c.toObject().value("count").toInt() == 4; });
    }));
    const QJsonObject counter = state.value("cardCounters").toArray().first().toObject();
    EXPECT_EQ(counter.value("id").toString(), loyalty);
    EXPECT_EQ(counter.value("owner").toString(), "ben");
    EXPECT_EQ(counter.value("kind").toString(), "loyalty");
    EXPECT_EQ(counter.value("value").toInt(), 4);
    EXPECT_DOUBLE_EQ(counter.value("x").toDouble(), 0.3);
    EXPECT_DOUBLE_EQ(counter.value("y").toDouble(), 1) << "kept on the picture";
    EXPECT_EQ(counter.value("label").toString(), "Jace, the Mind Sculptor");
    for (const QJsonValue& value : state.value("virtualCards").toArray()) {
        const QJsonObject card = value.toObject();
        EXPECT_EQ(card.value("owner").toString(), "ann");
        EXPECT_EQ(card.value("name").toString(), "Goblin Token");
        if (card.value("id").toString() != sixth)
            continue;
        // The sixth starts the row above the first five.
        EXPECT_DOUBLE_EQ(card.value("x").toDouble(), 0.3);
        EXPECT_DOUBLE_EQ(card.value("y").toDouble(), 0.55);
        EXPECT_TRUE(card.value("tapped").toBool());
        EXPECT_EQ(card.value("count").toInt(), 4);
    }
    ann.say("virtual-remove " + sixth);
    ASSERT_TRUE(waitUntil([&] { return ben.state().value("virtualCards").toArray().size() == 5; }));
    EXPECT_EQ(ann.quitAndWait(), 0);
    EXPECT_EQ(ben.quitAndWait(), 0);
}

TEST(PeerTool, RefusesMissingOptionsAndUnknownCommands)
{
    QProcess bad;
    bad.start(QStringLiteral(HEARTHLARK_TOOL_PATH), {"peer", "--room", "X"});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 2);

    TestServer server;
    ASSERT_TRUE(server.start());
    ToolPeer ann = peer(server.url(), "ann");
    ASSERT_TRUE(waitUntil([&] { return ann.printed("status open"); }));
    ann.say("dance");
    ann.say("life me lots");
    ASSERT_TRUE(waitUntil([&] { return ann.lines.filter("error unknown command").size() == 2; }));
    EXPECT_EQ(ann.quitAndWait(), 0);
}

namespace {

// The events count and record hash a peer prints for "digest", asked anew.
std::pair<int, QString> digestOf(ToolPeer& p)
{
    const int before = p.count(QStringLiteral("digest "));
    p.say(QStringLiteral("digest"));
    waitUntil([&] { return p.count(QStringLiteral("digest ")) > before; }, 5000);
    const QStringList words = p.last(QStringLiteral("digest ")).value_or(QString()).split(' ');
    return {words.value(0).toInt(), words.value(1)};
}

// Messages of type 0 (document updates) a peer received from another after line `from`.
int updatesFrom(const ToolPeer& p, const QString& sender, qsizetype from)
{
    const QString prefix = QStringLiteral("data %1 0 ").arg(sender);
    int n = 0;
    for (qsizetype i = from; i < p.lines.size(); ++i)
        n += p.lines[i].startsWith(prefix);
    return n;
}

} // namespace

// Three players on loopback; Cal is killed (SIGKILL) in the middle of a burst of 300 rolls, once
// 200 of them reached one survivor. The other survivor's process is paused meanwhile, so Cal's
// updates to it queue up in Cal's process and the kill loses them: that survivor got less of the
// burst. Ann then rolls 20
// more (after Cal's events, which Bob may lack). Both survivors must end with the same record
// holding every event either of them got, within seconds, although Cal can no longer send
// anything.
TEST(PeerTool, SurvivorsKeepEveryEventOfAPlayerKilledMidBurst)
{
    TestServer server;
    ASSERT_TRUE(server.start());
    int gaps = 0;
    const int trials = 4;
    // Setting up three libwebrtc players takes long on a busy machine; it is not what is tested.
    constexpr int kSetupMs = 40000;
    for (int trial = 0; trial < trials; ++trial) {
        // A table of its own for each trial.
        const QString room = QStringLiteral("TABLE%1").arg(trial);
        ToolPeer ann = peer(server.url(), "ann", room);
        ASSERT_TRUE(waitUntil([&] { return ann.printed("status open"); }));
        ToolPeer bob = peer(server.url(), "bob", room);
        ToolPeer cal = peer(server.url(), "cal", room);
        ASSERT_TRUE(waitUntil([&] {
            return ann.printed("channel-open bob") && ann.printed("channel-open cal") && bob.printed("channel-open cal")
                && bob.printed("channel-open ann") && cal.printed("channel-open ann") && cal.printed("channel-open bob");
        }, kSetupMs)) << "trial " << trial << "\nann: " << ann.lines.join('\n').toStdString()
            << "\nbob: " << bob.lines.join('\n').toStdString() << "\ncal: " << cal.lines.join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] {
            const auto a = digestOf(ann);
            return a == digestOf(bob) && a == digestOf(cal);
        }, kSetupMs));
        const int before = digestOf(ann).first;

        ToolPeer& unlucky = trial % 2 ? ann : bob;
        ToolPeer& lucky = trial % 2 ? bob : ann;
        const qsizetype annMark = ann.lines.size();
        const qsizetype bobMark = bob.lines.size();
        ASSERT_EQ(::kill(pid_t(unlucky.pid()), SIGSTOP), 0);
        cal.say("fill 300");
        QElapsedTimer sinceFill;
        sinceFill.start();
        const qsizetype luckyMark = &lucky == &ann ? annMark : bobMark;
        waitUntil([&] { return updatesFrom(lucky, "cal", luckyMark) >= 200; }, 2000);
        const qint64 killAfterMs = sinceFill.elapsed();
        ASSERT_EQ(::kill(pid_t(cal.pid()), SIGKILL), 0);
        ASSERT_EQ(::kill(pid_t(unlucky.pid()), SIGCONT), 0);
        ann.say("fill 20");
        QElapsedTimer sinceRolls;
        sinceRolls.start();

        // Every event that reached either survivor, and Ann's rolls: nothing may be missing.
        std::pair<int, QString> a, b;
        int expected = 0;
        const bool agreed = waitUntil(
            [&] {
                expected = before + std::max(updatesFrom(ann, "cal", annMark), updatesFrom(bob, "cal", bobMark)) + 20;
                a = digestOf(ann);
                b = digestOf(bob);
                return a.first == expected && a == b;
            },
            15000);
        const qint64 took = sinceRolls.elapsed();
        const int annGot = updatesFrom(ann, "cal", annMark);
        const int bobGot = updatesFrom(bob, "cal", bobMark);
        gaps += annGot != bobGot;
        EXPECT_TRUE(agreed) << "killed after " << killAfterMs << " ms; Cal's updates reached Ann " << annGot
                            << ", Bob " << bobGot << "; Ann holds " << a.first << " events, Bob " << b.first
                            << ", expected " << expected;
        std::printf("killed after %lld ms: Cal's updates reached Ann %d, Bob %d; survivors %s on %d events %lld ms "
                    "after Ann's rolls\n",
                    static_cast<long long>(killAfterMs), annGot, bobGot, agreed ? "agreed" : "did not agree", a.first,
                    static_cast<long long>(took));
        EXPECT_EQ(ann.quitAndWait(), 0);
        EXPECT_EQ(bob.quitAndWait(), 0);
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GE(gaps, trials - 1) << "the pause must leave the survivors with different parts of the burst";
}
