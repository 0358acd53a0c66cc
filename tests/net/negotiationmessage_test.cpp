/*
 * Pins down the JSON form of negotiation messages in both directions. A table of texts fixes what
 * parse must take or refuse, and each accepted row is also encoded and parsed again; further tests
 * fix the exact objects that toJson writes and the handling of the two connection ids. The tests
 * share no state and need neither a server nor an event loop.
 */
#include "core/json.h"
#include "net/negotiationmessage.h"

#include <gtest/gtest.h>

using hl::net::NegotiationMessage;

TEST(NegotiationMessage, ReadsWhatPeersSendAndRefusesTheRest)
{
    struct Case {
        const char* json;
        bool accepted;
    };
    // Near misses sit side by side: an empty sdp passes but a missing one fails, and a null
    // candidate passes but an absent key fails. The index must be a whole number from zero up, so
    // -1 and 1.5 fail. The connection ids may be left out, but must be strings when present.
    const std::vector<Case> cases = {
        {R"({"kind":"description","description":{"type":"offer","sdp":"v=0"}})", true},
        {R"({"kind":"description","description":{"type":"answer","sdp":""}})", true},
        {R"({"kind":"description","description":{"type":"rollback","sdp":""}})", false},
        {R"({"kind":"description","description":{"type":"offer"}})", false},
        {R"({"kind":"description","description":"v=0"})", false},
        {R"({"kind":"candidate","candidate":null})", true},
        {R"({"kind":"candidate","candidate":{"candidate":"candidate:1 1 udp 1 127.0.0.1 9 typ host","sdpMid":"0","sdpMLineIndex":0}})", true},
        {R"({"kind":"candidate","candidate":{"candidate":"","sdpMid":"0","sdpMLineIndex":0}})", true},
        {R"({"kind":"candidate","candidate":{"candidate":"c","sdpMLineIndex":-1}})", false},
        {R"({"kind":"candidate","candidate":{"candidate":"c","sdpMLineIndex":1.5}})", false},
        {R"({"kind":"candidate","candidate":{"candidate":7}})", false},
        {R"({"kind":"candidate","candidate":{"candidate":"c","sdpMid":3}})", false},
        {R"({"kind":"candidate"})", false},
        {R"({"kind":"candidate","candidate":null,"connection":"a1","peerConnection":"b2"})", true},
        {R"({"kind":"description","description":{"type":"answer","sdp":""},"connection":"a1"})", true},
        {R"({"kind":"candidate","candidate":null,"connection":7})", false},
        {R"({"kind":"candidate","candidate":null,"peerConnection":null})", false},
        {R"({"kind":"other"})", false},
        {R"("text")", false},
    };
    for (const Case& c : cases) {
        // The result is dereferenced unchecked, so every row must be well-formed JSON; even "text"
        // is, and is refused only for not being an object.
        const auto parsed = NegotiationMessage::parse(*hl::parseJsonText(QByteArray(c.json)));
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.json;
        if (parsed) {
            // Compares two encodings, not the input text, since a row may omit fields or spell the
            // same meaning differently.
            EXPECT_EQ(NegotiationMessage::parse(parsed->toJson())->toJson(), parsed->toJson()) << c.json;
        }
    }
}

TEST(NegotiationMessage, WritesTheStandardJsonForms)
{
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(NegotiationMessage::description("offer", "v=0").toJson(),
              (QJsonObject{{"kind", "description"}, {"description", QJsonObject{{"type", "offer"}, {"sdp", "v=0"}}}}));
    EXPECT_EQ(NegotiationMessage::endOfIceCandidates().toJson(),
              (QJsonObject{{"kind", "candidate"}, {"candidate", QJsonValue::Null}}));
    EXPECT_EQ(NegotiationMessage::iceCandidate("candidate:x", "1", 1).toJson(),
              (QJsonObject{{"kind", "candidate"},
                           {"candidate", QJsonObject{{"candidate", "candidate:x"}, {"sdpMid", "1"}, {"sdpMLineIndex", 1}}}}));
    // An empty candidate string means the same as null here, even with no sdpMid or index.
    const auto empty = NegotiationMessage::parse(QJsonObject{{"kind", "candidate"}, {"candidate", QJsonObject{{"candidate", ""}}}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->endOfCandidates);
}

TEST(NegotiationMessage, CarriesTheIdsOfTheConnectionsItIsBetween)
{
    NegotiationMessage m = NegotiationMessage::description("answer", "v=0");
    m.connection = "b2";
    m.peerConnection = "a1";
    const QJsonObject json = m.toJson();
    EXPECT_EQ(json.value("connection"), "b2");
    EXPECT_EQ(json.value("peerConnection"), "a1");
    const auto back = NegotiationMessage::parse(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->connection, "b2");
    EXPECT_EQ(back->peerConnection, "a1");
    // An unset id is left out, not written as null, which parse would refuse.
    EXPECT_FALSE(NegotiationMessage::endOfIceCandidates().toJson().contains("connection"));
    // Apart from its 65-character id this matches an accepted row, so only the length can cause
    // the refusal.
    const auto tooLong = NegotiationMessage::parse(QJsonObject{
        {"kind", "candidate"}, {"candidate", QJsonValue::Null}, {"connection", QString(65, 'x')}});
    EXPECT_FALSE(tooLong);
}
