// GameDocument over an in-memory table: registration, catching up, the operations and their
// limits, private cards, removal, and convergence of several documents under reordering, loss
// and reconnection.
#include "game/gamedocument.h"

#include "core/clock.h"
#include "core/json.h"
#include "inmemorymesh.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>

using namespace hl::game;
using hl::game::test::InMemoryMesh;
using hl::game::test::MeshHub;

namespace {

// Milliseconds. A fixed start lets the tests compare stamps such as joinedAt exactly.
constexpr qint64 kStart = 1'700'000'000'000;

// One game table in a single process. The hub holds messages until a test delivers them, and the
// clock is advanced by hand, so each test decides what arrives, in which order and when timers
// fire.
class Table {
public:
    GameDocument& add(const QString& id, const QString& name = {})
    {
        // The old document under this id goes before the hub is asked for a mesh again, so a
        // rejoining player never has two live documents.
        docs.erase(id);
        InMemoryMesh& mesh = hub.add(id);
        auto doc = std::make_unique<GameDocument>(mesh, id, name.isEmpty() ? "name of " + id : name, clock);
        // Taken before the move below. Moving the unique_ptr leaves the document where it is, so
        // the reference stays valid until the same id is added again.
        GameDocument& ref = *doc;
        docs[id] = std::move(doc);
        return ref;
    }
    // Players join one after another and everything is delivered in between.
    void seat(const QStringList& ids)
    {
        // The clock stands still here, so a newcomer registers through the state delivered to it,
        // not through the registration delay. The first one is alone and registers on joining.
        for (const QString& id : ids) {
            add(id);
            hub.join(id);
            hub.openAll();
            hub.deliverAll();
        }
    }
    // at() throws for an id that was never added, where the map's own operator[] would insert a
    // null pointer.
    GameDocument& operator[](const QString& id) { return *docs.at(id); }
    InMemoryMesh& mesh(const QString& id) { return hub.mesh(id); }

    // The order of these members matters. They are destroyed in reverse, so the documents go
    // before the hub and the clock they were built on.
    hl::ManualClock clock{kStart};
    MeshHub hub;
    std::map<QString, std::unique_ptr<GameDocument>> docs;
};

// Reads the shared list itself, not the folded snapshot, so retracted events and those of earlier
// games are included.
QJsonArray events(const GameDocument& doc)
{
    const auto* list = doc.document().findList("events");
    return list ? list->toJson() : QJsonArray();
}

QJsonObject lastEvent(const GameDocument& doc)
{
    const QJsonArray all = events(doc);
    return all.isEmpty() ? QJsonObject() : all.last().toObject();
}

// A missing map or key gives an empty object, which is how the tests recognise a deleted record.
QJsonObject record(const GameDocument& doc, const QString& map, const QString& key)
{
    const auto* m = doc.document().findMap(map);
    return m ? m->get(key).value_or(QJsonValue()).toObject() : QJsonObject();
}

// A sent entry with an empty recipient went to everyone; one meant for a single peer carries that
// peer's id. One transaction should add one broadcast.
int broadcasts(InMemoryMesh& mesh)
{
    return int(std::count_if(mesh.sent.begin(), mesh.sent.end(), [](const auto& s) { return s.first.isEmpty(); }));
}

// The wire form is one type byte followed directly by the JSON text.
QByteArray privateMessage(const QByteArray& json)
{
    return QByteArray(1, GameDocument::kPrivateCardMessage) + json;
}

} // namespace

TEST(GameDocument, AloneRegistersAtOnce)
{
    Table table;
    GameDocument& doc = table.add("p1", "Ann");
    EXPECT_FALSE(doc.isRegistered());
    table.hub.join("p1");
    EXPECT_TRUE(doc.isRegistered());
    // Compares the whole record, so an extra or missing field fails as well.
    EXPECT_EQ(record(doc, "players", "p1"),
              (QJsonObject{{"name", "Ann"}, {"joinedAt", double(kStart)}, {"commanders", QJsonArray()}}));
    ASSERT_EQ(doc.getSnapshot()->players.size(), 1);
    EXPECT_EQ(doc.getSnapshot()->players[0].name, "Ann");
    EXPECT_EQ(table.clock.pendingTimers(), 0);
}

TEST(GameDocument, AmongPeersRegistersOnTheFirstUpdateOrAfterTheDelay)
{
    Table table;
    table.seat({"p1"});
    GameDocument& late = table.add("p2");
    table.hub.join("p2");
    EXPECT_FALSE(late.isRegistered());
    // Still inside the delay, so the registration further down can only come from the delivered
    // state.
    table.clock.advance(4999);
    EXPECT_FALSE(late.isRegistered());
    table.hub.open("p1", "p2"); // both ends send their whole state
    ASSERT_TRUE(table.hub.deliverNext()); // p1's state reaches p2
    EXPECT_TRUE(late.isRegistered());
    // Registering through an update also cancels the delay timer; left running, it would fire
    // later for a player who already has a record.
    EXPECT_EQ(table.clock.pendingTimers(), 0);

    GameDocument& lonely = table.add("p3");
    table.hub.join("p3");
    // p3 has no open channel, so only the timer can register it: not one millisecond early, but
    // exactly when the delay is reached.
    table.clock.advance(GameDocument::kRegistrationDelayMs - 1);
    EXPECT_FALSE(lonely.isRegistered());
    table.clock.advance(1);
    EXPECT_TRUE(lonely.isRegistered());
    // A later "joined" (signaling came back) changes nothing.
    const QByteArray state = lonely.document().encodeState();
    // Equal bytes show that a repeated join writes nothing, not even the same values again.
    table.hub.join("p3");
    EXPECT_EQ(lonely.document().encodeState(), state);
}

TEST(GameDocument, ChannelOpeningSendsTheWholeState)
{
    Table table;
    table.seat({"p1"});
    table["p1"].roll(6);
    table.add("p2");
    // Drops what seating and the roll have sent, so the single entry left afterwards comes from
    // the channel opening.
    table.mesh("p1").sent.clear();
    table.hub.open("p1", "p2");
    ASSERT_EQ(table.mesh("p1").sent.size(), 1u);
    EXPECT_EQ(table.mesh("p1").sent[0].first, "p2");
    // The message is the update type byte plus the full encoded state, addressed to the new peer
    // and not broadcast.
    EXPECT_EQ(table.mesh("p1").sent[0].second,
              QByteArray(1, GameDocument::kUpdateMessage) + table["p1"].document().encodeState());
}

TEST(GameDocument, ARejoiningPlayerKeepsJoinedAtSeatAndCommanders)
{
    Table table;
    table.seat({"p1", "p2", "p3"});
    table["p2"].setCommanders({"Atraxa", "Thrasios"});
    table.hub.deliverAll();
    const QJsonObject before = record(table["p1"], "players", "p2");

    // p2 leaves; the others keep its record. It comes back later under the same peer id.
    table["p2"].dispose();
    table.hub.close("p1", "p2");
    table.hub.close("p2", "p3");
    // With a minute gone by, a freshly written joinedAt would differ from the kept one, so the
    // comparison below can tell them apart.
    table.clock.advance(60'000);
    GameDocument& back = table.add("p2", "Bob again");
    // The new document starts without a record. The state arriving over the reopened channels
    // brings the old one, and registration then changes only the name in it.
    table.hub.join("p2");
    table.hub.openAll();
    table.hub.deliverAll();
    EXPECT_TRUE(back.isRegistered());
    const QJsonObject after = record(table["p1"], "players", "p2");
    EXPECT_EQ(after.value("joinedAt"), before.value("joinedAt"));
    EXPECT_EQ(after.value("commanders"), (QJsonArray{"Atraxa", "Thrasios"}));
    EXPECT_EQ(after.value("name"), "Bob again");
    for (const QString& id : QStringList{"p1", "p2", "p3"}) {
        const auto snapshot = table[id].getSnapshot();
        ASSERT_EQ(snapshot->players.size(), 3) << id.toStdString();
        // p2 is back in the middle seat, not at the end as a newcomer would be.
        EXPECT_EQ(snapshot->players[1].id, "p2");
        EXPECT_EQ(snapshot->players[1].commanders, (QStringList{"Atraxa", "Thrasios"}));
    }
}

TEST(GameDocument, SetCommandersKeepsTwoAndWaitsForTheRecord)
{
    Table table;
    GameDocument& doc = table.add("p1");
    // Before registration there is no record to hold commanders, so the call writes nothing and
    // does not create a partial record.
    doc.setCommanders({"A"});
    EXPECT_EQ(doc.document().findMap("players")->size(), 0);
    table.hub.join("p1");
    // Anything after the second name is dropped.
    doc.setCommanders({"A", "B", "C"});
    EXPECT_EQ(record(doc, "players", "p1").value("commanders"), (QJsonArray{"A", "B"}));
}

TEST(GameDocument, DeletingAMergedLineIsOneTransaction)
{
    Table table;
    table.seat({"p1", "p2"});
    GameDocument& p1 = table["p1"];
    // Three changes of -1, one second apart and for the same player, fold into one log line with
    // three ids and a total of -3.
    for (int i = 0; i < 3; ++i) {
        p1.push({{"k", "life"}, {"p", "p2"}, {"d", -1}});
        table.clock.advance(1000);
    }
    table.hub.deliverAll();
    const LogEntry line = p1.getSnapshot()->log.last();
    ASSERT_EQ(line.ids().size(), 3);
    EXPECT_EQ(line.total, -3.0);

    int p2Changes = 0;
    const auto off = table["p2"].subscribe([&] { ++p2Changes; });
    const int sentBefore = broadcasts(table.mesh("p1"));
    // Retracting the line appends one retract event per id, yet all three leave in a single
    // broadcast. The peer therefore changes once, from 37 straight to 40, and never shows a partly
    // retracted line.
    p1.retract(line.ids());
    EXPECT_EQ(broadcasts(table.mesh("p1")), sentBefore + 1);
    table.hub.deliverAll();
    EXPECT_EQ(p2Changes, 1) << "the peer folds once";
    EXPECT_EQ(table["p2"].getSnapshot()->seated(u"p2")->life, 40);
    const QJsonArray all = events(table["p2"]);
    // Counts back from the end of the list, where the three newest events must all be retracts
    // that are switched on.
    for (int i = 1; i <= 3; ++i) {
        const QJsonObject r = all[all.size() - i].toObject();
        EXPECT_EQ(r.value("k"), "retract");
        EXPECT_EQ(r.value("on"), true);
    }

    // Retracting with false appends three more events that bring the changes back: 40 - 3 = 37.
    // The earlier events stay in the list.
    p1.retract(line.ids(), false);
    EXPECT_EQ(broadcasts(table.mesh("p1")), sentBefore + 2);
    table.hub.deliverAll();
    EXPECT_EQ(table["p2"].getSnapshot()->seated(u"p2")->life, 37);
    EXPECT_EQ(lastEvent(table["p2"]).value("on"), false);
    off();
}

TEST(GameDocument, NewGameClearsTheMapsAndKeepsPlayersAndHistory)
{
    Table table;
    table.seat({"p1", "p2"});
    GameDocument& p1 = table["p1"];
    p1.addCardCounter("p1", 0.2, 0.3);
    p1.addVirtualCard("p2", {{"name", "Sol Ring"}, {"scryfall", "s1"}, {"img", "u"}}, {{"x", 0.5}, {"y", 0.5}, {"w", 0.1}});
    table["p2"].setBoard(QJsonObject{{"cards", QJsonArray()}, {"at", 1}});
    table["p2"].push({{"k", "life"}, {"p", "p2"}, {"d", -5}});
    table.hub.deliverAll();
    // Taken after delivery, so both documents hold the same number of events when the new game
    // starts.
    const qsizetype history = events(p1).size();

    const int sentBefore = broadcasts(table.mesh("p1"));
    p1.newGame(30);
    // Emptying the three maps and appending the event form one transaction, so a peer gets them
    // together in one message.
    EXPECT_EQ(broadcasts(table.mesh("p1")), sentBefore + 1);
    table.hub.deliverAll();
    for (const QString& id : QStringList{"p1", "p2"}) {
        const auto s = table[id].getSnapshot();
        EXPECT_TRUE(s->cardCounters.isEmpty());
        EXPECT_TRUE(s->virtualCards.isEmpty());
        EXPECT_TRUE(s->boards.isEmpty());
        EXPECT_EQ(s->startingLife, 30);
        ASSERT_EQ(s->players.size(), 2);
        for (const PlayerState& p : s->players)
            EXPECT_EQ(p.life, 30);
        // The list grows by exactly one. A new game does not delete old events; the fold starts
        // the life totals over from 30.
        EXPECT_EQ(events(table[id]).size(), history + 1);
    }
    // Without a life, the current starting life stays.
    p1.newGame();
    EXPECT_EQ(lastEvent(p1).value("life"), 30);
}

TEST(GameDocument, CoinsAndDiceFollowTheCountRules)
{
    // `dice` is the number of dice expected after the count has been limited, not the number asked
    // for.
    struct Case {
        int sides;
        double count;
        int dice; // 0: nothing is appended
    };
    // The count is cut down to a whole number from 1 to 10: 15 gives 10, 3.7 gives 3, and 0, -2
    // and NaN give 1. Two sides make a coin, which is thrown once whatever the count. A single
    // side is allowed, but zero or negative sides append nothing.
    const std::vector<Case> cases = {
        {2, 5, 1},   {6, 15, 10}, {20, 1, 1}, {6, 0, 1},
        {6, 3.7, 3}, {6, -2, 1},  {6, std::numeric_limits<double>::quiet_NaN(), 1},
        {1, 4, 4},   {0, 1, 0},   {-6, 2, 0},
    };
    Table table;
    table.seat({"p1"});
    GameDocument& doc = table["p1"];
    for (const Case& c : cases) {
        const qsizetype before = events(doc).size();
        doc.roll(c.sides, c.count);
        if (c.dice == 0) {
            EXPECT_EQ(events(doc).size(), before) << c.sides;
            continue;
        }
        const QJsonObject e = lastEvent(doc);
        EXPECT_EQ(e.value("k"), "roll");
        EXPECT_EQ(e.value("sides"), c.sides);
        const double result = e.value("result").toDouble();
        if (c.dice == 1) {
            // A single throw carries only its result. The `dice` list appears from two dice on,
            // and the result is then their sum.
            EXPECT_FALSE(e.contains("dice")) << c.sides << " x " << c.count;
            EXPECT_GE(result, 1);
            EXPECT_LE(result, c.sides);
        } else {
            const QJsonArray dice = e.value("dice").toArray();
            ASSERT_EQ(dice.size(), c.dice) << c.sides << " x " << c.count;
            double sum = 0;
            for (const QJsonValue& d : dice) {
                EXPECT_GE(d.toDouble(), 1);
                EXPECT_LE(d.toDouble(), c.sides);
                sum += d.toDouble();
            }
            EXPECT_EQ(result, sum);
        }
    }
    std::set<int> faces;
    // With fair dice, the chance that 300 throws miss some face is about 6 * (5/6)^300, or 1e-23,
    // so this check does not fail by bad luck.
    for (int i = 0; i < 300; ++i) {
        doc.roll(6);
        faces.insert(lastEvent(doc).value("result").toInt());
    }
    EXPECT_EQ(faces, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

TEST(GameDocument, VirtualCardsAreLimitedAndTapsAreLogged)
{
    Table table;
    table.seat({"p1"});
    GameDocument& doc = table["p1"];
    const QJsonObject card{{"name", "Forest"}, {"scryfall", "f1"}, {"img", QJsonValue::Null}};
    struct Placement {
        QJsonObject in;
        double x, y, w;
    };
    // Positions are held to 0..1 and the width to 0.03..0.5. In the second row x goes from -0.3 to
    // 0, y from 1.4 to 1 and w from 0.01 to 0.03. Text or a missing coordinate becomes 0.5, the
    // middle.
    const std::vector<Placement> placements = {
        {{{"x", 0.2}, {"y", 0.8}, {"w", 0.1}}, 0.2, 0.8, 0.1},
        {{{"x", -0.3}, {"y", 1.4}, {"w", 0.01}}, 0, 1, 0.03},
        {{{"x", "abc"}, {"w", 0.9}}, 0.5, 0.5, 0.5},
    };
    for (const Placement& p : placements) {
        const QString id = doc.addVirtualCard("p1", card, p.in);
        const QJsonObject r = record(doc, "virtualCards", id);
        // Besides the placement and the card's fields, the record gets its own id, the owner,
        // `tapped` false and a count of 1.
        EXPECT_EQ(r, (QJsonObject{{"id", id}, {"owner", "p1"}, {"x", p.x}, {"y", p.y}, {"w", p.w}, {"name", "Forest"},
                                  {"scryfall", "f1"}, {"img", QJsonValue::Null}, {"tapped", false}, {"count", 1}}));
        EXPECT_EQ(lastEvent(doc).value("k"), "virtual");
        EXPECT_EQ(lastEvent(doc).value("on"), true);
    }

    const QString id = doc.addVirtualCard("p1", card, {{"x", 0.5}, {"y", 0.5}, {"w", 0.2}});
    struct Patch {
        QJsonObject patch;
        const char* field;
        QJsonValue stored;
    };
    // Patches are applied one after another to the same card. The count is rounded and kept in
    // 1..99, so 2.5 gives 3, and text gives 1. Coordinates follow the placement rules, while a
    // patched w of 0.9 is stored as given.
    const std::vector<Patch> patches = {
        {{{"count", 0}}, "count", 1},          {{{"count", 150}}, "count", 99},
        {{{"count", 2.5}}, "count", 3},        {{{"count", "many"}}, "count", 1},
        {{{"x", -0.3}}, "x", 0},               {{{"x", "abc"}}, "x", 0.5},
        {{{"y", 1.7}}, "y", 1},                {{{"w", 0.9}}, "w", 0.9},
    };
    for (const Patch& p : patches) {
        doc.updateVirtualCard(id, p.patch);
        EXPECT_EQ(record(doc, "virtualCards", id).value(p.field), p.stored) << hl::jsonText(p.patch).toStdString();
    }

    // Three updates follow and one event is expected. The first really taps the card, the second
    // repeats the value while moving it, and the third names an id that does not exist.
    const qsizetype before = events(doc).size();
    doc.updateVirtualCard(id, {{"tapped", true}});
    EXPECT_EQ(lastEvent(doc).value("k"), "tap");
    EXPECT_EQ(lastEvent(doc).value("tapped"), true);
    EXPECT_EQ(lastEvent(doc).value("name"), "Forest");
    doc.updateVirtualCard(id, {{"tapped", true}, {"x", 0.1}});
    doc.updateVirtualCard("missing", {{"tapped", false}});
    EXPECT_EQ(events(doc).size(), before + 1) << "only a change of `tapped` is logged";

    doc.removeVirtualCard(id);
    EXPECT_TRUE(record(doc, "virtualCards", id).isEmpty());
    // Adding and removing a card log the same kind of event, told apart by `on`.
    EXPECT_EQ(lastEvent(doc).value("on"), false);
    const int sent = broadcasts(table.mesh("p1"));
    // The card is already gone, so a second removal must neither log nor send anything.
    doc.removeVirtualCard(id);
    EXPECT_EQ(broadcasts(table.mesh("p1")), sent);
}

TEST(GameDocument, CardCountersAreLimited)
{
    Table table;
    table.seat({"p1"});
    GameDocument& doc = table["p1"];
    const qsizetype history = events(doc).size();
    // 1.5 is held to 1, but infinity is not a usable number and becomes the middle, 0.5, instead
    // of the upper limit.
    const QString id = doc.addCardCounter("p1", 1.5, std::numeric_limits<double>::infinity());
    EXPECT_EQ(record(doc, "cardCounters", id),
              (QJsonObject{{"id", id}, {"owner", "p1"}, {"x", 1}, {"y", 0.5}, {"kind", "p1p1"}, {"value", 1}, {"label", ""}}));
    struct Step {
        double step;
        double value;
    };
    // The steps build on each other and results are rounded into 0..999. From 1, -5 gives 0; +2000
    // gives 999; -0.4 leaves 998.6, which rounds back to 999; -998.6 leaves 0.4, which rounds to
    // 0.
    for (const Step& s : std::vector<Step>{{-5, 0}, {2000, 999}, {-0.4, 999}, {-998.6, 0}}) {
        doc.adjustCardCounter(id, s.step);
        EXPECT_EQ(record(doc, "cardCounters", id).value("value"), s.value) << s.step;
    }
    doc.updateCardCounter(id, {{"value", 3.4}, {"x", -1}, {"label", "Exalted"}});
    EXPECT_EQ(record(doc, "cardCounters", id).value("value"), 3);
    EXPECT_EQ(record(doc, "cardCounters", id).value("x"), 0);
    EXPECT_EQ(record(doc, "cardCounters", id).value("label"), "Exalted");
    doc.removeCardCounter(id);
    // Adjusting a removed counter must not bring it back as a new record.
    doc.adjustCardCounter(id, 1);
    EXPECT_TRUE(record(doc, "cardCounters", id).isEmpty());
    EXPECT_EQ(events(doc).size(), history) << "counters never enter the log";
}

TEST(GameDocument, BoardsAreSetAndWithdrawnUnderTheOwnId)
{
    Table table;
    table.seat({"p1", "p2"});
    const QJsonObject board{{"cards", QJsonArray{QJsonObject{{"name", "Forest"}}}}, {"at", 5}};
    table["p2"].setBoard(board);
    table.hub.deliverAll();
    // The board is stored under the id of the document that set it; the caller passes no id.
    EXPECT_EQ(table["p1"].getSnapshot()->boards, (QJsonObject{{"p2", board}}));
    // Without a value, the entry is deleted, so the peer's map ends up empty and does not keep a
    // null under p2.
    table["p2"].setBoard(std::nullopt);
    table.hub.deliverAll();
    EXPECT_TRUE(table["p1"].getSnapshot()->boards.isEmpty());
}

TEST(GameDocument, TurnsSkipLostPlayersAndWrap)
{
    Table table;
    table.seat({"p1", "p2", "p3"});
    GameDocument& doc = table["p1"];
    // This takes p2 from 40 to 0, which counts as lost, though p2 keeps the seat.
    doc.push({{"k", "life"}, {"p", "p2"}, {"d", -40}});
    // The first pass starts the game with p1 at turn 1. After that p2 is skipped and the order
    // wraps from p3 to p1. The number goes up with every pass, not once per round.
    const std::vector<std::pair<QString, int>> expected = {{"p1", 1}, {"p3", 2}, {"p1", 3}, {"p3", 4}};
    for (const auto& [player, number] : expected) {
        doc.passTurn();
        EXPECT_EQ(lastEvent(doc).value("p"), player);
        EXPECT_EQ(lastEvent(doc).value("n"), number);
    }
    std::set<QString> firsts;
    for (int i = 0; i < 200; ++i) {
        doc.randomFirstPlayer();
        // Drawing a first player starts the count over at 1, whatever the turn number was.
        EXPECT_EQ(lastEvent(doc).value("n"), 1);
        firsts.insert(lastEvent(doc).value("p").toString());
    }
    EXPECT_EQ(firsts, (std::set<QString>{"p1", "p2", "p3"})) << "lost players can be drawn too";

    std::set<QString> orders;
    for (int i = 0; i < 200; ++i) {
        doc.randomizeSeats();
        const QJsonObject e = lastEvent(doc);
        // Only an order chosen by hand is marked with `set`, as setSeats shows below; a shuffled
        // one leaves the field out.
        EXPECT_FALSE(e.contains("set"));
        QStringList order;
        for (const QJsonValue& v : e.value("order").toArray())
            order.append(v.toString());
        // Recorded before the sort below, which destroys the drawn order to check that each player
        // appears exactly once.
        orders.insert(order.join(','));
        order.sort();
        EXPECT_EQ(order, (QStringList{"p1", "p2", "p3"}));
    }
    // Three players can sit in 3! = 6 orders, and 200 shuffles should show all of them.
    EXPECT_EQ(orders.size(), 6u);
    doc.setSeats({"p3", "p1", "p2"});
    EXPECT_EQ(lastEvent(doc).value("set"), true);
    EXPECT_EQ(doc.getSnapshot()->players[0].id, "p3");

    // Nobody left standing: no turn passes.
    for (const QString& id : QStringList{"p1", "p3"})
        doc.push({{"k", "life"}, {"p", id}, {"d", -40}});
    // p2 was already out, so now all three are at 0 or less. Passing has to stop here and append
    // nothing, not circle the seats looking for a player.
    const qsizetype before = events(doc).size();
    doc.passTurn();
    EXPECT_EQ(events(doc).size(), before);
}

TEST(GameDocument, RemovedPlayersAreBannedAndVotesAreNotRepeated)
{
    Table table;
    table.seat({"p1", "p2", "p3"});
    GameDocument& p1 = table["p1"];
    const qsizetype before = events(p1).size();
    // A vote against oneself is ignored and a repeated vote is not appended, so these three calls
    // add one event.
    p1.voteKick("p1");
    p1.voteKick("p3");
    p1.voteKick("p3");
    EXPECT_EQ(events(p1).size(), before + 1);
    table.hub.deliverAll();
    // One vote is not enough among three players; it takes both of the others.
    EXPECT_TRUE(table.mesh("p1").banned().isEmpty());
    table["p2"].voteKick("p3");
    table.hub.deliverAll();
    // The second vote completes the removal. Each remaining document then bans p3 on its own mesh
    // as a result of folding the votes, with no separate message telling it to.
    EXPECT_EQ(table["p1"].getSnapshot()->kicked, QStringList{"p3"});
    EXPECT_EQ(table.mesh("p1").banned(), QStringList{"p3"});
    EXPECT_EQ(table.mesh("p2").banned(), QStringList{"p3"});
    // The removed player's document sees the same votes but does not ban itself.
    EXPECT_TRUE(table.mesh("p3").banned().isEmpty());
    EXPECT_FALSE(table.hub.isOpen("p1", "p3"));
}

TEST(GameDocument, MalformedPrivateCardsAreDropped)
{
    struct Bad {
        const char* name;
        QByteArray message;
    };
    // A private card has to be exactly one JSON object in valid UTF-8, with `k` equal to "card", a
    // string `name` and a list in `to`. Most rows break one of these rules. The last three carry
    // another type byte, and the final one an update that the document cannot apply.
    const std::vector<Bad> cases = {
        {"empty message", {}},
        {"type byte only", privateMessage("")},
        {"not json", privateMessage("{\"k\":\"card\"")},
        {"two values", privateMessage("{\"k\":\"card\",\"name\":\"A\",\"to\":[]} {}")},
        {"not an object", privateMessage("[\"card\"]")},
        {"a string", privateMessage("\"card\"")},
        {"another kind", privateMessage(R"({"k":"play","name":"A","to":[]})")},
        {"no kind", privateMessage(R"({"name":"A","to":[]})")},
        {"no name", privateMessage(R"({"k":"card","to":[]})")},
        {"name not a string", privateMessage(R"({"k":"card","name":5,"to":[]})")},
        {"name null", privateMessage(R"({"k":"card","name":null,"to":[]})")},
        {"no recipients", privateMessage(R"({"k":"card","name":"A"})")},
        {"recipients not a list", privateMessage(R"({"k":"card","name":"A","to":"p2"})")},
        {"invalid utf-8", privateMessage("{\"k\":\"card\",\"name\":\"\xff\xfe\",\"to\":[]}")},
        {"identify message", QByteArray(1, 1) + R"({"k":"card","name":"A","to":[]})"},
        {"unknown type", QByteArray(1, 7) + R"({"k":"card","name":"A","to":[]})"},
        {"update refused", QByteArray(1, GameDocument::kUpdateMessage) + "\x02garbage"},
    };
    Table table;
    table.seat({"p1", "p2"});
    GameDocument& doc = table["p2"];
    // Kept for the comparison at the end: refused messages must leave the shared state byte for
    // byte the same.
    const QByteArray state = doc.document().encodeState();
    int changes = 0;
    const auto off = doc.subscribe([&] { ++changes; });
    for (const Bad& c : cases) {
        // Emitted straight on p2's mesh as if it came from p1, which gets round the hub and lets
        // bytes through that no document would send.
        table.mesh("p2").dataReceived.emit(hl::game::MeshMessage{"p1", c.message});
        EXPECT_EQ(changes, 0) << c.name;
    }
    EXPECT_TRUE(doc.getSnapshot()->log.isEmpty());
    EXPECT_EQ(doc.document().encodeState(), state);
    off();
}

TEST(GameDocument, ReceivedPrivateCardsTrustOnlyTheChannel)
{
    Table table;
    table.seat({"p1", "p2"});
    GameDocument& doc = table["p2"];
    table.clock.advance(777);
    const auto deliver = [&](const QByteArray& json) {
        table.mesh("p2").dataReceived.emit(hl::game::MeshMessage{"p1", privateMessage(json)});
    };
    // The sender is taken from the channel and the time from the local clock, whatever `by` and
    // `t` claim. An `img` that is not a string becomes null, the 7 is dropped from `to`, and
    // unknown fields are left out. Only a string id is kept.
    deliver(R"({"k":"card","name":"Sol Ring","img":5,"scryfall":"abc","to":["p2",7,"p3"],"id":"fixed",)"
            R"("t":1,"by":"mallory","extra":true})");
    ASSERT_EQ(doc.getSnapshot()->log.size(), 1);
    const LogEntry line = doc.getSnapshot()->log[0];
    EXPECT_TRUE(line.isPrivate);
    // No shared event stands behind a private line, so ids() is empty even though id() has a
    // value.
    EXPECT_TRUE(line.ids().isEmpty());
    EXPECT_EQ(line.id(), "fixed");
    EXPECT_EQ(line.by(), "p1");
    EXPECT_EQ(line.t, double(table.clock.nowMs()));
    EXPECT_EQ(line.event->raw,
              (QJsonObject{{"k", "card"}, {"name", "Sol Ring"}, {"img", QJsonValue::Null}, {"scryfall", "abc"},
                           {"to", QJsonArray{"p2", "p3"}}, {"id", "fixed"}, {"t", double(table.clock.nowMs())},
                           {"by", "p1"}}));

    deliver(R"({"k":"card","name":"Another","to":[],"id":"fixed"})");
    EXPECT_EQ(doc.getSnapshot()->log.size(), 1) << "a repeated id adds nothing";

    // A numeric id is not converted to text; the receiver makes a new one of 16 characters.
    deliver(R"({"k":"card","name":"No id","to":[],"id":12})");
    ASSERT_EQ(doc.getSnapshot()->log.size(), 2);
    const QString made = doc.getSnapshot()->log[1].id();
    EXPECT_EQ(made.size(), 16);
    EXPECT_NE(made, "12");
}

TEST(GameDocument, ShownCardsGoToTheRecipientsAndStayInTheOwnLog)
{
    Table table;
    table.seat({"p1", "p2", "p3"});
    GameDocument& p1 = table["p1"];
    table.clock.advance(1000);
    p1.push({{"k", "life"}, {"p", "p1"}, {"d", 1}});
    table.clock.advance(1000);
    // p9 is not at this table. It is still sent to and still listed as a recipient in the own log.
    p1.showCardTo({{"name", "Sol Ring"}, {"scryfall", "s1"}, {"img", "u"}}, {"p2", "p9"});
    table.hub.deliverAll(); // the receiver's line takes its own time of arrival
    // The two life changes end up 11 seconds apart and stay separate lines, as p3's log of two
    // lines shows further down.
    table.clock.advance(10'000);
    p1.push({{"k", "life"}, {"p", "p1"}, {"d", 1}});

    std::vector<QString> recipients;
    // Life events and updates are sent through the same mesh, so the type byte is needed to pick
    // out the private cards.
    for (const auto& [to, bytes] : table.mesh("p1").sent)
        if (!bytes.isEmpty() && bytes.at(0) == GameDocument::kPrivateCardMessage)
            recipients.push_back(to);
    EXPECT_EQ(recipients, (std::vector<QString>{"p2", "p9"}));
    table.hub.deliverAll();

    // The own log: the private line sits between the shared ones by time.
    const auto mine = p1.getSnapshot()->log;
    ASSERT_EQ(mine.size(), 3);
    EXPECT_FALSE(mine[0].isPrivate);
    EXPECT_TRUE(mine[1].isPrivate);
    EXPECT_EQ(mine[1].by(), "p1");
    EXPECT_EQ(mine[1].event->raw.value("to"), (QJsonArray{"p2", "p9"}));
    EXPECT_FALSE(mine[2].isPrivate);

    const auto theirs = table["p2"].getSnapshot()->log;
    ASSERT_EQ(theirs.size(), 3);
    EXPECT_TRUE(theirs[1].isPrivate);
    // Both ends keep the line under the same id, though each stamps it with its own time.
    EXPECT_EQ(theirs[1].id(), mine[1].id());
    // p3 was not a recipient and has only the two shared lines.
    EXPECT_EQ(table["p3"].getSnapshot()->log.size(), 2);

    // Private lines survive a new game, and only the own copy is forgotten.
    p1.newGame();
    table.hub.deliverAll();
    // The two shared lines of the old game give way to a single one, and the private line stays
    // beside it.
    EXPECT_EQ(p1.getSnapshot()->log.size(), 2);
    p1.forgetPrivate(mine[1].id());
    EXPECT_EQ(p1.getSnapshot()->log.size(), 1);
    EXPECT_EQ(table["p2"].getSnapshot()->log.size(), 2);
}

TEST(GameDocument, SnapshotChangesOnlyWithTheDocument)
{
    Table table;
    table.seat({"p1"});
    GameDocument& doc = table["p1"];
    int calls = 0;
    const auto off = doc.subscribe([&] { ++calls; });
    const auto first = doc.getSnapshot();
    // Without a change, the same snapshot object is handed out again, so a caller can detect
    // changes by comparing pointers.
    EXPECT_EQ(doc.getSnapshot(), first);
    doc.push({{"k", "day"}, {"v", "night"}});
    EXPECT_EQ(calls, 1);
    EXPECT_NE(doc.getSnapshot(), first);
    // The snapshot is up to date without any delivery or timer in between.
    EXPECT_EQ(doc.getSnapshot()->day, "night") << "current as soon as the operation returns";
    off();
    // After unsubscribing, the document still changes but the counter stays at 1.
    doc.push({{"k", "day"}, {"v", "day"}});
    EXPECT_EQ(calls, 1);
    // Fields the caller passes for id, t and by are replaced.
    doc.push({{"k", "monarch"}, {"p", "p1"}, {"id", "mine"}, {"by", "someone"}, {"t", 3}});
    const QJsonObject e = lastEvent(doc);
    EXPECT_EQ(e.value("by"), "p1");
    EXPECT_EQ(e.value("t"), double(table.clock.nowMs()));
    EXPECT_EQ(e.value("id").toString().size(), 16);
}

TEST(GameDocument, DisposeEndsEverything)
{
    Table table;
    table.seat({"p1"});
    GameDocument& doc = table.add("p2");
    table.hub.join("p2");
    // p1 is at the table and no state has arrived, so p2 is waiting on its registration timer when
    // it is disposed.
    ASSERT_EQ(table.clock.pendingTimers(), 1);
    int calls = 0;
    const auto off = doc.subscribe([&] { ++calls; });
    doc.dispose();
    // A timer or mesh handler left behind could still call into the disposed document, so the
    // timer and all three handlers have to be gone.
    EXPECT_EQ(table.clock.pendingTimers(), 0);
    EXPECT_EQ(table.mesh("p2").dataReceived.handlerCount(), 0);
    EXPECT_EQ(table.mesh("p2").joined.handlerCount(), 0);
    EXPECT_EQ(table.mesh("p2").channelOpen.handlerCount(), 0);
    // Calls after disposal are accepted but reach neither the subscribers nor the mesh.
    doc.push({{"k", "day"}, {"v", "day"}});
    doc.showCardTo({{"name", "A"}}, {"p1"});
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(table.mesh("p2").sent.empty());
    // A subscriber may let go after the document was disposed, so this call has to stay harmless.
    off();
}

TEST(GameDocument, ThreeDocumentsConvergeUnderReorderingLossAndReconnection)
{
    // Each seed fixes the random numbers behind the choices and deliveries, and failure messages
    // name the seed so that a run can be repeated.
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        Table table;
        const QStringList ids{"p1", "p2", "p3"};
        for (const QString& id : ids) {
            table.add(id);
            table.hub.join(id);
        }
        // The three joined without open channels, so the later ones register only when this delay
        // ends. Each document starts with a separate history, which the channels opening next have
        // to merge.
        table.clock.advance(GameDocument::kRegistrationDelayMs);
        table.hub.openAll();
        auto pick = [&](const QStringList& from) { return from[int(rng() % from.size())]; };
        for (int step = 0; step < 150; ++step) {
            GameDocument& doc = table[pick(ids)];
            // Taken before the operation and used to find existing ids. It shows what this
            // document knows, which may lag behind the others, so edits can hit records already
            // removed elsewhere.
            const auto snapshot = doc.getSnapshot();
            // Life changes get three of the twelve values and the other branches one each, with 11
            // going to the default.
            switch (rng() % 12) {
            case 0: case 1: case 2:
                doc.push({{"k", "life"}, {"p", pick(ids)}, {"d", int(rng() % 7) - 3}});
                break;
            case 3: {
                const QString id = doc.addCardCounter(doc.me(), 0.5, 0.5);
                doc.adjustCardCounter(id, 2);
                break;
            }
            case 4: {
                if (!snapshot->cardCounters.isEmpty())
                    doc.adjustCardCounter(snapshot->cardCounters.at(0).toObject().value("id").toString(), -1);
                break;
            }
            case 5:
                doc.addVirtualCard(doc.me(), {{"name", "Forest"}, {"scryfall", "f"}}, {{"x", 0.1}, {"y", 0.2}, {"w", 0.1}});
                break;
            case 6:
                if (!snapshot->virtualCards.isEmpty())
                    doc.updateVirtualCard(snapshot->virtualCards.at(0).toObject().value("id").toString(),
                                          {{"tapped", bool(rng() % 2)}});
                break;
            case 7:
                doc.setBoard(QJsonObject{{"cards", QJsonArray()}, {"at", double(table.clock.nowMs())}});
                break;
            case 8:
                // The newest line may merge several events, so its ids are retracted or brought
                // back as a group, sometimes by a player who did not write them.
                if (!snapshot->log.isEmpty())
                    doc.retract(snapshot->log.last().ids(), bool(rng() % 2));
                break;
            case 9:
                doc.roll(6, 2);
                break;
            case 10:
                // A new game comes up in about one step in 48 (1/12 * 1/4), with 20, 30 or 40
                // life. More often, there would be little history left to disagree about.
                if (rng() % 4 == 0)
                    doc.newGame(20 + int(rng() % 3) * 10);
                else
                    doc.passTurn();
                break;
            default: {
                const QString a = pick(ids);
                const QString b = pick(ids);
                // Two different players are picked in 2/3 of the cases and half of those close a
                // channel, so about one pick in three cuts a link and the rest reopen them all.
                if (a != b && rng() % 2)
                    table.hub.close(a, b);
                else
                    table.hub.openAll();
                break;
            }
            }
            // At most three messages are delivered per step, picked from anywhere in the queues.
            // Others pile up, which produces both delays and reordering.
            for (int d = int(rng() % 4); d > 0; --d)
                table.hub.deliverAny(rng);
            table.clock.advance(int(rng() % 3000));
        }
        // Reconnect everyone: every channel opening exchanges whole states.
        for (const QString& a : ids)
            for (const QString& b : ids)
                if (a < b)
                    table.hub.close(a, b);
        // Each pair was closed first, so every channel really opens anew and both ends send their
        // whole state. That makes up for updates lost while links were down.
        table.hub.openAll();
        table.hub.deliverAll();
        const QJsonObject state = table["p1"].getSnapshot()->toJson();
        const QByteArray bytes = table["p1"].document().encodeState();
        for (const QString& id : ids) {
            EXPECT_TRUE(table[id].isRegistered());
            EXPECT_EQ(table[id].getSnapshot()->toJson(), state) << "seed " << seed << " " << id.toStdString();
            // Stricter than equal snapshots: the encoded documents must match byte for byte,
            // including parts that the fold leaves out.
            EXPECT_EQ(table[id].document().encodeState(), bytes) << "seed " << seed;
        }
        EXPECT_EQ(table["p1"].getSnapshot()->players.size(), 3);
        // Stops at the first failing seed, so its messages are not buried under those of later
        // ones.
        if (::testing::Test::HasFailure())
            break;
    }
}
