/*
 * Turns pasted decklists and deck links into decks against a local server that plays the card
 * database and both deck services. A link is first fetched from its service; the names then go to
 * the card database, which supplies their full form, and the result comes back through a callback
 * as a deck or an error. The fixture class joins the clients to one server and one clock moved by
 * hand, so tests can also look at the requests sent and run into timeouts without waiting. Later
 * tests read a service's JSON directly and check how environment variables move the service
 * addresses and the scope of allowed requests.
 */
#include "cards/deckimporter.h"

#include "cards/deckserviceclient.h"
#include "cardtestsupport.h"
#include "core/hosthttp.h"
#include "support/cardfixtureserver.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::cards;

namespace {

// Members are built in the order of declaration. The server comes first because its address goes
// into the scope and the clients, and the importer last because it is given both clients and the
// clock.
class DeckImporterTest : public ::testing::Test {
protected:
    // Both deck services live on the one server and are told apart by path, /api/ or /v3/. The
    // scope covers those two paths only; the card client works on the network object directly and
    // needs no entry in it.
    DeckImporterTest()
        : fixtures(test::cardFixtures()),
          http(network, {HttpScopePattern::parse(fixtures.base() + "/api/*"), HttpScopePattern::parse(fixtures.base() + "/v3/*")}),
          cards(network, clock, fixtures.url()),
          services(http, clock, {fixtures.url(), fixtures.url()}),
          importer(cards, services, clock)
    {
    }

    // The answer stays unset until the callback has run, which keeps "not answered yet" apart from
    // "answered with an error".
    struct Run {
        QStringList progress;
        std::optional<Answer<DeckList>> answer;
    };
    // Starts an import and moves the clock along until the answer is in. The callbacks refer to
    // the local run, which is why the wait happens here and is not left to the caller.
    Run import(const QString& text)
    {
        Run run;
        importer.import(text, nullptr, [&run](const QString& p) { run.progress << p; },
                        [&run](const Answer<DeckList>& a) { run.answer = a; });
        EXPECT_TRUE(test::runUntil(clock, [&run] { return run.answer.has_value(); }));
        return run;
    }
    test::LocalHttpServer& server() { return fixtures.server(); }

    test::CardFixtureServer fixtures;
    QNetworkAccessManager network;
    ManualClock clock;
    HostHttp http;
    CardDatabaseClient cards;
    DeckServiceClient services;
    DeckImporter importer;
};

// Keeps the deck's order, so comparing these lists checks the order of the entries too.
QStringList entryNames(const DeckList& deck)
{
    QStringList names;
    for (const DeckEntry& e : deck.cards)
        names << e.name;
    return names;
}

} // namespace

TEST_F(DeckImporterTest, ImportsTextWithCanonicalNamesTokensAndVocabulary)
{
    // Mixes the forms a pasted export can have: section headings, other letter case, a set code
    // with a number, a foil mark and a card given on two lines.
    const Run run = import(QStringLiteral(
        "About\n"
        "Name My Brew\n"
        "\n"
        "Commander\n"
        "1 atraxa, praetors' voice\n"
        "\n"
        "Deck\n"
        "4 Lightning Bolt\n"
        "2 lightning bolt\n"
        "1 Delver of Secrets\n"
        "1 Dockside Extortionist (C19) 24\n"
        "1 Smothering Tithe\n"
        "1 Gilded Goose *F*\n"
        "1 Avenger of Zendikar\n"
        "Sideboard\n"
        "1 Sol Ring\n"));
    ASSERT_TRUE(run.answer->ok()) << run.answer->error.toStdString();
    // Nine names are sent: seven cards, with the two Lightning Bolt lines counted once, plus About
    // and Name My Brew, which are taken for card names. The sideboard's Sol Ring isn't among them.
    EXPECT_EQ(run.progress, QStringList{"Checking 9 cards with Scryfall…"});
    const DeckList& deck = *run.answer->value;
    // The name line of the export isn't read as a title, so the deck gets the default one.
    EXPECT_EQ(deck.name, "My deck");
    EXPECT_EQ(deck.source, "text");
    EXPECT_EQ(deck.url, "");
    EXPECT_EQ(deck.importedAt, clock.nowMs());
    EXPECT_EQ(entryNames(deck), (QStringList{"Atraxa, Praetors' Voice", "Lightning Bolt", "Delver of Secrets // Insectile Aberration",
                                             "Dockside Extortionist", "Smothering Tithe", "Gilded Goose", "Avenger of Zendikar"}));
    // Lines that differ only in case end up in one entry: 4 + 2 = 6.
    EXPECT_EQ(deck.cards[1].count, 6);
    EXPECT_TRUE(deck.cards[0].commander);
    // Counts copies, not entries: six Lightning Bolts and one each of the six other cards make 12.
    EXPECT_EQ(deck.size(), 12);
    EXPECT_EQ(deck.commanders, QStringList{"Atraxa, Praetors' Voice"});
    // Sorted and without repeats. Dockside Extortionist and Smothering Tithe both make Treasure,
    // which is listed once, and last, although they stand before Gilded Goose in the deck.
    EXPECT_EQ(deck.tokens, (QStringList{"Food", "Plant", "Treasure"}));
    // The card names come in deck order, a two-faced card being followed by each of its faces, and
    // the tokens come at the end: 7 + 2 + 3 = 12 names.
    EXPECT_EQ(deck.names, (QStringList{"Atraxa, Praetors' Voice", "Lightning Bolt", "Delver of Secrets // Insectile Aberration",
                                       "Delver of Secrets", "Insectile Aberration", "Dockside Extortionist", "Smothering Tithe",
                                       "Gilded Goose", "Avenger of Zendikar", "Food", "Plant", "Treasure"}));
    // Names the card database doesn't know are reported as they were written and don't make the
    // import fail.
    EXPECT_EQ(deck.unknown, (QStringList{"About", "Name My Brew"}));

    // Only front faces are sent, once each.
    ASSERT_EQ(server().requests().size(), 1);
    const QJsonArray sent = QJsonDocument::fromJson(server().requests().first().body).object().value("identifiers").toArray();
    EXPECT_EQ(sent.size(), 9);
    // Place 4, counted from 0, comes after About, Name My Brew, Atraxa and Lightning Bolt.
    EXPECT_EQ(sent.at(4).toObject().value("name").toString(), "Delver of Secrets");
}

TEST_F(DeckImporterTest, BothFacesOrTheFrontFaceMatchTheSameCard)
{
    // Full name or lower-case front face, the entry takes the name from the card database, so both
    // lines must give equal decks.
    for (const QString& line : {QStringLiteral("1 Delver of Secrets // Insectile Aberration"), QStringLiteral("1 delver of secrets")}) {
        SCOPED_TRACE(line.toStdString());
        const Run run = import(line);
        ASSERT_TRUE(run.answer->ok());
        EXPECT_EQ(entryNames(*run.answer->value), QStringList{"Delver of Secrets // Insectile Aberration"});
        EXPECT_EQ(run.answer->value->names,
                  (QStringList{"Delver of Secrets // Insectile Aberration", "Delver of Secrets", "Insectile Aberration"}));
        EXPECT_TRUE(run.answer->value->unknown.isEmpty());
    }
}

TEST_F(DeckImporterTest, KeepsOnlyTheFirstTwoCommanders)
{
    const Run run = import(QStringLiteral(
        "1 Thrasios, Triton Hero [Commander]\n1 Tymna the Weaver [Commander]\n1 Atraxa, Praetors' Voice [Commander]\n"));
    ASSERT_TRUE(run.answer->ok());
    // The third card loses only its place as commander; it stays in the deck, which still has
    // three entries.
    EXPECT_EQ(run.answer->value->commanders, (QStringList{"Thrasios, Triton Hero", "Tymna the Weaver"}));
    EXPECT_EQ(run.answer->value->cards.size(), 3);
}

TEST_F(DeckImporterTest, ImportsAnArchidektDeck)
{
    // The spaces and the line break around the link must not keep it from being recognised, and
    // the deck stores it without them.
    const QString link = QStringLiteral("  https://archidekt.com/decks/1234567/atraxa_superfriends \n");
    const Run run = import(link);
    ASSERT_TRUE(run.answer->ok()) << run.answer->error.toStdString();
    // Six names are checked: the five that become entries and the one reported as unknown.
    EXPECT_EQ(run.progress, (QStringList{"Reading the deck from Archidekt…", "Checking 6 cards with Scryfall…"}));
    const DeckList& deck = *run.answer->value;
    EXPECT_EQ(deck.name, "Atraxa Superfriends");
    EXPECT_EQ(deck.source, "Archidekt");
    EXPECT_EQ(deck.url, link.trimmed());
    EXPECT_EQ(entryNames(deck), (QStringList{"Atraxa, Praetors' Voice", "Sol Ring", "Island", "Command Tower",
                                             "Jace, Vryn's Prodigy // Jace, Telepath Unbound"}));
    EXPECT_EQ(deck.cards[2].count, 8);
    EXPECT_EQ(deck.commanders, QStringList{"Atraxa, Praetors' Voice"});
    EXPECT_EQ(deck.unknown, QStringList{"Sir Not-Appearing-In-This-Database"});

    const test::HttpSeen& fetch = server().requests().first();
    // Only the number is taken from the link; the deck's title behind it is left out of the
    // request.
    EXPECT_EQ(fetch.target, "/api/decks/1234567/");
    EXPECT_EQ(fetch.headers.value("accept"), "application/json");
}

TEST_F(DeckImporterTest, ImportsAMoxfieldDeckFoundAmongCardLines)
{
    // A link anywhere in the text decides the import. The Sol Ring and Island lines around it
    // don't reach the deck, as the entries below show.
    const Run run = import(QStringLiteral("1 Sol Ring\nhttps://www.moxfield.com/decks/goose-Food_1\n1 Island\n"));
    ASSERT_TRUE(run.answer->ok()) << run.answer->error.toStdString();
    EXPECT_EQ(run.progress.first(), "Reading the deck from Moxfield…");
    const DeckList& deck = *run.answer->value;
    EXPECT_EQ(deck.name, "Goose & Friends");
    EXPECT_EQ(deck.source, "Moxfield");
    // The id goes out exactly as written, with its capital letter, hyphen and underscore.
    EXPECT_EQ(server().requests().first().target, "/v3/decks/all/goose-Food_1");
    // Commanders first, then companions, then the main deck in the answer's order (its card keys
    // are not in sorted order); the sideboard is not read.
    EXPECT_EQ(entryNames(deck), (QStringList{"Avenger of Zendikar", "Birds of Paradise", "Gilded Goose", "Dockside Extortionist",
                                             "Forest", "Delver of Secrets // Insectile Aberration"}));
    EXPECT_EQ(deck.commanders, QStringList{"Avenger of Zendikar"});
    EXPECT_EQ(deck.tokens, (QStringList{"Food", "Plant", "Treasure"}));
    // Copies again, not entries: the six names above stand for 17 cards.
    EXPECT_EQ(deck.size(), 17);
}

TEST_F(DeckImporterTest, FailsWithTheFormsMessages)
{
    // A wrapped message is a fixed opening, a reason in brackets and this ending. The table gives
    // only the start of the reason, so its exact wording can go on freely.
    const QString wrapSuffix = QStringLiteral("). Paste the deck's text export instead.");
    // A row's setup replaces a route before the import; rows without one meet the fixture's usual
    // answers. Archidekt tells a missing deck from other failures, while a refusal and an unknown
    // deck at Moxfield lead to the same advice. One unreadable card fails the whole deck: a
    // quantity given as the text "1" is enough. A deck whose cards are all excluded counts as
    // having none, just like blank text.
    const struct {
        const char* name;
        const char* text;
        std::function<void(test::LocalHttpServer&)> setup;
        const char* message; // exact, or the wrapped reason when it starts with '('
    } cases[] = {
        {"archidekt 404", "https://archidekt.com/decks/999", {}, "No Archidekt deck with that id (is it private?)."},
        {"archidekt 500", "https://archidekt.com/decks/1", [](auto& s) { s.route("/api/decks/*", test::HttpAnswer{500, "boom", "text/plain", {}}); },
         "Archidekt answered 500."},
        {"moxfield 403", "https://moxfield.com/decks/goose-Food_1", [](auto& s) { s.route("/v3/decks/all/*", test::HttpAnswer{403, "", "text/html", {}}); },
         "Moxfield doesn't let apps read decks. In Moxfield, open the deck, choose Export, copy the text and paste it here."},
        {"moxfield unknown", "https://moxfield.com/decks/nope", {},
         "Moxfield doesn't let apps read decks. In Moxfield, open the deck, choose Export, copy the text and paste it here."},
        {"not json", "https://archidekt.com/decks/1", [](auto& s) { s.route("/api/decks/*", test::HttpAnswer{200, "<html>", "text/html", {}}); }, "("},
        {"not a deck", "https://archidekt.com/decks/1", [](auto& s) { s.route("/api/decks/*", test::HttpAnswer{200, R"({"cards":5})", "application/json", {}}); },
         "(the answer is not a deck"},
        {"unreadable card", "https://archidekt.com/decks/1",
         [](auto& s) { s.route("/api/decks/*", test::HttpAnswer{200, R"({"name":"X","cards":[{"quantity":1,"card":{}}]})", "application/json", {}}); },
         "(card 1 of the answer cannot be read"},
        {"moxfield shape", "https://moxfield.com/decks/a",
         [](auto& s) { s.route("/v3/decks/all/*", test::HttpAnswer{200, R"({"name":"X","boards":{"mainboard":{"cards":{"k":{"quantity":"1","card":{"name":"Forest"}}}}}})", "application/json", {}}); },
         "(card 1 of the answer cannot be read"},
        {"every card excluded", "https://archidekt.com/decks/1",
         [](auto& s) { s.route("/api/decks/*", test::HttpAnswer{200, R"({"name":"X","categories":[{"name":"Maybe","includedInDeck":false}],"cards":[{"quantity":1,"categories":["Maybe"],"card":{"oracleCard":{"name":"Sol Ring"}}}]})", "application/json", {}}); },
         "No cards found. Paste a decklist with one card per line, like \"1 Sol Ring\"."},
        {"other address", "  https://tappedout.net/mtg-decks/goose/  ", {},
         "Only Archidekt and Moxfield links are understood. Paste the decklist as text instead."},
        {"no cards", "Sideboard\n1 Sol Ring\n\n", {}, "No cards found. Paste a decklist with one card per line, like \"1 Sol Ring\"."},
        {"blank", "   ", {}, "No cards found. Paste a decklist with one card per line, like \"1 Sol Ring\"."},
        {"card database", "1 Sol Ring", [](auto& s) { s.route("/cards/collection", test::CardFixtureServer::error(503, "The service is resting.")); },
         "The service is resting."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own server and clients, so a route replaced for one row can't affect
        // the next. Only the network object and the clock are shared.
        test::CardFixtureServer fresh(test::cardFixtures());
        HostHttp freshHttp(network, {HttpScopePattern::parse(fresh.base() + "/api/*"), HttpScopePattern::parse(fresh.base() + "/v3/*")});
        CardDatabaseClient freshCards(network, clock, fresh.url());
        DeckServiceClient freshServices(freshHttp, clock, {fresh.url(), fresh.url()});
        DeckImporter freshImporter(freshCards, freshServices, clock);
        // Rows with {} hold an empty function, which tests as false and must not be called.
        if (c.setup)
            c.setup(fresh.server());
        std::optional<Answer<DeckList>> answer;
        freshImporter.import(QString::fromUtf8(c.text), nullptr, [](const QString&) { }, [&answer](const Answer<DeckList>& a) { answer = a; });
        ASSERT_TRUE(test::runUntil(clock, [&answer] { return answer.has_value(); }));
        ASSERT_FALSE(answer->ok());
        const QString message = QString::fromUtf8(c.message);
        // A bracket marks a wrapped reason. The "not json" row has nothing but the bracket, so it
        // leaves the reason itself open and checks only the words around it.
        if (message.startsWith(u'(')) {
            EXPECT_TRUE(answer->error.startsWith("Couldn't read that deck from here " + message)) << answer->error.toStdString();
            EXPECT_TRUE(answer->error.endsWith(wrapSuffix)) << answer->error.toStdString();
        } else {
            EXPECT_EQ(answer->error, message);
        }
    }
}

TEST_F(DeckImporterTest, RefusalsAndNetworkFailuresAreWrapped)
{
    // Out of the HTTP service's scope.
    HostHttp narrow(network, {HttpScopePattern::parse(QStringLiteral("https://archidekt.com/api/*"))});
    DeckServiceClient refused(narrow, clock, {fixtures.url(), fixtures.url()});
    std::optional<Answer<ServiceDeck>> answer;
    // Calls the service client without an importer, which shows that the wrapping is already done
    // at this level.
    refused.fetch(*DeckLink::recognize("https://archidekt.com/decks/1234567"), nullptr, [&answer](const Answer<ServiceDeck>& a) { answer = a; });
    ASSERT_TRUE(test::waitFor([&answer] { return answer.has_value(); }));
    EXPECT_EQ(answer->error, "Couldn't read that deck from here (Address not allowed: " + fixtures.base()
                                 + "/api/decks/1234567/). Paste the deck's text export instead.");

    // Nobody listening.
    quint16 closedPort = 0;
    {
        // This server exists only to obtain a port number. It is destroyed at the end of the
        // block, so nobody listens on that port afterwards.
        test::LocalHttpServer gone;
        closedPort = gone.port();
    }
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    // The scope includes the closed port on purpose; otherwise the request would be refused as out
    // of scope and never get as far as a failed connection.
    HostHttp open(network, {HttpScopePattern::parse(closed.toString() + "/api/*")});
    DeckServiceClient offline(open, clock, {closed, closed});
    // An answer left over from the request before would end the wait below at once.
    answer.reset();
    offline.fetch(*DeckLink::recognize("https://archidekt.com/decks/1"), nullptr, [&answer](const Answer<ServiceDeck>& a) { answer = a; });
    ASSERT_TRUE(test::waitFor([&answer] { return answer.has_value(); }));
    EXPECT_TRUE(answer->error.startsWith("Couldn't read that deck from here (")) << answer->error.toStdString();

    // A service that never answers fails after the timeout.
    server().hold();
    answer.reset();
    services.fetch(*DeckLink::recognize("https://archidekt.com/decks/1234567"), nullptr, [&answer](const Answer<ServiceDeck>& a) { answer = a; });
    // The request must be at the server before the clock moves, so that it is an open request that
    // times out.
    ASSERT_TRUE(test::waitFor([this] { return server().heldCount() == 1; }));
    // The timeout runs on the clock moved by hand, so one step of exactly this length has to end
    // the request.
    clock.advance(DeckServiceClient::kTimeoutMs);
    ASSERT_TRUE(test::waitFor([&answer] { return answer.has_value(); }));
    EXPECT_TRUE(answer->error.startsWith("Couldn't read that deck from here (")) << answer->error.toStdString();
    server().release();
}

TEST(DeckServiceAnswers, ArchidektCategoriesDecideInclusionAndCommanders)
{
    // One excluded category is enough to drop a card: Sol Ring is in both In and Out, and is left
    // out. A category that doesn't say whether it is included counts as included, and so does a
    // card without categories. A quantity of 0 drops Forest, and 2.7 is cut down to 2.
    const auto read = DeckServiceClient::readArchidekt(QJsonDocument::fromJson(R"({
        "name": "Cats",
        "categories": [{"name": "Out", "includedInDeck": false}, {"name": "In", "includedInDeck": true}, {"name": "Unsaid"}],
        "cards": [
            {"quantity": 1, "categories": ["Partner Commander"], "card": {"oracleCard": {"name": "Tymna the Weaver"}}},
            {"quantity": 2, "categories": ["In", "Out"], "card": {"oracleCard": {"name": "Sol Ring"}}},
            {"quantity": 3, "categories": ["Unsaid"], "card": {"oracleCard": {"name": "Island"}}},
            {"quantity": 1, "card": {"oracleCard": {"name": "Island"}}},
            {"quantity": 0, "categories": [], "card": {"oracleCard": {"name": "Forest"}}},
            {"quantity": 2.7, "categories": ["commander"], "card": {"oracleCard": {"name": "Thrasios, Triton Hero"}}}
        ]})").object());
    ASSERT_TRUE(std::holds_alternative<ServiceDeck>(read));
    const ServiceDeck& deck = std::get<ServiceDeck>(read);
    EXPECT_EQ(deck.name, "Cats");
    // The reader keeps one entry per card of the answer, so Island stands here twice, with 3 and
    // with 1, and isn't added up to 4.
    EXPECT_EQ(deck.deck.entries, (QList<DeckEntry>{{"Tymna the Weaver", 1, true}, {"Island", 3, false}, {"Island", 1, false},
                                                   {"Thrasios, Triton Hero", 2, true}}));
    // "Partner Commander" and "commander" both mark a commander, so neither the whole category
    // name nor its case has to match.
    EXPECT_EQ(deck.deck.commanders, (QStringList{"Tymna the Weaver", "Thrasios, Triton Hero"}));
}

namespace {
// Sets the deck service variables for one scope and restores them after.
class DeckServiceEnvironment {
public:
    // Both variables are dealt with every time, so a value from outside can't slip into a test
    // that names only one. The object must exist before the configuration is read.
    DeckServiceEnvironment(const QByteArray& archidekt, const QByteArray& moxfield)
    {
        set(DeckServiceClient::kArchidektVariable, archidekt);
        set(DeckServiceClient::kMoxfieldVariable, moxfield);
    }
    ~DeckServiceEnvironment()
    {
        qunsetenv(DeckServiceClient::kArchidektVariable);
        qunsetenv(DeckServiceClient::kMoxfieldVariable);
    }

private:
    static void set(const char* name, const QByteArray& value)
    {
        // Null and empty differ here: {} is null and removes the variable, while QByteArray("") is
        // set as an empty value. The tests below use both.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
};

// One matching pattern is enough, and an empty scope admits nothing.
bool admits(const QList<HttpScopePattern>& scope, const char* url)
{
    return std::any_of(scope.begin(), scope.end(), [url](const HttpScopePattern& p) { return p.admits(QUrl(QString::fromUtf8(url))); });
}
} // namespace

TEST(DeckServiceConfig, AddressesFromTheEnvironmentWidenTheScopeToThemOnly)
{
    {
        DeckServiceEnvironment env({}, {});
        const auto config = DeckServiceClient::Config::fromEnvironment();
        EXPECT_EQ(config.archidektApi, QUrl("https://archidekt.com"));
        EXPECT_EQ(config.moxfieldApi, QUrl("https://api2.moxfield.com"));
        // With neither variable set, the scope is the standard one with nothing added.
        EXPECT_EQ(config.scope().size(), HostHttp::deckScope().size());
        EXPECT_FALSE(admits(config.scope(), "http://127.0.0.1:8790/api/decks/1/"));
    }
    {
        // Moves Archidekt alone; the null value leaves Moxfield at its usual address.
        DeckServiceEnvironment env("http://127.0.0.1:8790/", {});
        const auto config = DeckServiceClient::Config::fromEnvironment();
        EXPECT_EQ(config.archidektApi, QUrl("http://127.0.0.1:8790/"));
        EXPECT_EQ(config.moxfieldApi, QUrl("https://api2.moxfield.com"));
        const auto scope = config.scope();
        // The refused addresses lie close to the admitted one and differ in path, port, scheme,
        // user name or host. The one with "../.." begins with an allowed path but leads to
        // /cards/x, so comparing the beginning of the text would not do. The host is compared by
        // name, so another name for the same machine is refused.
        const struct {
            const char* url;
            bool admitted;
        } cases[] = {
            {"http://127.0.0.1:8790/api/decks/1234567/", true},
            {"https://archidekt.com/api/decks/1/", true}, // the real services stay in scope
            {"https://api2.moxfield.com/v3/decks/all/x", true},
            {"http://127.0.0.1:8790/v3/decks/all/x", false}, // Moxfield was not moved there
            {"http://127.0.0.1:8790/cards/named?exact=Sol", false},
            {"http://127.0.0.1:8790/api/decks/../../cards/x", false},
            {"http://127.0.0.1:8791/api/decks/1/", false},
            {"https://127.0.0.1:8790/api/decks/1/", false},
            {"http://user@127.0.0.1:8790/api/decks/1/", false},
            {"http://localhost:8790/api/decks/1/", false},
        };
        for (const auto& c : cases)
            EXPECT_EQ(admits(scope, c.url), c.admitted) << c.url;
    }
    {
        // A path in the variable becomes part of the scope: with /fixtures as the base,
        // /fixtures/api/ is admitted but /api/ on the same host is not. The second value is an
        // IPv6 address, whose brackets keep it apart from the port.
        DeckServiceEnvironment env("http://127.0.0.1:8790/fixtures", "http://[::1]:9000");
        const auto config = DeckServiceClient::Config::fromEnvironment();
        EXPECT_TRUE(admits(config.scope(), "http://127.0.0.1:8790/fixtures/api/decks/7/"));
        EXPECT_FALSE(admits(config.scope(), "http://127.0.0.1:8790/api/decks/7/"));
        EXPECT_TRUE(admits(config.scope(), "http://[::1]:9000/v3/decks/all/abc"));
        // Moxfield's address opens only its own path, /v3/, and not the one that belongs to
        // Archidekt.
        EXPECT_FALSE(admits(config.scope(), "http://[::1]:9000/api/decks/7/"));
    }
    // What is no usable address leaves the service where it is.
    for (const QByteArray& bad : {QByteArray(""), QByteArray("ftp://127.0.0.1/"), QByteArray("nonsense"),
                                 QByteArray("http://user:pw@127.0.0.1:8790"), QByteArray("http:///path"), QByteArray("/api")}) {
        // The same value goes to both services. The list has an empty text, another scheme, text
        // without a scheme, an address with a user and password, one without a host and a bare
        // path.
        DeckServiceEnvironment env(bad, bad);
        const auto config = DeckServiceClient::Config::fromEnvironment();
        EXPECT_EQ(config.archidektApi, QUrl("https://archidekt.com")) << bad.toStdString();
        EXPECT_EQ(config.moxfieldApi, QUrl("https://api2.moxfield.com")) << bad.toStdString();
        // An unusable value must not widen the scope either; an added pattern would show as a
        // larger count.
        EXPECT_EQ(config.scope().size(), HostHttp::deckScope().size());
    }
}

TEST(DeckServiceConfig, DeckLinksCanBeTriedAgainstTheFixtureService)
{
    test::CardFixtureServer fixtures(test::cardFixtures());
    // The order matters: the server has to exist to give its address, and the variables have to be
    // set before the configuration is read from them.
    DeckServiceEnvironment env(fixtures.base().toUtf8(), fixtures.base().toUtf8());
    const auto config = DeckServiceClient::Config::fromEnvironment();
    QNetworkAccessManager network;
    ManualClock clock;
    // The scope is taken from the configuration and not written out as in DeckImporterTest, so
    // this checks that the addresses and the scope made from the same variables fit together.
    HostHttp http(network, config.scope());
    CardDatabaseClient cards(network, clock, fixtures.url());
    DeckServiceClient services(http, clock, config);
    DeckImporter importer(cards, services, clock);
    // The links still name the public sites; only the requests made for them go to the fixture
    // server.
    for (const QString& link : {QStringLiteral("https://archidekt.com/decks/1234567/goose"), QStringLiteral("https://www.moxfield.com/decks/goose-Food_1")}) {
        std::optional<Answer<DeckList>> answer;
        importer.import(link, nullptr, [](const QString&) { }, [&answer](const Answer<DeckList>& a) { answer = a; });
        ASSERT_TRUE(test::runUntil(clock, [&answer] { return answer.has_value(); }));
        ASSERT_TRUE(answer->ok()) << link.toStdString() << ": " << answer->error.toStdString();
        EXPECT_FALSE(answer->value->cards.isEmpty());
    }
}
