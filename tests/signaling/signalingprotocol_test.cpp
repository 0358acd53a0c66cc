/*
 * Pins the signaling protocol from both directions: what the make functions write, compared as
 * exact JSON text, and what the parse functions accept. The first two tests hold the wire text and
 * the names fixed as literals, so a changed constant fails here even if writer and reader still
 * agree with each other. The last two run tables through parsePeerInfo and parseJoin, where an
 * empty optional means the input was refused.
 */
#include "core/json.h"
#include "signaling/signalingprotocolv1.h"

#include <gtest/gtest.h>

namespace v1 = hl::signaling::v1;

// Every message of version 1 as it goes on the wire. A change here breaks programs and servers
// already out there: it needs a new version, or a field that old peers can ignore.
TEST(SignalingProtocolV1, MessagesAreExactlyThese)
{
    const QJsonArray peers{v1::makePeerInfo({"ben", "Ben"})};
    const QJsonArray ice{QJsonObject{{"urls", "turn:t:3478"}, {"username", "u"}, {"credential", "c"}}};
    // QJsonObject keeps its keys sorted, so the expected texts list them alphabetically whatever
    // order a maker inserts them in. Optional parts disappear when empty: a join with an empty
    // secret has no "secret" key, and a joined message without ICE servers or secret has neither
    // key, while "peers" stays as an empty array.
    const std::vector<std::pair<QJsonObject, const char*>> cases = {
        {v1::makeJoin({"ROOM", "ann", "Ann", ""}), R"({"name":"Ann","peerId":"ann","room":"ROOM","type":"join"})"},
        {v1::makeJoin({"ROOM", "ann", "Ann", "0123456789abcdef0123"}),
         R"({"name":"Ann","peerId":"ann","room":"ROOM","secret":"0123456789abcdef0123","type":"join"})"},
        {v1::makeSignal("ben", QJsonObject{{"kind", "candidate"}}),
         R"({"data":{"kind":"candidate"},"to":"ben","type":"signal"})"},
        {v1::makeLeave(), R"({"type":"leave"})"},
        {v1::makeJoined({}, {}, ""), R"({"peers":[],"type":"joined"})"},
        {v1::makeJoined(peers, ice, "server-chosen-secret-0123456789ab"),
         R"({"iceServers":[{"credential":"c","urls":"turn:t:3478","username":"u"}],)"
         R"("peers":[{"name":"Ben","peerId":"ben"}],"secret":"server-chosen-secret-0123456789ab","type":"joined"})"},
        {v1::makePeerJoined({"cat", "Cat"}), R"({"peer":{"name":"Cat","peerId":"cat"},"type":"peer-joined"})"},
        {v1::makePeerLeft("cat"), R"({"peerId":"cat","type":"peer-left"})"},
        {v1::makeRelayedSignal("ben", 7), R"({"data":7,"from":"ben","type":"signal"})"},
        {v1::makeError(v1::code::kRoomFull, "This game is full."),
         R"({"code":"room-full","message":"This game is full.","type":"error"})"},
    };
    // EXPECT rather than ASSERT, so one run reports each message that differs.
    for (const auto& [message, wire] : cases)
        EXPECT_EQ(hl::jsonText(message).toStdString(), wire);
}

// The message table above uses only one of the error codes, so the others are held fixed here
// alone.
TEST(SignalingProtocolV1, NamesAreExactlyThese)
{
    EXPECT_EQ(v1::kVersion, 1);
    const std::vector<std::pair<QLatin1String, const char*>> names = {
        {v1::type::kJoin, "join"},
        {v1::type::kSignal, "signal"},
        {v1::type::kLeave, "leave"},
        {v1::type::kJoined, "joined"},
        {v1::type::kPeerJoined, "peer-joined"},
        {v1::type::kPeerLeft, "peer-left"},
        {v1::type::kError, "error"},
        {v1::code::kRoomFull, "room-full"},
        {v1::code::kServerFull, "server-full"},
        {v1::code::kBadJoin, "bad-join"},
        {v1::code::kBadMessage, "bad-message"},
        {v1::code::kTooLarge, "too-large"},
        {v1::code::kNotJoined, "not-joined"},
    };
    for (const auto& [name, text] : names)
        EXPECT_EQ(QString(name).toStdString(), text);
}

// Only the peer id is required. A name that is missing or not a string becomes empty, but a peer
// id that is missing, empty or not a string makes the whole peer invalid.
TEST(SignalingProtocolV1, PeerInfoNeedsAPeerId)
{
    const std::vector<std::pair<QJsonValue, std::optional<v1::PeerInfo>>> cases = {
        {v1::makePeerInfo({"ben", "Ben"}), v1::PeerInfo{"ben", "Ben"}},
        {QJsonObject{{"peerId", "ben"}}, v1::PeerInfo{"ben", ""}},
        {QJsonObject{{"peerId", "ben"}, {"name", 5}}, v1::PeerInfo{"ben", ""}},
        {QJsonObject{{"peerId", ""}, {"name", "Ben"}}, std::nullopt},
        {QJsonObject{{"peerId", 5}}, std::nullopt},
        {QJsonObject{{"name", "Ben"}}, std::nullopt},
        {QJsonValue("ben"), std::nullopt},
        {QJsonValue(), std::nullopt},
    };
    for (const auto& [value, parsed] : cases)
        EXPECT_EQ(v1::parsePeerInfo(value), parsed) << hl::jsonText(value).toStdString();
}

// Lengths are tested on both sides of each limit: room and peer id pass at 64 and fail at 65, a
// name passes at 100 and fails at 101, and a secret passes from 16 to 128 and fails at 15 and 129.
TEST(SignalingProtocolV1, JoinsWithinTheBoundsParse)
{
    const QString secret16(16, 's');
    struct Case {
        const char* name;
        QJsonObject message;
        std::optional<v1::JoinRequest> parsed;
    };
    // An absent name or secret parses as empty, but one that is present with the wrong type
    // refuses the join. This is stricter than parsePeerInfo, which turns a numeric name into an
    // empty one.
    const std::vector<Case> cases = {
        {"all fields", v1::makeJoin({"R", "p", "N", secret16}), v1::JoinRequest{"R", "p", "N", secret16}},
        {"no name, no secret", {{"type", "join"}, {"room", "R"}, {"peerId", "p"}}, v1::JoinRequest{"R", "p", "", ""}},
        {"longest fields", v1::makeJoin({QString(64, 'r'), QString(64, 'p'), QString(100, 'n'), QString(128, 's')}),
         v1::JoinRequest{QString(64, 'r'), QString(64, 'p'), QString(100, 'n'), QString(128, 's')}},
        {"empty room", v1::makeJoin({"", "p", "N", ""}), std::nullopt},
        {"empty peer id", v1::makeJoin({"R", "", "N", ""}), std::nullopt},
        {"room too long", v1::makeJoin({QString(65, 'r'), "p", "N", ""}), std::nullopt},
        {"peer id too long", v1::makeJoin({"R", QString(65, 'p'), "N", ""}), std::nullopt},
        {"name too long", v1::makeJoin({"R", "p", QString(101, 'n'), ""}), std::nullopt},
        {"secret too short", v1::makeJoin({"R", "p", "N", QString(15, 's')}), std::nullopt},
        {"secret too long", v1::makeJoin({"R", "p", "N", QString(129, 's')}), std::nullopt},
        {"numeric peer id", {{"type", "join"}, {"room", "R"}, {"peerId", 7}}, std::nullopt},
        {"numeric secret", {{"type", "join"}, {"room", "R"}, {"peerId", "p"}, {"secret", 1234}}, std::nullopt},
        {"null name", {{"type", "join"}, {"room", "R"}, {"peerId", "p"}, {"name", QJsonValue::Null}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure, since the line number is the same for the whole
        // table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v1::parseJoin(c.message), c.parsed);
    }
}
