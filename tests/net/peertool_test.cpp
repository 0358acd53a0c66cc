// Runs the built `hearthlark-tool peer` as two real processes against the real server.
#include "nettestsupport.h"
#include "toolpeer.h"

#include <QProcess>

#include <gtest/gtest.h>

using hl::test::TestServer;
using hl::test::ToolPeer;
using hl::test::waitUntil;

namespace {

ToolPeer peer(const QString& url, const QString& id)
{
    return ToolPeer(QStringLiteral(HEARTHLARK_TOOL_PATH),
                    {"--signal", url, "--room", "TABLE", "--name", id.toUpper(), "--id", id, "--loopback", "--silent",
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
