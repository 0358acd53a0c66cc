/*
 * Checks which addresses the HTTP host lets a request reach and which addresses may be opened
 * outside the program. Starting a request gives either a reply or a refusal text, and the scope is
 * applied again to each redirect tested here. Requests that are really sent go to a local server,
 * whose log shows what arrived.
 */
#include "core/hosthttp.h"

#include "support/localhttpserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace hl;

TEST(HostHttp, DeckScopeAdmitsOnlyTheDeckApis)
{
    HostHttp::Headers none;
    QNetworkAccessManager network;
    // With no patterns given, the scope is the built-in one for the deck services.
    HostHttp http(network);
    // Scheme, host, port, user info and path must all fit. The host is compared whole and without
    // regard to case, so a name that merely begins with the right one fails. The path counts as
    // resolved: /api/../decks/1 means /decks/1 and lies outside /api/.
    const struct {
        const char* url;
        bool admitted;
    } cases[] = {
        {"https://archidekt.com/api/decks/123/", true},
        {"https://ARCHIDEKT.com/api/decks/1/", true},
        {"https://api2.moxfield.com/v3/decks/all/abc", true},
        {"https://archidekt.com/decks/123", false},           // outside /api/
        {"https://archidekt.com/api/../decks/1", false},      // path escape
        {"http://archidekt.com/api/decks/1", false},          // not https
        {"https://archidekt.com:8443/api/decks/1", false},    // other port
        {"https://archidekt.com.evil.org/api/x", false},      // look-alike host
        {"https://user@archidekt.com/api/x", false},          // user info
        {"https://api.scryfall.com/cards/named?exact=x", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http.inScope(QUrl(QString::fromLatin1(c.url))), c.admitted) << c.url;
}

TEST(HostHttp, RefusesOutOfScopeWithTheAddressInTheError)
{
    QNetworkAccessManager network;
    HostHttp http(network);
    auto result = http.start({"GET", QUrl("https://api.scryfall.com/cards/named?exact=Opt"), {}, {}});
    // The refusal comes back at once as text, with no reply object to wait for or delete.
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_TRUE(std::get<QString>(result).contains("https://api.scryfall.com/cards/named?exact=Opt"));
}

TEST(HostHttp, SendsProductTokenUnlessCallerGivesUserAgent)
{
    test::LocalHttpServer server;
    server.route("/api/deck", test::HttpAnswer{200, R"({"ok":true})"});
    QNetworkAccessManager network;
    // The local server speaks plain http on a port of its own, which the default scope refuses, so
    // the test passes its own pattern.
    HostHttp http(network, {HttpScopePattern::parse(server.url("/api/*").toString())});

    // The empty agent stands for a caller who sets no header and gets the product token; the other
    // must arrive unchanged.
    for (const QByteArray& agent : {QByteArray(), QByteArray("Custom/1")}) {
        HostHttp::Headers headers;
        if (!agent.isEmpty())
            headers.append({"User-Agent", agent});
        auto result = http.start({"GET", server.url("/api/deck"), headers, {}});
        ASSERT_TRUE(std::holds_alternative<QNetworkReply*>(result));
        QNetworkReply* reply = std::get<QNetworkReply*>(result);
        // The spy is in place before the event loop runs, so the finished signal cannot be missed.
        QSignalSpy done(reply, &QNetworkReply::finished);
        ASSERT_TRUE(done.wait(5000));
        EXPECT_EQ(reply->readAll(), R"({"ok":true})");
        EXPECT_EQ(server.requests().last().headers.value("user-agent"),
                  agent.isEmpty() ? HostHttp::productToken() : agent);
        reply->deleteLater();
    }
}

TEST(HostHttp, FollowsRedirectsOnlyInsideTheScope)
{
    test::LocalHttpServer server;
    server.route("/api/final", test::HttpAnswer{200, "final"});
    server.route("/api/inside", test::HttpAnswer{302, "", "text/plain", {{"Location", "/api/final"}}});
    // The target exists and would answer 200, so an error can only come from the redirect being
    // refused.
    server.route("/api/outside", test::HttpAnswer{302, "", "text/plain", {{"Location", "/private/secret"}}});
    server.route("/private/secret", test::HttpAnswer{200, "secret"});
    QNetworkAccessManager network;
    HostHttp http(network, {HttpScopePattern::parse(server.url("/api/*").toString())});

    auto inside = std::get<QNetworkReply*>(http.start({"GET", server.url("/api/inside"), {}, {}}));
    QSignalSpy insideDone(inside, &QNetworkReply::finished);
    ASSERT_TRUE(insideDone.wait(5000));
    EXPECT_EQ(inside->readAll(), "final");
    // After a redirect the reply carries the final address, not the requested one.
    EXPECT_EQ(inside->url().path(), "/api/final");

    auto outside = std::get<QNetworkReply*>(http.start({"GET", server.url("/api/outside"), {}, {}}));
    QSignalSpy outsideDone(outside, &QNetworkReply::finished);
    ASSERT_TRUE(outsideDone.wait(5000));
    EXPECT_NE(outside->error(), QNetworkReply::NoError);
    EXPECT_NE(outside->readAll(), "secret");
    // The server's log shows that the request was never sent, which an unread answer alone would
    // not prove.
    for (const auto& seen : server.requests())
        EXPECT_NE(seen.target, "/private/secret");
    inside->deleteLater();
    outside->deleteLater();
}

TEST(OpenAddress, OnlyMailTelAndWebAddressesOpen)
{
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://scryfall.com/card/x", true}, {"http://example.org", true}, {"mailto:a@b.c", true},
        {"tel:+4912345", true},                {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"ftp://host/x", false},               {"hearthlark:?room=ABCD", false}, {"", false},
        {"https://", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOpenableAddress(QUrl(QString::fromLatin1(c.url))), c.ok) << c.url;
}
