// Keeping replicas in step over an in-memory table: a player who drops out after some of their
// last updates reached only some players loses nothing for the others (state vectors and diffs),
// a round costs a few bytes when all agree, and a record above the mesh's message bound reaches a
// late joiner in parts.
#include "game/gamedocument.h"

#include "core/clock.h"
#include "inmemorymesh.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

using namespace hl::game;
using hl::game::test::InMemoryMesh;
using hl::game::test::MeshHub;

namespace {

class SyncTable {
public:
    explicit SyncTable(const QStringList& ids, qsizetype maxMessageBytes = hl::kMaxChannelMessageBytes)
    {
        for (const QString& id : ids) {
            InMemoryMesh& mesh = hub.add(id);
            mesh.maxBytes = maxMessageBytes;
            docs[id] = std::make_unique<GameDocument>(mesh, id, id.toUpper(), clock);
            hub.join(id);
        }
        clock.advance(GameDocument::kRegistrationDelayMs);
        hub.openAll();
        hub.deliverAll();
    }
    GameDocument& operator[](const QString& id) { return *docs.at(id); }

    // Moves time in steps, delivering everything in flight after each, until `done` holds.
    // Returns the time it took, or -1.
    qint64 runUntil(const std::function<bool()>& done, qint64 limitMs, qint64 stepMs = 10)
    {
        const qint64 start = clock.nowMs();
        hub.deliverAll();
        while (!done()) {
            if (clock.nowMs() - start >= limitMs)
                return -1;
            clock.advance(stepMs);
            hub.deliverAll();
        }
        return clock.nowMs() - start;
    }

    // The player drops out: their channels close, with what was still in flight on them.
    void remove(const QString& id)
    {
        for (const auto& [other, doc] : docs)
            if (other != id)
                hub.close(id, other);
        docs.at(id)->dispose();
    }

    hl::ManualClock clock;
    MeshHub hub;
    std::map<QString, std::unique_ptr<GameDocument>> docs;
};

qsizetype eventCount(const GameDocument& doc)
{
    const auto* list = doc.document().findList("events");
    return list ? list->size() : 0;
}

// Sent messages of one type, and their bytes.
std::pair<int, qsizetype> sentOfType(const InMemoryMesh& mesh, char type)
{
    int count = 0;
    qsizetype bytes = 0;
    for (const auto& [to, data] : mesh.sent) {
        if (!data.isEmpty() && data.at(0) == type) {
            ++count;
            bytes += data.size();
        }
    }
    return {count, bytes};
}

bool agree(GameDocument& a, GameDocument& b)
{
    return a.document().encodeState() == b.document().encodeState();
}

} // namespace

// Cal writes a burst and drops out; some of the burst reached one survivor and not the other.
// The survivors then write more (rolls, life changes, a pass), and end with the same record,
// holding every event either of them ever had, within a few seconds. Seeds vary how much was
// lost, which survivor lost it, and the message bound (small bounds split every diff).
TEST(DocumentSync, SurvivorsRecoverTheUpdatesOfAPlayerWhoDroppedOut)
{
    qint64 slowest = 0;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        SyncTable table({"ann", "bob", "cal"}, seed % 3 == 0 ? 2048 : hl::kMaxChannelMessageBytes);
        GameDocument& cal = table["cal"];
        const QString lucky = seed % 2 ? "ann" : "bob";
        const QString unlucky = seed % 2 ? "bob" : "ann";
        for (int i = 0; i < 300; ++i) {
            if (i % 50 == 0)
                cal.push({{"k", "life"}, {"p", "cal"}, {"d", -1}});
            else if (i % 77 == 0)
                cal.passTurn();
            else
                cal.roll(6);
        }
        if (seed % 4 == 1)
            cal.addCardCounter("cal", 0.5, 0.5); // a map write among the lost
        // Everything reaches the lucky one; the unlucky one gets only the first part.
        const int reached = 1 + int(rng() % 250);
        for (int i = 0; i < reached; ++i)
            ASSERT_TRUE(table.hub.deliverNextOn("cal", unlucky));
        while (table.hub.deliverNextOn("cal", lucky)) { }
        table.remove("cal");
        const qsizetype calEvents = eventCount(table[lucky]);
        ASSERT_GT(calEvents, eventCount(table[unlucky])) << "seed " << seed;

        // The survivors go on: the lucky one appends after Cal's last events, so the unlucky one
        // holds those back; the unlucky one's own events need no one else.
        for (int i = 0; i < 20; ++i)
            table[lucky].roll(20);
        table[unlucky].push({{"k", "life"}, {"p", unlucky}, {"d", -2}});
        table[unlucky].passTurn();
        table.hub.deliverAll();
        EXPECT_EQ(table[unlucky].document().pendingCount(), 20) << "seed " << seed;

        const qint64 took = table.runUntil([&] { return agree(table["ann"], table["bob"]); }, 10000);
        ASSERT_GE(took, 0) << "seed " << seed << ": the survivors never agreed";
        slowest = std::max(slowest, took);
        EXPECT_EQ(eventCount(table["ann"]), calEvents + 20 + 2) << "seed " << seed;
        EXPECT_EQ(table["ann"].document().pendingCount(), 0);
        EXPECT_EQ(table["bob"].document().pendingCount(), 0);
        EXPECT_EQ(table["ann"].getSnapshot()->toJson(), table["bob"].getSnapshot()->toJson()) << "seed " << seed;
        EXPECT_EQ(table.hub.mesh("ann").oversized + table.hub.mesh("bob").oversized, 0);
        if (::testing::Test::HasFailure())
            break;
    }
    std::printf("slowest convergence: %lld ms of table time\n", static_cast<long long>(slowest));
    EXPECT_LE(slowest, DocumentSync::kRoundDelayMs + DocumentSync::kHeldDelayMs);
}

// Updates the other survivor missed that nobody writes after: the one who has them finds out
// at its next round, because its document changed.
TEST(DocumentSync, ASurvivorHoldingMoreTellsTheOtherWithoutFurtherWrites)
{
    SyncTable table({"ann", "bob", "cal"});
    for (int i = 0; i < 10; ++i)
        table["cal"].roll(6);
    table["cal"].setBoard(QJsonObject{{"cards", QJsonArray{"Forest"}}});
    while (table.hub.deliverNextOn("cal", "ann")) { }
    table.remove("cal");
    ASSERT_EQ(eventCount(table["bob"]), 0);
    const qint64 took = table.runUntil([&] { return agree(table["ann"], table["bob"]); }, 10000);
    ASSERT_GE(took, 0);
    EXPECT_LE(took, DocumentSync::kRoundDelayMs);
    EXPECT_EQ(eventCount(table["bob"]), 10);
    EXPECT_EQ(table["bob"].getSnapshot()->boards, table["ann"].getSnapshot()->boards);
}

// A change reaches everyone; each receiver checks with the peers other than its sender, with
// one short vector each and no answer when all agree. Nobody rounds for their own changes, two
// players alone never round, and a quiet table runs no timers.
TEST(DocumentSync, ARoundCostsAFewBytesWhenAllAgree)
{
    const QStringList ids{"ann", "bob", "cal"};
    SyncTable table(ids);
    table.runUntil([] { return false; }, 5000);
    ASSERT_EQ(table.clock.pendingTimers(), 0) << "a quiet table runs no timers";
    for (const QString& id : ids)
        table.hub.mesh(id).sent.clear();

    table["ann"].roll(6);
    table.runUntil([] { return false; }, 5000);
    EXPECT_EQ(sentOfType(table.hub.mesh("ann"), DocumentSync::kStateVectorMessage).first, 0);
    qsizetype vectorBytes = 0;
    for (const QString& id : {QString("bob"), QString("cal")}) {
        const InMemoryMesh& mesh = table.hub.mesh(id);
        const auto [vectors, bytes] = sentOfType(mesh, DocumentSync::kStateVectorMessage);
        EXPECT_EQ(vectors, 1) << id.toStdString();
        ASSERT_FALSE(mesh.sent.empty());
        EXPECT_NE(mesh.sent.front().first, "ann") << "the sender of the change is not asked";
        EXPECT_EQ(sentOfType(mesh, DocumentSync::kUpdateMessage).first, 0) << "nothing to answer";
        EXPECT_LE(bytes, 64);
        vectorBytes = bytes;
    }
    EXPECT_EQ(table.clock.pendingTimers(), 0);
    std::printf("round when all agree: one %lld-byte vector per peer asked, no answer\n",
                static_cast<long long>(vectorBytes));

    SyncTable pair({"ann", "bob"});
    pair["ann"].roll(6);
    pair["bob"].roll(6);
    pair.runUntil([] { return false; }, 5000);
    for (const QString& id : {QString("ann"), QString("bob")})
        EXPECT_EQ(sentOfType(pair.hub.mesh(id), DocumentSync::kStateVectorMessage).first, 0);
    EXPECT_EQ(pair.clock.pendingTimers(), 0);
}

// An item whose predecessor is lost with its author everywhere stays held back; its holder asks
// again less and less often, and everyone else gets a copy of it.
TEST(DocumentSync, AnItemHeldForGoodIsRetriedWithBackOff)
{
    SyncTable table({"ann", "bob", "cal"});
    table["cal"].roll(6);
    table["cal"].roll(6);
    // Only Cal's second roll reaches Ann; then Cal is gone.
    table.hub.dropNextOn("cal", "ann");
    ASSERT_TRUE(table.hub.deliverNextOn("cal", "ann"));
    table.hub.close("cal", "bob");
    table.remove("cal");
    ASSERT_EQ(table["ann"].document().pendingCount(), 1);
    table.hub.mesh("ann").sent.clear();
    table.runUntil([] { return false; }, 60000, 100);
    const int rounds = int(std::count_if(table.hub.mesh("ann").sent.begin(), table.hub.mesh("ann").sent.end(), [](const auto& s) {
        return s.first == "bob" && s.second.startsWith(DocumentSync::kStateVectorMessage);
    }));
    EXPECT_GE(rounds, 3);
    EXPECT_LE(rounds, 8) << "backing off towards one round every 30 s";
    EXPECT_EQ(table["bob"].document().pendingCount(), 1) << "the held item travels on";
}

// A record above the mesh's message bound: the whole state at the channel opening goes in parts
// below it, none is dropped, and the late joiner ends with the same record.
TEST(DocumentSync, ALateJoinerCatchesUpWithARecordAboveTheMessageBound)
{
    const qsizetype bound = hl::kMaxChannelMessageBytes;
    MeshHub hub;
    hl::ManualClock clock;
    InMemoryMesh& annMesh = hub.add("ann");
    GameDocument ann(annMesh, "ann", "Ann", clock);
    hub.join("ann");
    const QString text(1 << 20, QChar('x'));
    const int big = int(bound / text.size()) + 2;
    for (int i = 0; i < big; ++i)
        ann.push({{"k", "note"}, {"text", text}});
    for (int i = 0; i < 500; ++i)
        ann.roll(6);
    const qsizetype whole = ann.document().encodeState().size();
    ASSERT_GT(whole + 1, bound);
    annMesh.sent.clear();

    const auto started = std::chrono::steady_clock::now();
    InMemoryMesh& bobMesh = hub.add("bob");
    GameDocument bob(bobMesh, "bob", "Bob", clock);
    hub.join("bob");
    hub.open("ann", "bob");
    hub.deliverAll();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    EXPECT_EQ(annMesh.oversized, 0);
    const auto [parts, bytes] = sentOfType(annMesh, DocumentSync::kUpdateMessage);
    EXPECT_GE(parts, 2);
    for (const auto& [to, data] : annMesh.sent)
        EXPECT_LE(data.size(), bound);
    EXPECT_EQ(eventCount(bob), big + 500);
    EXPECT_EQ(bob.document().pendingCount(), 0);
    EXPECT_TRUE(bob.isRegistered());
    hub.deliverAll();
    EXPECT_EQ(bob.document().encodeState(), ann.document().encodeState());
    std::printf("catch-up of %lld bytes in %d parts (%lld bytes sent), %lld ms\n", static_cast<long long>(whole),
                parts, static_cast<long long>(bytes), static_cast<long long>(ms.count()));
}
