// Seeded random networks of replicas: random writes, delivery in random order with repeats and
// losses, repaired by whole-state exchange or by state vectors and diffs. Every replica must end
// with the same list order, the same map values and byte-identical state, and so must a replica
// rebuilt from every update.
#include "game/crdt/document.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

using namespace hl::game::crdt;

namespace {

const QStringList kMaps{"players", "cardCounters", "boards"};

class Network {
public:
    // How replicas repair losses: whole states both ways, or each asking the other for what it
    // lacks with its state vector (answered in parts of at most kPartBound bytes).
    enum class Repair { WholeStates, Diffs };
    static constexpr qsizetype kPartBound = 600;

    Network(int replicas, std::uint32_t seed, Repair repair = Repair::WholeStates) : m_rng(seed), m_repair(repair)
    {
        for (int i = 0; i < replicas; ++i) {
            // Random ids, with a few small ones so that ties in Lamport time matter.
            const quint32 id = i < 2 ? quint32(i) : quint32(m_rng());
            auto node = std::make_unique<Node>(id);
            Node* self = node.get();
            node->off = node->doc.updated.on([this, self](const UpdateEvent& event) {
                if (!event.isLocal())
                    return;
                m_all.push_back(event.update());
                for (auto& other : m_nodes)
                    if (other.get() != self)
                        other->inbox.push_back(event.update());
            });
            m_nodes.push_back(std::move(node));
        }
    }

    void run(int steps)
    {
        for (int step = 0; step < steps; ++step) {
            const int action = int(m_rng() % 100);
            if (action < 45)
                write(pick());
            else if (action < 90)
                deliverOne(pick());
            else if (action < 97)
                exchange(pick(), pick());
            else
                dropInbox(pick());
        }
    }

    // Delivers what is still queued, then repairs losses with a round of whole states.
    void settle()
    {
        for (auto& node : m_nodes)
            while (!node->inbox.empty())
                deliverOne(*node);
        std::vector<QByteArray> states;
        for (auto& node : m_nodes)
            states.push_back(node->doc.encodeState());
        for (auto& node : m_nodes)
            for (const QByteArray& state : states)
                ASSERT_TRUE(node->doc.apply(state, "remote").ok());
    }

    // Every replica pulls from every other what it lacks, in rounds until the vectors agree;
    // nothing is delivered from the inboxes first, so the diffs alone must repair every loss.
    // Afterwards every diff is empty. Returns the rounds it took.
    int settleByDiffs()
    {
        for (auto& node : m_nodes)
            node->inbox.clear();
        int rounds = 0;
        while (!agree() && rounds < 10) {
            ++rounds;
            for (auto& to : m_nodes)
                for (auto& from : m_nodes)
                    if (to != from)
                        pull(*to, *from);
        }
        for (auto& a : m_nodes) {
            for (auto& b : m_nodes) {
                EXPECT_EQ(a->doc.stateVector(), b->doc.stateVector());
                EXPECT_TRUE(a->doc.encodeDiff(b->doc.stateVector()).empty());
            }
        }
        return rounds;
    }

    [[nodiscard]] bool agree() const
    {
        for (const auto& node : m_nodes)
            if (node->doc.stateVector() != m_nodes.front()->doc.stateVector())
                return false;
        return true;
    }

    void expectConverged(std::uint32_t seed)
    {
        const Document& first = m_nodes.front()->doc;
        const QByteArray state = first.encodeState();
        for (auto& node : m_nodes) {
            Document& doc = node->doc;
            EXPECT_EQ(doc.pendingCount(), 0) << "seed " << seed;
            EXPECT_EQ(doc.list("events").toJson(), m_nodes.front()->doc.list("events").toJson()) << "seed " << seed;
            EXPECT_EQ(ids(doc), ids(m_nodes.front()->doc)) << "seed " << seed;
            for (const QString& name : kMaps)
                EXPECT_EQ(doc.map(name).toJson(), m_nodes.front()->doc.map(name).toJson()) << "seed " << seed;
            EXPECT_EQ(doc.encodeState(), state) << "seed " << seed;
        }
        // Every update ever sent, shuffled and repeated, rebuilds the same document.
        std::vector<QByteArray> updates = m_all;
        updates.insert(updates.end(), m_all.begin(), m_all.begin() + std::ptrdiff_t(m_all.size() / 3));
        std::shuffle(updates.begin(), updates.end(), m_rng);
        Document rebuilt(0x7fffffff);
        for (const QByteArray& update : updates)
            ASSERT_TRUE(rebuilt.apply(update, "remote").ok());
        EXPECT_EQ(rebuilt.encodeState(), state) << "seed " << seed;
        // And the whole state alone rebuilds it too.
        Document fromState(0x7ffffffe);
        ASSERT_TRUE(fromState.apply(state, "remote").ok());
        EXPECT_EQ(fromState.encodeState(), state) << "seed " << seed;
    }

    [[nodiscard]] qsizetype listSize() { return m_nodes.front()->doc.list("events").size(); }
    [[nodiscard]] qsizetype mostHeld() const { return m_held; }

private:
    struct Node {
        explicit Node(quint32 id) : doc(id) { }
        ~Node() { off(); }
        Document doc;
        std::vector<QByteArray> inbox;
        hl::Unsubscribe off;
    };

    static std::vector<ItemId> ids(Document& doc)
    {
        std::vector<ItemId> out;
        List& list = doc.list("events");
        for (qsizetype i = 0; i < list.size(); ++i)
            out.push_back(list.idAt(i));
        return out;
    }

    Node& pick() { return *m_nodes[m_rng() % m_nodes.size()]; }

    QJsonValue randomValue()
    {
        switch (m_rng() % 5) {
        case 0: return int(m_rng() % 200) - 100;
        case 1: return QString("v%1").arg(m_rng() % 1000);
        case 2: return QJsonObject{{"k", "life"}, {"d", int(m_rng() % 11) - 5}, {"t", 1.7e12 + m_rng() % 100000}};
        case 3: return QJsonArray{bool(m_rng() % 2), QJsonValue::Null, 0.5 * (m_rng() % 9)};
        default: return QJsonObject{{"name", QString("n%1").arg(m_rng() % 7)}, {"x", (m_rng() % 100) / 100.0}};
        }
    }

    void writeOne(Document& doc)
    {
        const int kind = int(m_rng() % 10);
        Map& map = doc.map(kMaps[int(m_rng() % kMaps.size())]);
        const QString key = QString("key%1").arg(m_rng() % 6);
        if (kind < 5)
            doc.list("events").push(randomValue());
        else if (kind < 8)
            map.set(key, randomValue());
        else if (kind < 9 || m_rng() % 4)
            map.remove(key);
        else
            map.clear();
    }

    void write(Node& node)
    {
        const int count = 1 + int(m_rng() % 3);
        node.doc.transact([&] {
            for (int i = 0; i < count; ++i)
                writeOne(node.doc);
        });
    }

    void deliverOne(Node& node)
    {
        if (node.inbox.empty())
            return;
        const size_t index = m_rng() % node.inbox.size();
        const QByteArray update = node.inbox[index];
        // Sometimes the message stays queued and arrives again later.
        if (m_rng() % 5 != 0)
            node.inbox.erase(node.inbox.begin() + std::ptrdiff_t(index));
        ASSERT_TRUE(node.doc.apply(update, "remote").ok());
        m_held = std::max(m_held, node.doc.pendingCount());
    }

    // `to` tells `from` its state vector and applies the answer, parts in random order.
    void pull(Node& to, Node& from)
    {
        std::vector<QByteArray> parts = from.doc.encodeDiff(to.doc.stateVector(), kPartBound);
        std::shuffle(parts.begin(), parts.end(), m_rng);
        for (const QByteArray& part : parts) {
            ASSERT_LE(part.size(), kPartBound);
            ASSERT_TRUE(to.doc.apply(part, "remote").ok());
        }
        m_held = std::max(m_held, to.doc.pendingCount());
    }

    // A channel opening: both ends send their whole state, or both ask for what they lack.
    void exchange(Node& a, Node& b)
    {
        if (&a == &b)
            return;
        if (m_repair == Repair::Diffs) {
            pull(a, b);
            pull(b, a);
            return;
        }
        const QByteArray fromA = a.doc.encodeState();
        const QByteArray fromB = b.doc.encodeState();
        ASSERT_TRUE(b.doc.apply(fromA, "remote").ok());
        ASSERT_TRUE(a.doc.apply(fromB, "remote").ok());
    }

    // A connection lost with messages in flight.
    void dropInbox(Node& node)
    {
        const size_t keep = node.inbox.empty() ? 0 : m_rng() % node.inbox.size();
        node.inbox.resize(keep);
    }

    std::mt19937 m_rng;
    Repair m_repair;
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::vector<QByteArray> m_all;
    qsizetype m_held = 0;
};

} // namespace

TEST(Convergence, RandomNetworksConvergeToIdenticalStates)
{
    qsizetype items = 0;
    qsizetype held = 0;
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        Network network(2 + int(seed % 4), seed);
        network.run(300);
        network.settle();
        network.expectConverged(seed);
        items += network.listSize();
        held = std::max(held, network.mostHeld());
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(items, 150 * 30) << "the runs must actually write";
    EXPECT_GT(held, 3) << "the runs must hold items back for missing predecessors";
}

TEST(Convergence, StateVectorsAndDiffsAloneRepairRandomNetworks)
{
    qsizetype held = 0;
    std::map<int, int> runsByRounds;
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        Network network(2 + int(seed % 4), seed, Network::Repair::Diffs);
        network.run(300);
        const int rounds = network.settleByDiffs();
        ++runsByRounds[rounds];
        // One round brings everything a replica's peers hold; a second one at most mends map
        // writes that overtook others on the way, which delivery here allows.
        EXPECT_LE(rounds, 2) << "seed " << seed;
        network.expectConverged(seed);
        held = std::max(held, network.mostHeld());
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(held, 3) << "the runs must hold items back for missing predecessors";
    for (const auto& [rounds, runs] : runsByRounds)
        std::printf("settled in %d round(s): %d runs\n", rounds, runs);
}
