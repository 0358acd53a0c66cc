// The shared document against Yjs on one workload: four players append 10,000 realistic game
// events, one transaction each, every update going to the other players and to a fifth replica
// that only receives. Then anti-entropy: a replica that missed the last 100 updates tells the
// receiver its state vector and gets the diff; and a round when both agree. This program
// measures our side and prints JSON; yjs-document-bench.mjs
// measures Yjs on the same workload (written by --write-workload) in the same run, and
// run-document-bench prints both with their ratios.
//
// Times are process CPU time, medians of repeated runs, on both sides: the machines that run
// this are shared, and wall time there measures the neighbours as much as the code.
//
//   bench_document [--events N] [--runs N] [--write-workload FILE]
#include "game/crdt/document.h"
#include "game/fold.h"
#include "game/gameeventlist.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace hl::game;

// CPU time of the whole process, all its threads together, so time spent waiting is not in it. The
// starting point means nothing here; callers subtract two readings.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Authors and events run in parallel: authors[n] is the index in playerIds of the player who
// writes events[n], and both have one entry per event.
struct Workload {
    QStringList playerIds;         // writer i plays playerIds[i]
    QJsonObject players;           // PlayerRecord by id, written first, each by its writer
    std::vector<int> authors;      // writer index of each event
    std::vector<QJsonObject> events;
};

// The position counts: a card's id is found by the same index, and entry 10 is the commander of
// all four players.
const QStringList kCardNames = {
    "Sol Ring", "Arcane Signet", "Command Tower", "Swords to Plowshares", "Cultivate",
    "Rhystic Study", "Llanowar Elves", "Counterspell", "Beast Within", "Lightning Greaves",
    "Atraxa, Praetors' Voice", "Smothering Tithe", "Forest", "Island", "Cyclonic Rift",
};

// A table of four as it plays: life clicks and tracked cards most of all, then damage, turns,
// rolls, counters, shown and virtual cards, deletions, the odd vote. Authors come in bursts.
Workload makeWorkload(int count)
{
    // The fixed seed makes repeated runs draw the same sequence. Adding, removing or reordering a
    // draw changes everything generated after it.
    std::mt19937 rng(20250314);
    auto identifier = [&] {
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QString s;
        for (int i = 0; i < 16; ++i)
            s.append(QLatin1Char(alphabet[rng() % 36]));
        return s;
    };
    // Has the shape of a version 4 UUID: groups of 8, 4, 4, 4 and 12 hex digits with the 4 and the
    // a fixed. The last group joins 32 and 16 random bits into 48, which is 12 digits.
    auto uuid = [&] {
        QString s = QStringLiteral("%1-%2-4%3-a%4-%5")
                        .arg(rng(), 8, 16, QLatin1Char('0'))
                        .arg(rng() % 0x10000, 4, 16, QLatin1Char('0'))
                        .arg(rng() % 0x1000, 3, 16, QLatin1Char('0'))
                        .arg(rng() % 0x1000, 3, 16, QLatin1Char('0'))
                        .arg(quint64(rng()) << 16 | (rng() % 0x10000), 12, 16, QLatin1Char('0'));
        return s;
    };
    QStringList players;
    Workload w;
    for (int i = 0; i < 4; ++i) {
        players << identifier();
        w.players.insert(players.last(), QJsonObject{{"name", QStringLiteral("Player %1").arg(i + 1)},
                                                     {"joinedAt", 1.7e12 + i * 1500},
                                                     {"commanders", QJsonArray{kCardNames[10]}}});
    }
    w.playerIds = players;
    std::vector<QString> cardIds;
    for (int i = 0; i < kCardNames.size(); ++i)
        cardIds.push_back(uuid());
    auto anyPlayer = [&] { return players[int(rng() % 4)]; };
    // Takes the event by value and returns it with a card added. Name and id come from one draw,
    // so within a workload a name keeps the same id.
    auto card = [&](QJsonObject e) {
        const int c = int(rng() % kCardNames.size());
        e.insert("name", kCardNames[c]);
        e.insert("scryfall", cardIds[size_t(c)]);
        return e;
    };
    QStringList ids;
    int author = 0;
    // Turn events read this for the player before they increment it for the number, as braces
    // evaluate from left to right: the first is players[0] with n 1, the fifth players[0] again
    // with n 5.
    int turn = 0;
    double t = 1.7e12 + 10'000;

    using Make = std::function<QJsonObject()>;
    // Each kind with its weight. The weights add up to 1000, so 350 means 35% of the events, but
    // the draw uses the computed total and they may be changed freely. The functions capture by
    // reference, so they share ids, turn and the generator with the loop below.
    const std::vector<std::pair<int, Make>> kinds = {
        {350, [&] { return QJsonObject{{"k", "life"}, {"p", anyPlayer()}, {"d", rng() % 3 ? -1 : int(rng() % 7) - 3}}; }},
        {150, [&] { return card({{"k", "play"}}); }},
        {120, [&] { return card({{"k", "tap"}, {"tapped", bool(rng() % 2)}}); }},
        {40, [&] { return card({{"k", "zone"}, {"zone", rng() % 3 ? "graveyard" : "exile"}}); }},
        {20, [&] { return card({{"k", "rename"}, {"from", QJsonValue::Null}}); }},
        {50, [&] {
             return QJsonObject{{"k", "cmdr"}, {"p", anyPlayer()}, {"s", anyPlayer()}, {"i", int(rng() % 2)},
                                {"d", int(rng() % 6) + 1}};
         }},
        {30, [&] { return QJsonObject{{"k", rng() % 2 ? "poison" : "tax"}, {"p", anyPlayer()}, {"i", 0}, {"d", 1}}; }},
        {20, [&] { return QJsonObject{{"k", "ctr"}, {"p", anyPlayer()}, {"key", "energy"}, {"d", 1}}; }},
        {60, [&] { return QJsonObject{{"k", "turn"}, {"p", players[turn % 4]}, {"n", ++turn}}; }},
        {50, [&] {
             const int a = 1 + int(rng() % 6), b = 1 + int(rng() % 6);
             return QJsonObject{{"k", "roll"}, {"sides", 6}, {"result", a + b}, {"dice", QJsonArray{a, b}}};
         }},
        {30, [&] {
             // The card has to be filled in first, because the image address is built from its id.
             QJsonObject e = card({{"k", "card"}});
             e.insert("img", "https://cards.scryfall.io/small/front/" + e.value("scryfall").toString() + ".jpg");
             return e;
         }},
        {20, [&] { return card({{"k", "virtual"}, {"on", bool(rng() % 2)}}); }},
        {45, [&] {
             // The target is some earlier event of any kind, possibly another retraction. It is
             // the empty string only when the very first event is a retraction. Three in four set
             // the retraction, the others lift it.
             return QJsonObject{{"k", "retract"}, {"target", ids.isEmpty() ? QString() : ids[int(rng() % ids.size())]},
                                {"on", rng() % 4 != 0}};
         }},
        {8, [&] { return QJsonObject{{"k", "day"}, {"v", rng() % 2 ? "day" : "night"}}; }},
        {5, [&] { return QJsonObject{{"k", "monarch"}, {"p", anyPlayer()}}; }},
        {2, [&] { return QJsonObject{{"k", "kick"}, {"p", players[3]}}; }},
    };
    int total = 0;
    for (const auto& [weight, make] : kinds)
        total += weight;
    for (int n = 0; n < count; ++n) {
        // A third of the events draw a new author, and one draw in four gives the same one again,
        // so the author changes at about every fourth event.
        if (rng() % 3 == 0)
            author = int(rng() % 4);
        // Walks the weights until the roll falls inside one. A roll of 510 loses 350, then 150,
        // and the remaining 10 is below 120: a tap. The roll is below the total, so the walk ends
        // within the list.
        int roll = int(rng() % total);
        size_t kind = 0;
        while (roll >= kinds[kind].first)
            roll -= kinds[kind++].first;
        // The event is made before its own id joins the list, so a retraction cannot target
        // itself.
        QJsonObject e = kinds[kind].second();
        // Steps of 200 to 5199 ms keep the times strictly increasing, and the first event comes
        // after the last player joined.
        t += 200 + rng() % 5000;
        ids << identifier();
        e.insert("id", ids.last());
        e.insert("t", t);
        e.insert("by", players[author]);
        w.authors.push_back(author);
        w.events.push_back(e);
    }
    return w;
}

void writeWorkload(const Workload& w, const QString& path)
{
    QJsonArray events;
    for (size_t i = 0; i < w.events.size(); ++i)
        events.append(QJsonObject{{"author", w.authors[i]}, {"event", w.events[i]}});
    // An array keeps the writers in playerIds order, which the author indexes rely on; the players
    // object is sorted by key and would lose it.
    QJsonArray writers;
    for (const QString& id : w.playerIds)
        writers.append(QJsonObject{{"id", id}, {"record", w.players.value(id)}});
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    file.write(QJsonDocument(QJsonObject{{"writers", writers}, {"events", events}}).toJson(QJsonDocument::Compact));
}

// Calls fn runs + 1 times and leaves the first call out, so fn must do the same work each time.
// Needs at least one run. For 21 runs it returns the 11th smallest time; for an even number, the
// upper of the two middle ones.
template<class Fn>
double medianMs(int runs, Fn&& fn)
{
    std::vector<double> ms;
    fn(); // warm-up
    for (int i = 0; i < runs; ++i) {
        const double start = cpuMs();
        fn();
        ms.push_back(cpuMs() - start);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int count = 10'000;
    int runs = 21;
    QString workloadPath;
    // Options are read as name and value pairs. An unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == "--events")
            count = std::atoi(argv[i + 1]);
        else if (arg == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (arg == "--write-workload")
            workloadPath = QString::fromLocal8Bit(argv[i + 1]);
    }
    const Workload w = makeWorkload(count);
    if (!workloadPath.isEmpty())
        writeWorkload(w, workloadPath);

    // Four writers and a receiver; every local update goes to the four others, as the mesh would.
    std::vector<std::unique_ptr<crdt::Document>> docs;
    // Documents 0 to 3 belong to the writers in playerIds order; document 4 makes no changes of
    // its own.
    for (int i = 0; i < 5; ++i)
        docs.push_back(std::make_unique<crdt::Document>());
    crdt::Document& receiver = *docs[4];
    qint64 updateBytes = 0;
    qint64 updates = 0;
    std::vector<QByteArray> sent;
    double receiverApplyMs = 0;
    std::vector<hl::Unsubscribe> offs;
    for (auto& doc : docs) {
        crdt::Document* self = doc.get();
        // Delivers an update to the other documents and keeps it in order for the replicas built
        // later. The totals are read straight after the writes, so this relies on the handler
        // running inside set and push.
        offs.push_back(self->updated.on([&, self](const crdt::UpdateEvent& event) {
            // Only a document's own changes go out; an update applied from another document must
            // not be sent round again.
            if (!event.isLocal())
                return;
            const QByteArray update = event.update();
            sent.push_back(update);
            updateBytes += update.size();
            ++updates;
            for (auto& other : docs) {
                if (other.get() == self)
                    continue;
                // Each apply is timed, but only the receiver's time is kept: that is the cost for
                // one replica, not for all four recipients.
                const double start = cpuMs();
                const bool ok = other->apply(update, QStringLiteral("remote")).ok();
                if (other.get() == &receiver)
                    receiverApplyMs += cpuMs() - start;
                if (!ok)
                    std::fprintf(stderr, "update refused\n");
            }
        }));
    }
    for (int i = 0; i < 4; ++i)
        docs[size_t(i)]->map("players").set(w.playerIds[i], w.players.value(w.playerIds[i]));
    // The player records go through the same handler, so their counts, bytes and time are noted
    // here and subtracted after the events. The event figures then cover events alone.
    const qint64 recordUpdates = updates;
    const qint64 recordBytes = updateBytes;
    double receiverRecordsMs = receiverApplyMs;
    for (size_t n = 0; n < w.events.size(); ++n)
        docs[size_t(w.authors[n])]->list("events").push(w.events[n]);
    const qint64 eventUpdates = updates - recordUpdates;
    const qint64 eventBytes = updateBytes - recordBytes;
    receiverApplyMs -= receiverRecordsMs;

    // The reference for every later check: replicas count as identical when their encoded states
    // match byte for byte.
    const QByteArray state = receiver.encodeState();
    bool same = true;
    for (auto& doc : docs)
        same = same && doc->encodeState() == state;
    const double encodeMs = medianMs(runs, [&] { (void)receiver.encodeState(); });
    // Each run needs an empty document, as one that already holds the state would have nothing
    // left to take in. Making and destroying it is part of the time.
    const double applyMs = medianMs(runs, [&] {
        crdt::Document fresh;
        (void)fresh.apply(state, QStringLiteral("remote"));
    });
    crdt::Document rebuilt;
    const bool rebuiltOk = rebuilt.apply(state, QStringLiteral("remote")).ok() && rebuilt.encodeState() == state;

    // What GameDocument does with a fresh whole state: parse every event once. Then the fold.
    const crdt::List& list = receiver.list("events");
    GameEventList events;
    // Fewer runs than elsewhere, but at least three: 21 gives 5. The last parsed list is kept as
    // the input of the fold below.
    const double parseMs = medianMs(std::max(3, runs / 4), [&] {
        GameEventList parsed;
        for (qsizetype i = 0; i < list.size(); ++i)
            parsed.append(list.at(i));
        events = std::move(parsed);
    });
    const QJsonObject players = receiver.map("players").toJson();
    qsizetype lines = 0;
    const double foldMs = medianMs(runs, [&] { lines = foldGame(events, players, {}, {}, {}).log.size(); });

    // A replica that missed the last 100 updates asks the receiver with its state vector; a
    // round between replicas that agree costs a vector and an empty answer.
    constexpr int kMissed = 100;
    // Applies all but the last 100 updates sent. Adding on the left avoids an unsigned underflow
    // when fewer than 100 were sent; the replica then stays empty.
    crdt::Document lagging;
    for (size_t i = 0; i + kMissed < sent.size(); ++i)
        (void)lagging.apply(sent[i], QStringLiteral("remote"));
    // One round of anti-entropy with the receiver answering. The vector is encoded and decoded
    // again so that the cost of its transmitted form is included.
    auto answer = [&](const crdt::Document& asker) {
        crdt::StateVector vector;
        (void)crdt::StateVector::decode(asker.stateVector().encode(), vector);
        return receiver.encodeDiff(vector);
    };
    qsizetype diffBytes = 0;
    for (const QByteArray& part : answer(lagging))
        diffBytes += part.size();
    // The answer is computed once, before the first part is applied, so the parts do not depend on
    // each other's effect. The loop above only measured sizes and left this replica as it was.
    for (const QByteArray& part : answer(lagging))
        (void)lagging.apply(part, QStringLiteral("remote"));
    // Repair means two things: the same bytes as the receiver, and nothing more to send when asked
    // again.
    const bool repaired = lagging.encodeState() == state && answer(lagging).empty();
    qsizetype agreeAnswerBytes = 0;
    for (const QByteArray& part : answer(*docs[0]))
        agreeAnswerBytes += part.size();
    const double roundAgreeMs = medianMs(runs, [&] { (void)answer(*docs[0]); });
    const qsizetype vectorBytes = receiver.stateVector().encode().size();
    // The first lagging replica has been repaired by now, so the timing needs another. Answering
    // does not change the asker, so each run finds the same updates missing.
    crdt::Document behind;
    for (size_t i = 0; i + kMissed < sent.size(); ++i)
        (void)behind.apply(sent[i], QStringLiteral("remote"));
    const double lateDiffMs = medianMs(runs, [&] { (void)answer(behind); });

    const QJsonObject out{
        {"side", "hearthlark"},
        {"events", count},
        {"updates", double(eventUpdates)},
        {"updateBytesMean", double(eventBytes) / double(std::max<qint64>(1, eventUpdates))},
        {"updateBytesTotal", double(eventBytes)},
        {"stateBytes", double(state.size())},
        {"stateEncodeMs", encodeMs},
        {"stateApplyMs", applyMs},
        {"receiverApplyAllUpdatesMs", receiverApplyMs},
        {"parseEventsMs", parseMs},
        {"foldMs", foldMs},
        {"foldLogLines", double(lines)},
        {"listLength", double(list.size())},
        {"stateVectorBytes", double(vectorBytes)},
        {"agreeAnswerBytes", double(agreeAnswerBytes)},
        {"roundAgreeMs", roundAgreeMs},
        {"missedUpdates", kMissed},
        {"diffBytes", double(diffBytes)},
        {"diffMs", lateDiffMs},
        {"replicasIdentical", same && rebuiltOk && repaired},
    };
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Indented).constData());
    // The figures are printed even when a check fails; the exit code tells whether they count. The
    // length check catches lost or doubled events, which replicas that agree with each other would
    // not reveal.
    return same && rebuiltOk && repaired && list.size() == count ? 0 : 1;
}
