/*
 * Checks the card database client against a local HTTP server with prepared answers and a manual
 * clock, so pacing, sharing, caching, cancelling and failures can be tested without the real
 * service. A typical test asks through the client, catches the answer in a Slot, runs the event
 * loop until it arrives, and compares it with the requests the server recorded. The client paces
 * itself by the fixture's clock, so a queued request starts only after that clock has moved far
 * enough. Tests about disk copies or an unreachable service build further clients on the same
 * network and clock.
 */
#include "cards/carddatabaseclient.h"

#include "cardtestsupport.h"
#include "support/cardfixtureserver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::cards;

namespace {

// Member order matters at teardown: the subscriptions are released before the client, and the
// client goes before the clock, network and server it was built with.
class CardDatabaseClientTest : public ::testing::Test {
protected:
    CardDatabaseClientTest() : fixtures(test::cardFixtures())
    {
        client = std::make_unique<CardDatabaseClient>(network, clock, fixtures.url());
        // Subscribed before the first request, so starts holds each request of this client with
        // its clock time. The check on inFlight makes every test that uses this client also verify
        // that requests never overlap. Further clients built inside a test are not watched.
        subs += client->requestStarted.on([this](const QString& path) {
            starts.append({path, clock.nowMs()});
            EXPECT_EQ(inFlight, 0) << "a second request started while one was in flight";
            ++inFlight;
        });
        subs += client->requestFinished.on([this](const QString&) { --inFlight; });
    }

    // Hands the clock to the helper, so a wait can get past the client's pacing delay.
    // test::waitFor gets no clock; tests that pin exact start times use it and advance the clock
    // themselves.
    bool runUntil(const std::function<bool()>& done) { return test::runUntil(clock, done); }
    test::LocalHttpServer& server() { return fixtures.server(); }

    // One request start: its path and the manual clock's time in milliseconds.
    struct Start {
        QString path;
        qint64 at;
    };
    test::CardFixtureServer fixtures;
    QNetworkAccessManager network;
    ManualClock clock;
    std::unique_ptr<CardDatabaseClient> client;
    Subscriptions subs;
    QList<Start> starts;
    int inFlight = 0;
};

// Catches the answer of one call; the optional stays empty until the callback runs, which is how
// tests see that nothing arrived early. The callback keeps a pointer to the slot, so the slot must
// stay in place until the answer is in. A second answer would overwrite the first.
template <typename T>
struct Slot {
    std::optional<Answer<T>> answer;
    Callback<T> callback()
    {
        return [this](const Answer<T>& a) { answer = a; };
    }
    bool arrived() const { return answer.has_value(); }
};

const QString kSolRingId = QStringLiteral("1b59533a-3e38-495d-873e-2f89fbd08494");

} // namespace

TEST_F(CardDatabaseClientTest, SendsTheHeadersAndReadsOneCard)
{
    Slot<QJsonObject> byName;
    client->cardByName(QStringLiteral("Atraxa, Praetors' Voice"), nullptr, byName.callback());
    EXPECT_FALSE(byName.arrived()) << "answers come after the call returns";
    ASSERT_TRUE(runUntil([&] { return byName.arrived(); }));
    ASSERT_TRUE(byName.answer->ok()) << byName.answer->error.toStdString();
    EXPECT_EQ(byName.answer->value->value("id").toString(), "d0d33d52-3d28-4635-b985-51e126289259");

    ASSERT_EQ(server().requests().size(), 1);
    const test::HttpSeen& seen = server().requests().first();
    EXPECT_EQ(seen.method, "GET");
    // The target is compared in its encoded form: the comma becomes %2C and the spaces %20, while
    // the apostrophe stays as it is.
    EXPECT_EQ(seen.target, "/cards/named?exact=Atraxa%2C%20Praetors'%20Voice");
    EXPECT_EQ(seen.headers.value("accept"), "application/json");
    EXPECT_EQ(seen.headers.value("user-agent"), "Hearthlark/0.1 (https://hearthlark.app)");

    Slot<QJsonObject> byId;
    client->cardById(kSolRingId, nullptr, byId.callback());
    // This request starts right behind the first, so its wait has to carry the clock over the
    // pacing gap.
    ASSERT_TRUE(runUntil([&] { return byId.arrived(); }));
    EXPECT_EQ(byId.answer->value->value("name").toString(), "Sol Ring");
    EXPECT_EQ(server().requests().last().target, "/cards/" + kSolRingId.toUtf8());
}

TEST_F(CardDatabaseClientTest, IdIsOnePathSegment)
{
    // The slash and question mark are escaped, so an id can neither add a path segment nor begin a
    // query.
    EXPECT_EQ(CardDatabaseClient::idPath("a/b?c"), "/cards/a%2Fb%3Fc");
    EXPECT_EQ(CardDatabaseClient::suggestPath("Sol R", true), "/cards/autocomplete?q=Sol%20R&include_extras=true");
    // An unescaped ampersand would end the q parameter after "Fire ". The extras parameter is left
    // out altogether when it is not wanted.
    EXPECT_EQ(CardDatabaseClient::suggestPath("Fire & Ice", false), "/cards/autocomplete?q=Fire%20%26%20Ice");
}

TEST_F(CardDatabaseClientTest, PacesRequestsOneInFlightAndStartsAtLeast110msApart)
{
    // The server keeps its answers back until release(), so the first request stays in flight for
    // as long as the test needs.
    server().hold();
    Slot<QJsonObject> a, b, c;
    const qint64 t0 = clock.nowMs();
    client->cardById(kSolRingId, nullptr, a.callback());
    client->cardById(QStringLiteral("no-such-card"), nullptr, b.callback());
    client->cardByName(QStringLiteral("Forest"), nullptr, c.callback());
    // The first request starts within the call itself; the other two wait in the queue.
    ASSERT_EQ(starts.size(), 1);

    // However long the first answer takes, nothing else starts while it is in flight.
    ASSERT_TRUE(runUntil([&] { return server().heldCount() == 1; }));
    // Far more than the 110 ms gap has passed, so from here only the unanswered first request
    // holds the second back.
    clock.advance(500);
    EXPECT_EQ(starts.size(), 1);
    server().release();

    // The second starts as soon as the first is in (more than 110 ms after the first started) and
    // fails; the failure does not stop the queue, and the third starts 110 ms after the second.
    ASSERT_TRUE(test::waitFor([&] { return b.arrived(); }));
    ASSERT_TRUE(a.answer->ok());
    EXPECT_EQ(b.answer->error, "No card found with the given ID or set code and collector number.");
    ASSERT_EQ(starts.size(), 2);
    // The clock has not moved since the 500 ms step, so the second start carries exactly that
    // time.
    EXPECT_EQ(starts[1].at, t0 + 500);
    // The one timer is the third request's wait. The gap counts from start to start: the second
    // began at t0 + 500, so the third is due at t0 + 610. Advancing 109 ms reaches t0 + 609 and
    // must start nothing; one more millisecond does.
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(109);
    EXPECT_EQ(starts.size(), 2);
    clock.advance(1);
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(starts[2].at, t0 + 610);
    ASSERT_TRUE(test::waitFor([&] { return c.arrived(); }));
    EXPECT_EQ(c.answer->value->value("name").toString(), "Forest");
}

TEST_F(CardDatabaseClientTest, SharesPendingAnswersAndKeepsSuccessfulOnes)
{
    Slot<QJsonObject> first, second, later;
    client->cardById(kSolRingId, nullptr, first.callback());
    client->cardById(kSolRingId, nullptr, second.callback());
    ASSERT_TRUE(runUntil([&] { return first.arrived() && second.arrived(); }));
    // The second call joined the request already pending instead of queuing its own.
    EXPECT_EQ(server().requests().size(), 1);
    EXPECT_EQ(*first.answer->value, *second.answer->value);

    client->cardById(kSolRingId, nullptr, later.callback());
    // A kept answer also comes after the call returns, so callers meet the same order whether or
    // not a request was needed.
    EXPECT_FALSE(later.arrived());
    ASSERT_TRUE(runUntil([&] { return later.arrived(); }));
    EXPECT_EQ(later.answer->value->value("name").toString(), "Sol Ring");
    EXPECT_EQ(server().requests().size(), 1);
    // Three callers leave one entry, since they asked for the same card.
    EXPECT_EQ(client->cachedAnswers(), 1);
}

TEST_F(CardDatabaseClientTest, FailuresCarryTheServiceTextAndAreAskedAgain)
{
    // The error text is the service's own "details" when it has any, otherwise a line with the
    // HTTP status. A 200 answer whose body is not JSON is a failure too; its wording is left open.
    const struct {
        const char* name;
        test::HttpAnswer answer;
        const char* error; // empty: any non-empty text
    } cases[] = {
        {"details", test::CardFixtureServer::error(404, "No cards found matching “Nope”"), "No cards found matching “Nope”"},
        {"no details", {503, R"({"object":"error","status":503})", "application/json", {}}, "Scryfall error 503"},
        {"empty details", {429, R"({"details":""})", "application/json", {}}, "Scryfall error 429"},
        {"not json", {500, "<html>oops</html>", "text/html", {}}, "Scryfall error 500"},
        {"success that is not json", {200, "<html>", "text/html", {}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().route(QStringLiteral("/cards/named"), c.answer);
        // Cleared for each case, so the count below covers just this case's two attempts.
        server().clearRequests();
        for (int attempt = 0; attempt < 2; ++attempt) {
            Slot<QJsonObject> slot;
            client->cardByName(QStringLiteral("Nope"), nullptr, slot.callback());
            ASSERT_TRUE(runUntil([&] { return slot.arrived(); }));
            EXPECT_FALSE(slot.answer->ok());
            // Callers can tell a failure from their own cancelling by this flag.
            EXPECT_FALSE(slot.answer->cancelled);
            if (*c.error)
                EXPECT_EQ(slot.answer->error, QString::fromUtf8(c.error));
            else
                EXPECT_FALSE(slot.answer->error.isEmpty());
        }
        // One request here would mean the second attempt was answered from the first failure.
        EXPECT_EQ(server().requests().size(), 2) << "a failed answer is not kept";
        EXPECT_EQ(client->cachedAnswers(), 0);
    }
}

TEST_F(CardDatabaseClientTest, UnreachableServiceFailsWithTheNetworkText)
{
    // A server is opened to obtain a free port and destroyed at the end of the block, so nothing
    // listens there when the client connects.
    quint16 closedPort = 0;
    {
        test::LocalHttpServer gone;
        closedPort = gone.port();
    }
    CardDatabaseClient offline(network, clock, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
    Slot<QJsonObject> slot;
    offline.cardById(kSolRingId, nullptr, slot.callback());
    ASSERT_TRUE(runUntil([&] { return slot.arrived(); }));
    EXPECT_FALSE(slot.answer->ok());
    EXPECT_FALSE(slot.answer->error.isEmpty());
}

TEST_F(CardDatabaseClientTest, SuggestsNamesFromTwoCharacters)
{
    Slot<QStringList> one, two, extras;
    // Trimmed, this is a single character: the answer is a successful empty list, and no request
    // is sent.
    client->suggestNames(QStringLiteral(" s "), CancelSignal(), false, nullptr, one.callback());
    ASSERT_TRUE(runUntil([&] { return one.arrived(); }));
    EXPECT_TRUE(one.answer->ok());
    EXPECT_TRUE(one.answer->value->isEmpty());
    EXPECT_TRUE(server().requests().isEmpty());

    client->suggestNames(QStringLiteral(" tr "), CancelSignal(), false, nullptr, two.callback());
    ASSERT_TRUE(runUntil([&] { return two.arrived(); }));
    ASSERT_EQ(server().requests().size(), 1);
    // The surrounding blanks are gone from the query, so " tr " and "tr" ask for the same thing.
    EXPECT_EQ(server().requests().last().target, "/cards/autocomplete?q=tr");
    EXPECT_FALSE(two.answer->value->contains("Treasure")) << "tokens only with extras";
    EXPECT_TRUE(two.answer->value->contains("Thrasios, Triton Hero"));

    // Same text as before, but asking for extras changes the path, so the earlier answer must not
    // be reused.
    client->suggestNames(QStringLiteral("tr"), CancelSignal(), true, nullptr, extras.callback());
    ASSERT_TRUE(runUntil([&] { return extras.arrived(); }));
    EXPECT_EQ(server().requests().last().target, "/cards/autocomplete?q=tr&include_extras=true");
    EXPECT_TRUE(extras.answer->value->contains("Treasure"));
}

TEST_F(CardDatabaseClientTest, CancelledSuggestionAbortsAndLeavesNoCacheEntry)
{
    server().hold();
    CancelSignal cancel;
    Slot<QStringList> slot;
    client->suggestNames(QStringLiteral("Sol"), cancel, false, nullptr, slot.callback());
    // Cancelling waits until the request has reached the server; otherwise this would test a
    // request that is still on its way.
    ASSERT_TRUE(test::waitFor([&] { return server().heldCount() == 1; }));
    cancel.cancel();
    // The server is still holding its answer, so what arrives here comes from the cancelling
    // alone.
    ASSERT_TRUE(test::waitFor([&] { return slot.arrived(); }));
    EXPECT_TRUE(slot.answer->cancelled);
    EXPECT_EQ(inFlight, 0) << "the request was aborted";
    server().release();

    Slot<QStringList> again;
    client->suggestNames(QStringLiteral("Sol"), CancelSignal(), false, nullptr, again.callback());
    ASSERT_TRUE(runUntil([&] { return again.arrived(); }));
    EXPECT_EQ(*again.answer->value, QStringList{"Sol Ring"});
    // The second request shows that the cancelled one left nothing behind that could answer for
    // it.
    EXPECT_EQ(server().requests().size(), 2);
}

TEST_F(CardDatabaseClientTest, CancelledQueuedSuggestionIsNeverSent)
{
    server().hold();
    Slot<QJsonObject> busy;
    // Occupies the single request slot, so the suggestion below is still queued when it is
    // cancelled.
    client->cardById(kSolRingId, nullptr, busy.callback());
    CancelSignal cancel;
    Slot<QStringList> queued;
    client->suggestNames(QStringLiteral("Atr"), cancel, false, nullptr, queued.callback());
    cancel.cancel();
    server().release();
    ASSERT_TRUE(runUntil([&] { return busy.arrived() && queued.arrived(); }));
    EXPECT_TRUE(queued.answer->cancelled);
    // Goes well past the pacing gap and then lets the event loop run, so a request that was merely
    // delayed would show up in the counts.
    clock.advance(1000);
    QTest::qWait(20);
    ASSERT_EQ(server().requests().size(), 1);
    EXPECT_EQ(starts.size(), 1);
}

TEST_F(CardDatabaseClientTest, OneCallerCancellingLeavesTheSharedRequestToTheOthers)
{
    CancelSignal mine;
    Slot<QStringList> cancelled, kept;
    // Both calls ask for the same path and share one request. Cancelling through the first signal
    // answers that caller at once or soon after as cancelled, but must not abort what the second
    // still waits for.
    client->suggestNames(QStringLiteral("Sol"), mine, false, nullptr, cancelled.callback());
    client->suggestNames(QStringLiteral("Sol"), CancelSignal(), false, nullptr, kept.callback());
    mine.cancel();
    ASSERT_TRUE(runUntil([&] { return cancelled.arrived() && kept.arrived(); }));
    EXPECT_TRUE(cancelled.answer->cancelled);
    EXPECT_EQ(*kept.answer->value, QStringList{"Sol Ring"});
    EXPECT_EQ(server().requests().size(), 1);
}

TEST_F(CardDatabaseClientTest, NamesInBatchesOf75WithoutBlanksOrRepeats)
{
    // Each list also ends with "Sol Ring", the one name the service knows.
    const struct {
        int unknown;
        // With "Sol Ring" added, 149 unknown names make 150 and fill two batches of 75; 150 make
        // 151 and spill one name into a third; 1 makes a single batch of 2. The first 75 names are
        // the same in the first two cases, so the expected sizes also need batches to be sent
        // again rather than kept.
        QList<int> batches;
    } cases[] = {{149, {75, 75}}, {150, {75, 75, 1}}, {1, {2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unknown);
        server().clearRequests();
        // A blank and a null name, both of which must be dropped before batching.
        QStringList names{QStringLiteral("  "), QString()};
        // Each name goes in twice, once with blanks around it, so trimming has to happen before
        // repeats are removed.
        for (int i = 0; i < c.unknown; ++i)
            names << QStringLiteral(" Card %1 ").arg(i) << QStringLiteral("Card %1").arg(i);
        names << QStringLiteral("Sol Ring");
        Slot<CardsByNames> slot;
        client->cardsByNames(names, nullptr, slot.callback());
        ASSERT_TRUE(runUntil([&] { return slot.arrived(); }));
        ASSERT_TRUE(slot.answer->ok()) << slot.answer->error.toStdString();

        QList<int> sizes;
        QStringList sent;
        for (const auto& seen : server().requests()) {
            EXPECT_EQ(seen.method, "POST");
            EXPECT_EQ(seen.target, "/cards/collection");
            EXPECT_EQ(seen.headers.value("content-type"), "application/json");
            EXPECT_EQ(seen.headers.value("accept"), "application/json");
            const QJsonArray ids = QJsonDocument::fromJson(seen.body).object().value("identifiers").toArray();
            sizes << int(ids.size());
            for (const QJsonValue& id : ids)
                sent << id.toObject().value("name").toString();
        }
        EXPECT_EQ(sizes, c.batches);
        EXPECT_EQ(sent.first(), "Card 0");
        // First and last name together check that the order of the input survives the clean-up and
        // the split.
        EXPECT_EQ(sent.last(), "Sol Ring");
        EXPECT_EQ(sent.size(), c.unknown + 1);
        EXPECT_EQ(slot.answer->value->found.size(), 1);
        EXPECT_EQ(slot.answer->value->notFound.size(), c.unknown);
        // Names not found are gathered across batches in input order; with 150 unknown names the
        // last is "Card 149".
        EXPECT_EQ(slot.answer->value->notFound.last(), QStringLiteral("Card %1").arg(c.unknown - 1));
    }
}
TEST_F(CardDatabaseClientTest, AFailedBatchFailsTheWholeLookup)
{
    int batch = 0;
    // 200 names need batches of 75, 75 and 50. The second is refused, so the third must not be
    // sent and the first one's result is not delivered.
    server().route(QStringLiteral("/cards/collection"), [&batch](const test::HttpSeen&) {
        return ++batch == 2 ? test::CardFixtureServer::error(422, "Too many identifiers")
                            : test::HttpAnswer{200, R"({"data":[],"not_found":[]})", "application/json", {}};
    });
    QStringList names;
    for (int i = 0; i < 200; ++i)
        names << QStringLiteral("Card %1").arg(i);
    Slot<CardsByNames> slot;
    client->cardsByNames(names, nullptr, slot.callback());
    ASSERT_TRUE(runUntil([&] { return slot.arrived(); }));
    EXPECT_EQ(slot.answer->error, "Too many identifiers");
    // Gives a wrongly queued third batch both the clock time and the event loop time to reach the
    // server.
    clock.advance(1000);
    QTest::qWait(20);
    EXPECT_EQ(server().requests().size(), 2) << "no batch after the failed one";
}

TEST_F(CardDatabaseClientTest, SumsTheUntappedManaOfABoard)
{
    // Builds a board entry that counts by default: untapped, uncovered, on the table and
    // confident. The flags then replace whole fields, so each excluded entry below differs from a
    // counted one in a single field. A name without fixture data gets an id the server cannot
    // answer.
    const auto entry = [this](const QString& name, QJsonObject flags, const QString& face = {}) {
        const QJsonObject card = fixtures.card(name);
        QJsonObject e{{"track", 1}, {"tapped", false}, {"covered", false}, {"zone", "table"}, {"confident", true},
                      {"card", QJsonObject{{"id", card.isEmpty() ? QStringLiteral("missing-id") : card.value("id").toString()},
                                           {"name", name}, {"face", face.isEmpty() ? QJsonValue() : QJsonValue(face)}}}};
        for (auto it = flags.begin(); it != flags.end(); ++it)
            e[it.key()] = it.value();
        return e;
    };
    const QJsonArray board{
        entry("Sol Ring", {}),                                   // C C
        entry("Sol Ring", {}),                                   // C C (fetched once)
        entry("Llanowar Elves", {}),                             // G
        entry("Karplusan Forest", {}),                           // C or R or G, one
        entry("Birds of Paradise", {}),                          // any colour, one
        entry("Forest", {{"tapped", true}}),
        entry("Island", {{"covered", true}}),
        entry("Command Tower", {{"zone", "graveyard"}}),
        entry("Ancient Tomb", {{"confident", false}}),
        entry("Selesnya Signet", {{"card", QJsonValue::Null}}),
        entry("Lightning Bolt", {}),                             // makes no mana
        entry("Unknown Card", {}),                               // fetch fails: left out
        entry("Delver of Secrets // Insectile Aberration", {}, "Insectile Aberration"),
    };
    Slot<ManaSummary> slot;
    client->manaOfBoard(board, nullptr, slot.callback());
    ASSERT_TRUE(runUntil([&] { return slot.arrived(); }));
    ASSERT_TRUE(slot.answer->ok());
    // Two Sol Rings give 4 colourless, the Elves 1 green, and Karplusan Forest and Birds of
    // Paradise one mana each, 7 in total. A choice counts under each colour it could be: red 2
    // (Forest, Birds), green 3 (Elves, Forest, Birds), colourless 4 + 1 = 5, and white, blue and
    // black 1 each from the Birds.
    const ManaSummary expected{1, 1, 1, 2, 3, 5, 7};
    EXPECT_EQ(slot.answer->value->toJson(), expected.toJson());
    // Sol Ring, Elves, Karplusan Forest, Birds, Bolt, the unknown card and Delver. Tapped,
    // covered, graveyard, unsure and cardless entries are dropped before fetching.
    EXPECT_EQ(server().requests().size(), 7) << "one request per distinct counted card";

    // An empty board still gets its answer through the callback, with a summary of zeros.
    Slot<ManaSummary> empty;
    client->manaOfBoard({}, nullptr, empty.callback());
    ASSERT_TRUE(runUntil([&] { return empty.arrived(); }));
    EXPECT_EQ(empty.answer->value->toJson(), ManaSummary{}.toJson());
}

TEST_F(CardDatabaseClientTest, NoCallbackOnceTheContextOrTheClientIsGone)
{
    server().hold();
    bool called = false;
    {
        // The context dies at the end of the block while its request is unanswered, which must
        // silence that callback. The next call has no context, so it is the client's own end that
        // must silence it.
        QObject context;
        client->cardById(kSolRingId, &context, [&called](const Answer<QJsonObject>&) { called = true; });
    }
    client->cardByName(QStringLiteral("Forest"), nullptr, [&called](const Answer<QJsonObject>&) { called = true; });
    ASSERT_TRUE(test::waitFor([&] { return server().heldCount() == 1; }));
    client.reset();
    server().release();
    // Leaves time for the released answer to arrive and run a callback if one were still
    // connected.
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

TEST_F(CardDatabaseClientTest, CardNamesComeOnceAndStayCachedOnDiskForOfflineUse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The cache folder does not exist yet, so the client has to create it before it can write the
    // copy.
    const QString file = dir.filePath(QStringLiteral("cache/card-names.json"));
    int catalogueRequests = 0;
    server().route(CardDatabaseClient::cardNamesPath(), [&](const test::HttpSeen&) {
        ++catalogueRequests;
        return test::CardFixtureServer::json(
            {{"object", "catalog"}, {"total_values", 3}, {"data", QJsonArray{"Sol Ring", "Forest", "Fire // Ice"}}});
    });
    const QStringList all{"Sol Ring", "Forest", "Fire // Ice"};

    Slot<QStringList> first;
    client->cardNames(file, nullptr, first.callback());
    ASSERT_TRUE(runUntil([&] { return first.arrived(); }));
    ASSERT_TRUE(first.answer->ok()) << first.answer->error.toStdString();
    EXPECT_EQ(*first.answer->value, all);
    EXPECT_EQ(server().requests().last().target, "/catalog/card-names");
    EXPECT_EQ(catalogueRequests, 1);
    ASSERT_TRUE(QFile::exists(file));

    // A later run within a day reads the copy on disk and asks nothing.
    CardDatabaseClient later(network, clock, fixtures.url());
    clock.advance(CardDatabaseClient::kCatalogueMaxAgeMs - 1000);
    Slot<QStringList> fresh;
    later.cardNames(file, nullptr, fresh.callback());
    ASSERT_TRUE(runUntil([&] { return fresh.arrived(); }));
    EXPECT_EQ(*fresh.answer->value, all);
    EXPECT_EQ(catalogueRequests, 1);

    // After a day it asks again; offline, the old copy answers.
    server().route(CardDatabaseClient::cardNamesPath(), test::CardFixtureServer::error(503, "down for maintenance"));
    // Together with the step above this is 1000 ms past the maximum age, where the earlier step
    // stopped 1000 ms short of it.
    clock.advance(2000);
    CardDatabaseClient offline(network, clock, fixtures.url());
    Slot<QStringList> stale;
    offline.cardNames(file, nullptr, stale.callback());
    ASSERT_TRUE(runUntil([&] { return stale.arrived(); }));
    ASSERT_TRUE(stale.answer->ok());
    EXPECT_EQ(*stale.answer->value, all);
    EXPECT_EQ(server().requests().last().target, "/catalog/card-names");
}

TEST_F(CardDatabaseClientTest, CardNamesWithoutACopyFailWithTheServersWordsAndIgnoreABrokenCopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("card-names.json"));
    struct Case {
        QByteArray onDisk; // empty: no file
        test::HttpAnswer answer;
        QString error;
    };
    // Missing file, text that is not JSON, an empty name list, and names without a fetch time:
    // none of these may stand in for the failed answer. A service list that is empty or holds no
    // strings counts as a failure as well, even with status 200.
    const std::vector<Case> cases{
        {{}, test::CardFixtureServer::error(503, "down for maintenance"), "down for maintenance"},
        {"not json", test::CardFixtureServer::error(500, ""), "Scryfall error 500"},
        {R"({"fetchedAt": 1, "names": []})", test::CardFixtureServer::json({{"data", QJsonArray{}}}),
         "Scryfall sent no card names"},
        {R"({"names": ["Sol Ring"]})", test::CardFixtureServer::json({{"data", QJsonArray{1, 2}}}),
         "Scryfall sent no card names"},
    };
    for (const Case& c : cases) {
        // Removes what the previous case left, so a case without a copy really starts with none.
        QFile::remove(file);
        if (!c.onDisk.isEmpty()) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.onDisk);
        }
        server().route(CardDatabaseClient::cardNamesPath(), c.answer);
        // A client per case keeps answers held in memory from reaching the next one.
        CardDatabaseClient fresh(network, clock, fixtures.url());
        Slot<QStringList> names;
        fresh.cardNames(file, nullptr, names.callback());
        ASSERT_TRUE(runUntil([&] { return names.arrived(); }));
        EXPECT_FALSE(names.answer->ok()) << c.error.toStdString();
        EXPECT_EQ(names.answer->error, c.error);
        // A failure leaves any broken copy as it was and writes nothing new.
        EXPECT_EQ(QFile::exists(file), !c.onDisk.isEmpty()) << c.error.toStdString();
    }
}
