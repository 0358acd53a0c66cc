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
        {R"({"kind":"other"})", false},
        {R"("text")", false},
    };
    for (const Case& c : cases) {
        const auto parsed = NegotiationMessage::parse(*hl::parseJsonText(QByteArray(c.json)));
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.json;
        if (parsed) {
            EXPECT_EQ(NegotiationMessage::parse(parsed->toJson())->toJson(), parsed->toJson()) << c.json;
        }
    }
}

TEST(NegotiationMessage, WritesTheStandardJsonForms)
{
    EXPECT_EQ(NegotiationMessage::description("offer", "v=0").toJson(),
              (QJsonObject{{"kind", "description"}, {"description", QJsonObject{{"type", "offer"}, {"sdp", "v=0"}}}}));
    EXPECT_EQ(NegotiationMessage::endOfIceCandidates().toJson(),
              (QJsonObject{{"kind", "candidate"}, {"candidate", QJsonValue::Null}}));
    EXPECT_EQ(NegotiationMessage::iceCandidate("candidate:x", "1", 1).toJson(),
              (QJsonObject{{"kind", "candidate"},
                           {"candidate", QJsonObject{{"candidate", "candidate:x"}, {"sdpMid", "1"}, {"sdpMLineIndex", 1}}}}));
    const auto empty = NegotiationMessage::parse(QJsonObject{{"kind", "candidate"}, {"candidate", QJsonObject{{"candidate", ""}}}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->endOfCandidates);
}

TEST(NegotiationMessage, TellsWhichConnectionWroteADescription)
{
    struct Case {
        const char* sdp;
        const char* fingerprint;
    };
    const std::vector<Case> cases = {
        {"v=0\r\na=group:BUNDLE 0\r\na=fingerprint:sha-256 AB:CD:EF\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n", "sha-256 AB:CD:EF"},
        {"v=0\nm=video 9 UDP/TLS/RTP/SAVPF 96\na=fingerprint:sha-1 01:02\na=fingerprint:sha-256 FF\n", "sha-1 01:02"},
        {"a=fingerprint:sha-256 AB", "sha-256 AB"},
        {"v=0\r\na=setup:actpass\r\n", ""},
        {"v=0\r\nxa=fingerprint:sha-256 AB\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NegotiationMessage::description("offer", c.sdp).fingerprint(), c.fingerprint) << c.sdp;
    EXPECT_EQ(NegotiationMessage::iceCandidate("a=fingerprint:sha-256 AB", "0", 0).fingerprint(), "");
}
