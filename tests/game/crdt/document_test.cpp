// The document's promises one at a time: transactions, ordering of concurrent appends, map
// writes, held-back items, repeats, the size of the state, update events and destruction.
#include "game/crdt/document.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace hl::game::crdt;

namespace {

// A document that records its update events.
struct Replica {
    explicit Replica(quint32 client) : doc(client)
    {
        off = doc.updated.on([this](const UpdateEvent& event) {
            ++events;
            origins.append(event.origin());
            if (event.isLocal())
                sent.push_back(event.update());
            changedFrom = event.listChangedFrom(doc.list("events"));
        });
    }
    ~Replica() { off(); }

    List& events_() { return doc.list("events"); }
    void deliver(const QByteArray& update) { ASSERT_TRUE(doc.apply(update, "remote").ok()); }
    void deliverAllFrom(const Replica& other)
    {
        for (const QByteArray& update : other.sent)
            deliver(update);
    }

    Document doc;
    std::vector<QByteArray> sent;
    int events = 0;
    QStringList origins;
    qsizetype changedFrom = -1;
    hl::Unsubscribe off;
};

QJsonArray values(const Document& doc)
{
    return const_cast<Document&>(doc).list("events").toJson();
}

} // namespace

TEST(Document, TransactionGroupsChangesIntoOneUpdate)
{
    Replica a(1);
    Replica b(2);
    a.doc.transact([&] {
        a.events_().push("one");
        a.events_().push("two");
        a.doc.map("players").set("p1", QJsonObject{{"name", "Ann"}});
        // Reads inside the transaction already see its writes.
        EXPECT_EQ(a.events_().size(), 2);
    });
    ASSERT_EQ(a.sent.size(), 1u);
    EXPECT_EQ(a.origins, QStringList{QString()});
    b.deliver(a.sent[0]);
    EXPECT_EQ(b.events, 1);
    EXPECT_EQ(b.origins, QStringList{"remote"});
    EXPECT_EQ(values(b.doc), (QJsonArray{"one", "two"}));
    EXPECT_EQ(b.doc.map("players").get("p1"), QJsonValue(QJsonObject{{"name", "Ann"}}));
    EXPECT_EQ(b.doc.encodeState(), a.doc.encodeState());
    // A transaction that changes nothing sends nothing.
    a.doc.transact([&] { a.doc.map("players").remove("nobody"); });
    a.doc.map("empty").clear();
    EXPECT_EQ(a.sent.size(), 1u);
}

TEST(Document, ConcurrentAppendsLandInOneOrderEverywhere)
{
    // Two replicas append after the same item without seeing each other: the lower replica id
    // goes first, and an item's own later appends stay with it.
    struct Case {
        quint32 a;
        quint32 b;
        QJsonArray expected;
    };
    const std::vector<Case> cases = {
        {3, 1, {"base", "b1", "a1", "a2"}},
        {3, 5, {"base", "a1", "a2", "b1"}},
        {0xffffffff, 0, {"base", "b1", "a1", "a2"}},
    };
    for (const Case& c : cases) {
        for (bool aFirst : {true, false}) {
            Replica a(c.a);
            Replica b(c.b);
            a.events_().push("base");
            b.deliverAllFrom(a);
            a.events_().push("a1");
            a.events_().push("a2");
            b.events_().push("b1");
            std::vector<QByteArray> fromA(a.sent.begin() + 1, a.sent.end());
            if (aFirst) {
                for (const QByteArray& u : fromA)
                    b.deliver(u);
                a.deliver(b.sent[0]);
            } else {
                a.deliver(b.sent[0]);
                for (const QByteArray& u : fromA)
                    b.deliver(u);
            }
            EXPECT_EQ(values(a.doc), c.expected) << c.a << " vs " << c.b;
            EXPECT_EQ(values(b.doc), c.expected) << c.a << " vs " << c.b;
            EXPECT_EQ(a.doc.encodeState(), b.doc.encodeState());
        }
    }
}

TEST(Document, AppendsAfterAMergeFollowEverythingSeen)
{
    Replica a(9);
    Replica b(4);
    a.events_().push("a1");
    b.events_().push("b1");
    a.deliverAllFrom(b);
    b.deliverAllFrom(a);
    ASSERT_EQ(values(a.doc), (QJsonArray{"b1", "a1"}));
    // a appends after "a1", its last item; b appends after the same, concurrently.
    a.events_().push("a2");
    b.events_().push("b2");
    a.deliver(b.sent.back());
    b.deliver(a.sent.back());
    EXPECT_EQ(values(a.doc), (QJsonArray{"b1", "a1", "b2", "a2"}));
    EXPECT_EQ(a.doc.encodeState(), b.doc.encodeState());
}

TEST(Document, ConcurrentWritesToOneKeyEndWithOneWrittenValue)
{
    Replica a(1);
    Replica b(2);
    a.doc.map("players").set("p", QJsonObject{{"name", "from a"}});
    b.doc.map("players").set("p", QJsonObject{{"name", "from b"}});
    a.deliverAllFrom(b);
    b.deliverAllFrom(a);
    const auto value = a.doc.map("players").get("p");
    EXPECT_EQ(value, b.doc.map("players").get("p"));
    // Equal Lamport times: the higher replica id wins.
    EXPECT_EQ(value, QJsonValue(QJsonObject{{"name", "from b"}}));
    EXPECT_EQ(a.doc.encodeState(), b.doc.encodeState());

    // A write made after seeing another wins over it, whatever the ids.
    a.doc.map("players").set("p", QJsonObject{{"name", "a again"}});
    b.deliver(a.sent.back());
    EXPECT_EQ(b.doc.map("players").get("p"), QJsonValue(QJsonObject{{"name", "a again"}}));
}

TEST(Document, DeletesAndClearsFollowTheSameOrder)
{
    Replica a(1);
    Replica b(2);
    a.doc.map("m").set("x", 1);
    a.doc.map("m").set("y", 2);
    b.deliverAllFrom(a);
    // b deletes x; a, not having seen it, writes x again at the same time: b's id wins the tie.
    b.doc.map("m").remove("x");
    a.doc.map("m").set("x", 3);
    a.deliver(b.sent.back());
    b.deliver(a.sent.back());
    EXPECT_FALSE(a.doc.map("m").contains("x"));
    EXPECT_FALSE(b.doc.map("m").contains("x"));

    // A clear voids every write stamped below it, seen or not; a concurrent write stamped above
    // it survives.
    a.doc.map("m").set("q", 6);     // lamport 4 at a
    b.doc.map("m").set("z", 7);     // lamport 4 at b
    a.doc.map("m").clear();         // lamport 5 at a
    a.doc.map("m").set("w", 8);     // lamport 6 at a
    b.doc.map("m").set("v", 9);     // lamport 5 at b, above a's clear by replica id
    b.deliverAllFrom(a);
    a.deliverAllFrom(b);
    for (Replica* r : {&a, &b}) {
        EXPECT_EQ(r->doc.map("m").keys(), (QStringList{"v", "w"}));
        EXPECT_EQ(r->doc.map("m").size(), 2);
    }
    EXPECT_EQ(a.doc.encodeState(), b.doc.encodeState());
}

TEST(Document, ItemsWaitForTheirPredecessors)
{
    Replica a(1);
    Replica b(2);
    for (const char* v : {"1", "2", "3"})
        a.events_().push(v);
    b.deliver(a.sent[2]);
    b.deliver(a.sent[1]);
    EXPECT_EQ(b.events_().size(), 0);
    EXPECT_EQ(b.doc.pendingCount(), 2);
    // Held items travel in the whole state, so a third replica can be completed by anyone.
    Replica c(3);
    c.deliver(b.doc.encodeState());
    EXPECT_EQ(c.doc.pendingCount(), 2);

    b.deliver(a.sent[0]);
    EXPECT_EQ(values(b.doc), (QJsonArray{"1", "2", "3"}));
    EXPECT_EQ(b.doc.pendingCount(), 0);
    EXPECT_EQ(b.changedFrom, 0);
    c.deliver(a.sent[0]);
    EXPECT_EQ(values(c.doc), (QJsonArray{"1", "2", "3"}));
    EXPECT_EQ(c.doc.encodeState(), a.doc.encodeState());
}

TEST(Document, ItemsWaitForAnOriginOfAnotherReplica)
{
    Replica a(1);
    Replica b(2);
    Replica c(3);
    a.events_().push("a");
    b.deliverAllFrom(a);
    b.events_().push("b");
    c.deliver(b.sent[0]); // its origin, a's item, is still missing
    EXPECT_EQ(c.events_().size(), 0);
    c.deliver(a.sent[0]);
    EXPECT_EQ(values(c.doc), (QJsonArray{"a", "b"}));
    EXPECT_EQ(c.doc.encodeState(), b.doc.encodeState());
}

TEST(Document, RepeatedUpdatesChangeNothing)
{
    Replica a(1);
    Replica b(2);
    a.events_().push("x");
    a.doc.map("m").set("k", 1);
    a.doc.map("m").remove("k");
    const QByteArray state = a.doc.encodeState();
    for (int i = 0; i < 3; ++i) {
        b.deliverAllFrom(a);
        b.deliver(state);
    }
    EXPECT_EQ(b.events, 3) << "only the first delivery of each update changes the document";
    EXPECT_EQ(b.doc.encodeState(), state);
    a.deliver(state);
    EXPECT_EQ(a.doc.encodeState(), state);
}

TEST(Document, OverwrittenValuesDoNotGrowTheState)
{
    const QJsonObject board{{"cards", QJsonArray{QJsonObject{{"name", "Forest"}, {"tapped", false}}}},
                            {"at", 1700000000000.0}};
    Replica once(1);
    once.doc.map("boards").set("me", board);
    Replica often(1);
    for (int i = 0; i < 1000; ++i)
        often.doc.map("boards").set("me", board);
    // Only the Lamport time of the one kept write differs: 1 against 1000.
    EXPECT_LE(often.doc.encodeState().size(), once.doc.encodeState().size() + 1);

    // Deletions are kept only until a clear makes them redundant.
    Replica counters(1);
    for (int i = 0; i < 100; ++i)
        counters.doc.map("cardCounters").set(QString("counter%1").arg(i), QJsonObject{{"value", i}});
    for (int i = 0; i < 99; ++i)
        counters.doc.map("cardCounters").remove(QString("counter%1").arg(i));
    const qsizetype withDeletions = counters.doc.encodeState().size();
    counters.doc.map("cardCounters").clear();
    EXPECT_LT(counters.doc.encodeState().size(), 40);
    EXPECT_GT(withDeletions, 99 * 10);
    Replica other(2);
    other.deliverAllFrom(counters);
    EXPECT_EQ(other.doc.encodeState(), counters.doc.encodeState());
}

TEST(Document, UpdateEventsTellWhereTheListChanged)
{
    Replica a(5);
    Replica b(1);
    a.events_().push("a1");
    a.events_().push("a2");
    EXPECT_EQ(a.changedFrom, 1);
    b.events_().push("b1");
    a.deliver(b.sent[0]); // lower id: lands first
    EXPECT_EQ(a.changedFrom, 0);
    a.doc.map("m").set("k", 1);
    EXPECT_EQ(a.changedFrom, -1);
}

TEST(Document, HandlersMayWriteAndUnsubscribe)
{
    Document doc(1);
    int calls = 0;
    hl::Unsubscribe second;
    const auto first = doc.updated.on([&](const UpdateEvent& event) {
        ++calls;
        if (event.isLocal() && doc.list("events").size() == 1)
            doc.list("events").push("echo"); // a new transaction of its own
        second();
    });
    int secondCalls = 0;
    second = doc.updated.on([&](const UpdateEvent&) { ++secondCalls; });
    doc.list("events").push("first");
    EXPECT_EQ(doc.list("events").size(), 2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(secondCalls, 0) << "removed by the first handler before its turn";
    first();
    doc.list("events").push("third");
    EXPECT_EQ(calls, 2);
}

TEST(Document, DestroyEndsEverything)
{
    Replica a(1);
    a.events_().push("x");
    List& list = a.events_();
    Map& map = a.doc.map("m");
    map.set("k", 1);
    const QByteArray state = a.doc.encodeState();
    a.doc.destroy();
    EXPECT_TRUE(a.doc.isDestroyed());
    EXPECT_EQ(list.size(), 0);
    EXPECT_FALSE(map.contains("k"));
    list.push("after");
    map.set("k", 2);
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(a.doc.apply(state, "remote").error, UpdateError::Destroyed);
    EXPECT_EQ(a.events, 2) << "no handler runs after destroy";
}

TEST(Document, AReplicaThatMeetsItsOwnIdMovesToANewOne)
{
    Replica a(42);
    Replica b(42);
    a.events_().push("a");
    b.deliverAllFrom(a);
    EXPECT_NE(b.doc.clientId(), 42u);
    b.events_().push("b");
    a.deliverAllFrom(b);
    EXPECT_EQ(values(a.doc), (QJsonArray{"a", "b"}));
    EXPECT_EQ(a.doc.encodeState(), b.doc.encodeState());
}

TEST(Document, ValuesComeBackAsWritten)
{
    Replica a(1);
    Replica b(2);
    const QJsonObject event{{"k", "seats"}, {"order", QJsonArray{"p1", "p2"}}, {"set", true},
                            {"t", 1700000000123.0}, {"id", "abcdefghijklmnop"}, {"ratio", 0.125}};
    a.events_().push(event);
    a.doc.map("virtualCards").set("v1", QJsonObject{{"x", 0.5}, {"img", QJsonValue::Null}});
    b.deliverAllFrom(a);
    EXPECT_EQ(b.events_().at(0), QJsonValue(event));
    EXPECT_EQ(b.doc.map("virtualCards").toJson(),
              (QJsonObject{{"v1", QJsonObject{{"x", 0.5}, {"img", QJsonValue::Null}}}}));
}
