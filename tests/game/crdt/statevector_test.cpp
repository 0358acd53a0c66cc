// State vectors and diffs: the vector's layout is pinned and every malformed one refused; a diff
// carries exactly what the other replica lacks (items, held items, map writes and clears) and
// nothing once both agree; whole states and diffs split into parts that each fit the bound and
// apply in any order.
#include "game/crdt/document.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace hl::game::crdt;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A replica that keeps the update of each of its own transactions, as the mesh would send them.
struct Replica {
    explicit Replica(quint32 client) : doc(client)
    {
        off = doc.updated.on([this](const UpdateEvent& event) {
            if (event.isLocal())
                sent.push_back(event.update());
        });
    }
    ~Replica() { off(); }

    void deliver(const QByteArray& update) { ASSERT_TRUE(doc.apply(update, "remote").ok()); }
    // What `from` sends when this replica tells it its state vector.
    void pullFrom(const Replica& from, qsizetype bound = Document::kNoPartLimit)
    {
        for (const QByteArray& part : from.doc.encodeDiff(doc.stateVector(), bound))
            deliver(part);
    }
    [[nodiscard]] QJsonArray events() { return doc.list("events").toJson(); }

    Document doc;
    std::vector<QByteArray> sent;
    hl::Unsubscribe off;
};

qsizetype totalSize(const std::vector<QByteArray>& parts)
{
    qsizetype total = 0;
    for (const QByteArray& p : parts)
        total += p.size();
    return total;
}

} // namespace

TEST(StateVector, PinsTheLayout)
{
    StateVector v;
    v.clients.push_back({0x01020304, 3, 0, 0, {}});
    v.clients.push_back({0x0a0b0c0d, 0, 200, 0xdeadbeef, {{0, 2}, {5, 1}}});
    const QByteArray expected = hex(
        "01"                // version
        "02"                // two clients
        "04030201 03 00 00" //   3 items, no map writes (so no digest), nothing held
        "0d0c0b0a 00 c801"  //   no items, map writes up to Lamport time 200
        "efbeadde"          //   their digest
        "02 00 02 03 01");  //   held: clocks 0-1, then 5
    EXPECT_EQ(v.encode().toHex(' '), expected.toHex(' '));
    StateVector back;
    ASSERT_EQ(StateVector::decode(expected, back), UpdateError::None);
    EXPECT_EQ(back, v);
    EXPECT_EQ(StateVector().encode(), hex("01 00"));
}

TEST(StateVector, DocumentsTellWhatTheyHoldIncludingHeldItemsAndMapWrites)
{
    Replica a(1);
    Replica b(2);
    for (const char* v : {"1", "2", "3", "4"})
        a.doc.list("events").push(v);
    a.doc.map("players").set("p1", 1); // Lamport 1
    a.doc.map("players").set("p1", 2); // Lamport 2 replaces it
    b.deliver(a.sent[0]);
    b.deliver(a.sent[2]); // held: waits for item 1
    b.deliver(a.sent[3]);
    b.deliver(a.sent[4]);
    const StateVector v = b.doc.stateVector();
    ASSERT_EQ(v.clients.size(), 1u);
    EXPECT_EQ(v.clients[0].id, 1u);
    EXPECT_EQ(v.clients[0].items, 1u);
    EXPECT_EQ(v.clients[0].lamport, 1u);
    EXPECT_EQ(v.clients[0].held, (std::vector<StateVector::Range>{{2, 2}}));
    EXPECT_TRUE(v.holds({1, 0}));
    EXPECT_FALSE(v.holds({1, 1}));
    EXPECT_TRUE(v.holds({1, 3}));
    EXPECT_FALSE(v.holds({1, 4}));
    EXPECT_FALSE(v.holds({2, 0}));
    EXPECT_TRUE(a.doc.stateVector().includes(v));
    EXPECT_FALSE(v.includes(a.doc.stateVector()));

    // The diff is item 1 and the newer write; nothing b holds back comes again.
    const std::vector<QByteArray> diff = a.doc.encodeDiff(v);
    ASSERT_EQ(diff.size(), 1u);
    Document probe(9);
    ASSERT_TRUE(probe.apply(diff[0], "remote").ok());
    EXPECT_EQ(probe.pendingCount(), 1) << "only item 1, which waits for item 0";
    EXPECT_EQ(probe.map("players").get("p1"), QJsonValue(2));
    b.deliver(diff[0]);
    EXPECT_EQ(b.events(), (QJsonArray{"1", "2", "3", "4"}));
    EXPECT_EQ(b.doc.encodeState(), a.doc.encodeState());
    EXPECT_EQ(b.doc.stateVector(), a.doc.stateVector());
    EXPECT_TRUE(a.doc.encodeDiff(b.doc.stateVector()).empty());
    EXPECT_TRUE(b.doc.encodeDiff(a.doc.stateVector()).empty());
}

// Cal's last updates reach Ann and not Bob, and Cal is gone; Ann appends after them. Bob holds
// Ann's items back until a diff from Ann brings Cal's missing ones.
TEST(StateVector, ADiffBringsAnotherReplicasUpdatesThatWereLostOnTheWay)
{
    Replica ann(1);
    Replica bob(2);
    Replica cal(3);
    for (int i = 0; i < 10; ++i)
        cal.doc.list("events").push(i);
    cal.doc.map("cardCounters").set("c", QJsonObject{{"value", 1}});
    cal.doc.map("boards").set("cal", 1);
    cal.doc.map("boards").clear();
    for (const QByteArray& u : cal.sent)
        ann.deliver(u);
    for (size_t i = 0; i < 6; ++i)
        bob.deliver(cal.sent[i]);
    for (int i = 0; i < 3; ++i)
        ann.doc.list("events").push(QString("roll %1").arg(i));
    for (const QByteArray& u : ann.sent)
        bob.deliver(u);
    EXPECT_EQ(bob.doc.list("events").size(), 6);
    EXPECT_EQ(bob.doc.pendingCount(), 3);

    bob.pullFrom(ann);
    EXPECT_EQ(bob.doc.pendingCount(), 0);
    EXPECT_EQ(bob.events(), ann.events());
    EXPECT_EQ(bob.doc.map("cardCounters").toJson(), ann.doc.map("cardCounters").toJson());
    EXPECT_TRUE(bob.doc.map("boards").isEmpty());
    EXPECT_EQ(bob.doc.encodeState(), ann.doc.encodeState());
}

// Writes of one key that were overwritten need not travel; the winner does, whoever made it.
TEST(StateVector, MapWritesAndClearsAreRepairedByTheirStamps)
{
    Replica ann(1);
    Replica bob(2);
    ann.doc.map("m").set("x", 1);
    ann.doc.map("m").set("y", 1);
    bob.deliver(ann.sent[0]);
    bob.deliver(ann.sent[1]);
    bob.doc.map("m").set("x", 2);     // bob's write, newer than everything ann made so far
    ann.doc.map("m").remove("y");     // lost on its way to bob
    ann.doc.map("n").set("z", true);  // lost on its way to bob
    ann.doc.map("n").clear();         // lost too

    bob.pullFrom(ann);
    ann.pullFrom(bob);
    EXPECT_EQ(ann.doc.map("m").toJson(), (QJsonObject{{"x", 2}}));
    EXPECT_EQ(bob.doc.map("m").toJson(), (QJsonObject{{"x", 2}}));
    EXPECT_TRUE(bob.doc.map("n").isEmpty());
    EXPECT_EQ(bob.doc.encodeState(), ann.doc.encodeState());
    EXPECT_EQ(bob.doc.stateVector(), ann.doc.stateVector());
}

// Updates that overtook each other leave a replica with a newer write of Ann but not an older
// one on another key; equal newest stamps with different digests bring all of Ann's writes.
TEST(StateVector, DigestsRepairWritesThatNewerOnesOvertook)
{
    Replica ann(1);
    Replica bob(2);
    ann.doc.map("m").set("x", 1);
    ann.doc.map("m").set("y", 2);
    bob.deliver(ann.sent[1]);
    const StateVector a = ann.doc.stateVector();
    const StateVector b = bob.doc.stateVector();
    ASSERT_EQ(a.clients.size(), 1u);
    EXPECT_EQ(a.clients[0].lamport, b.clients[0].lamport);
    EXPECT_NE(a.clients[0].digest, b.clients[0].digest);
    EXPECT_FALSE(b.includes(a));
    EXPECT_FALSE(a.includes(b)) << "vectors cannot tell who lacks what";
    bob.pullFrom(ann);
    EXPECT_EQ(bob.doc.map("m").toJson(), (QJsonObject{{"x", 1}, {"y", 2}}));
    EXPECT_EQ(bob.doc.stateVector(), ann.doc.stateVector());
    EXPECT_TRUE(ann.doc.encodeDiff(bob.doc.stateVector()).empty());
}

// A replica holding items whose predecessor nobody has passes them on, and the other counts them
// as held so they do not come back.
TEST(StateVector, HeldItemsTravelOnAndAreNotSentAgain)
{
    Replica ann(1);
    Replica bob(2);
    Replica cal(3);
    for (int i = 0; i < 4; ++i)
        cal.doc.list("events").push(i);
    ann.deliver(cal.sent[2]);
    ann.deliver(cal.sent[3]);
    bob.pullFrom(ann);
    EXPECT_EQ(bob.doc.pendingCount(), 2);
    EXPECT_TRUE(ann.doc.encodeDiff(bob.doc.stateVector()).empty());
    EXPECT_TRUE(bob.doc.encodeDiff(ann.doc.stateVector()).empty());
    bob.deliver(cal.sent[0]);
    bob.deliver(cal.sent[1]);
    EXPECT_EQ(bob.events(), (QJsonArray{0, 1, 2, 3}));
    ann.pullFrom(bob);
    EXPECT_EQ(ann.doc.encodeState(), cal.doc.encodeState());
}

TEST(StateVector, DecoderRefusesMalformedVectors)
{
    const struct {
        const char* name;
        const char* bytes;
        UpdateError error;
    } cases[] = {
        {"empty", "", UpdateError::Truncated},
        {"version 2", "02 00", UpdateError::UnsupportedVersion},
        {"more clients than bytes", "01 05 01000000 00 00 00", UpdateError::BadSize},
        {"huge client count", "01 ffffffffffffffff7f", UpdateError::BadSize},
        {"ids not increasing", "01 02 02000000 01 00 00 01000000 01 00 00", UpdateError::Unordered},
        {"repeated id", "01 02 01000000 01 00 00 01000000 01 00 00", UpdateError::Unordered},
        {"items past the clocks", "01 01 01000000 8180808010 00 00", UpdateError::BadNumber},
        {"lamport past 2^53", "01 01 01000000 00 8080808080808010 00000000 00", UpdateError::BadNumber},
        {"digest cut short", "01 01 01000000 00 01 000000", UpdateError::Truncated},
        {"empty range", "01 01 01000000 00 00 01 00 00", UpdateError::BadNumber},
        {"ranges that touch", "01 01 01000000 00 00 02 00 01 00 01", UpdateError::BadNumber},
        {"range past the clocks", "01 01 01000000 00 00 01 ffffffff0f 02", UpdateError::BadNumber},
        {"more ranges than bytes", "01 01 01000000 00 00 09 00 01", UpdateError::BadSize},
        {"overlong number", "01 01 01000000 8000 00 00", UpdateError::BadNumber},
        {"trailing bytes", "01 00 00", UpdateError::TrailingBytes},
    };
    for (const auto& c : cases) {
        StateVector out;
        out.clients.push_back({7, 1, 0, 0, {}});
        EXPECT_EQ(StateVector::decode(hex(c.bytes), out), c.error) << c.name;
        EXPECT_TRUE(out.clients.empty()) << c.name;
    }
    // Every cut of a valid vector is refused.
    StateVector v;
    v.clients.push_back({1, 300, 70000, 0x01020304, {{302, 4}, {400, 1}}});
    v.clients.push_back({5, 1, 0, 0, {}});
    const QByteArray bytes = v.encode();
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        StateVector out;
        EXPECT_NE(StateVector::decode(bytes.left(n), out), UpdateError::None) << n;
    }
    StateVector out;
    ASSERT_EQ(StateVector::decode(bytes, out), UpdateError::None);
    EXPECT_EQ(out, v);
}

// A record far above the bound leaves in parts below it, each a valid update; applied in any
// order, with repeats, they rebuild the same document.
TEST(StateVector, WholeStatesAndDiffsSplitIntoPartsBelowTheBound)
{
    Replica ann(0x51);
    Replica bob(0x52);
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) {
        Replica& author = rng() % 3 ? ann : bob;
        author.doc.transact([&] {
            author.doc.list("events").push(QJsonObject{{"k", "note"}, {"text", QString(int(rng() % 300), 'x')}});
            author.doc.map(i % 2 ? "boards" : "players").set(QString("key%1").arg(rng() % 50), QString(int(rng() % 200), 'y'));
        });
        Replica& other = &author == &ann ? bob : ann;
        if (rng() % 4)
            other.deliver(author.sent.back());
    }
    ann.doc.map("boards").clear();
    ann.doc.map("boards").set("after", 1);

    const qsizetype bound = 2000;
    for (const Replica* from : {&ann, &bob}) {
        const QByteArray whole = from->doc.encodeState();
        const std::vector<QByteArray> parts = from->doc.encodeStateParts(bound);
        ASSERT_GT(parts.size(), 20u);
        for (const QByteArray& p : parts)
            EXPECT_LE(p.size(), bound);
        EXPECT_LT(totalSize(parts), whole.size() * 2);
        for (int order = 0; order < 3; ++order) {
            std::vector<QByteArray> shuffled = parts;
            if (order == 1)
                std::reverse(shuffled.begin(), shuffled.end());
            if (order == 2) {
                shuffled.insert(shuffled.end(), parts.begin(), parts.begin() + 5);
                std::shuffle(shuffled.begin(), shuffled.end(), rng);
            }
            Document rebuilt(0x99);
            for (const QByteArray& p : shuffled)
                ASSERT_TRUE(rebuilt.apply(p, "remote").ok());
            EXPECT_EQ(rebuilt.encodeState(), whole) << "order " << order;
        }
        EXPECT_EQ(from->doc.encodeStateParts(whole.size() + 64), std::vector<QByteArray>{whole})
            << "a state that fits goes whole, as encodeState() makes it";
    }

    // Diffs split the same way and make the replicas equal. Updates skipped above left writes of
    // one replica behind newer ones, so a second exchange may be needed for those.
    const std::vector<QByteArray> first = ann.doc.encodeDiff(bob.doc.stateVector(), bound);
    ASSERT_GT(first.size(), 1u);
    for (int round = 0; round < 2; ++round) {
        const std::vector<QByteArray> toBob = ann.doc.encodeDiff(bob.doc.stateVector(), bound);
        const std::vector<QByteArray> toAnn = bob.doc.encodeDiff(ann.doc.stateVector(), bound);
        for (const std::vector<QByteArray>* parts : {&toBob, &toAnn})
            for (const QByteArray& p : *parts)
                EXPECT_LE(p.size(), bound);
        for (auto it = toBob.rbegin(); it != toBob.rend(); ++it)
            bob.deliver(*it);
        for (const QByteArray& p : toAnn)
            ann.deliver(p);
    }
    EXPECT_EQ(ann.doc.encodeState(), bob.doc.encodeState());
    EXPECT_TRUE(ann.doc.encodeDiff(bob.doc.stateVector(), bound).empty());
}
