#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <optional>

// Version 1 of the signaling protocol between the program and hearthlark-server.
//
// Every message is one WebSocket text frame holding one JSON object whose `type` names it. Both
// sides ignore types and fields they do not know, so fields can be added without a new version;
// anything else that changes what an existing message means is a new version.
//
// Client to server:
//   join    {room, peerId, name, secret?}  on every opened connection, reconnections included
//   signal  {to, data}                     a negotiation message for member `to`; `data` is opaque
//   leave   {}                             before the client closes a connection on purpose
//
// Server to client:
//   joined       {peers: [PeerInfo], iceServers?: [entry], secret?}  the join succeeded; `peers`
//                are the other members, `iceServers` extra ICE servers ({urls, username?,
//                credential?}), `secret` only when the server chose the seat's secret (below)
//   peer-joined  {peer: PeerInfo}            a member arrived, or came back on a new connection
//   peer-left    {peerId}                    a member left or its connection was dropped
//   signal       {from, data}                `from` is the sender's seat, never a claimed field
//   error        {code, message}             a refusal (codes below); `message` is for the player
// PeerInfo is {peerId, name}.
//
// Seats and their secrets. A member's seat is its peer id in a room, and every member of a room
// knows every other member's peer id. So that knowing an id is not enough to take its seat, the
// first join of a peer id in a room binds a secret to it: the join's `secret` (16 to 128
// characters, chosen by the client from a strong random source and kept with its identity, so a
// rejoin after a crash, a reload or a restart presents it again), or, when the join has none, a
// secret the server chooses and returns in that "joined". Any later join of the id in that room
// must present the bound secret, or it is refused with "bad-join" and the seat keeps its
// connection; only the connection holding the seat may repeat its own join without it. A client
// that sends no secret therefore works until its connection is replaced, and then only if it
// kept the secret from "joined". The server keeps a room's secrets for a while after its last
// member left, so a room emptied by a network outage is not open to takeover when it refills.
//
// Liveness. Both sides send WebSocket ping frames, which every WebSocket implementation answers.
// The server closes a connection that holds no seat 10 s after opening or after leaving its seat,
// pings a member silent for 15 s and drops it (announcing "peer-left") when 10 s more pass without
// a word; the program's client pings every 10 s and gives the connection up when 5 s pass without
// an answer.
namespace hl::signaling::v1 {

inline constexpr int kVersion = 1;

namespace type {
inline constexpr QLatin1String kJoin{"join"};
inline constexpr QLatin1String kSignal{"signal"};
inline constexpr QLatin1String kLeave{"leave"};
inline constexpr QLatin1String kJoined{"joined"};
inline constexpr QLatin1String kPeerJoined{"peer-joined"};
inline constexpr QLatin1String kPeerLeft{"peer-left"};
inline constexpr QLatin1String kError{"error"};
} // namespace type

namespace field {
inline constexpr QLatin1String kType{"type"};
inline constexpr QLatin1String kRoom{"room"};
inline constexpr QLatin1String kPeerId{"peerId"};
inline constexpr QLatin1String kName{"name"};
inline constexpr QLatin1String kSecret{"secret"};
inline constexpr QLatin1String kTo{"to"};
inline constexpr QLatin1String kFrom{"from"};
inline constexpr QLatin1String kData{"data"};
inline constexpr QLatin1String kPeers{"peers"};
inline constexpr QLatin1String kPeer{"peer"};
inline constexpr QLatin1String kIceServers{"iceServers"};
inline constexpr QLatin1String kCode{"code"};
inline constexpr QLatin1String kMessage{"message"};
} // namespace field

// Error codes. After "room-full" and "server-full" the server closes the connection; "room-full"
// ends the client's reconnects, "server-full" does not (the server may have room later).
namespace code {
inline constexpr QLatin1String kRoomFull{"room-full"};
inline constexpr QLatin1String kServerFull{"server-full"};
// A malformed join, or a seat whose secret was not presented.
inline constexpr QLatin1String kBadJoin{"bad-join"};
inline constexpr QLatin1String kBadMessage{"bad-message"};
inline constexpr QLatin1String kTooLarge{"too-large"};
inline constexpr QLatin1String kNotJoined{"not-joined"};
} // namespace code

// Bounds of the join fields; a longer value makes the join a "bad-join".
inline constexpr qsizetype kMaxRoomLength = 64;
inline constexpr qsizetype kMaxPeerIdLength = 64;
inline constexpr qsizetype kMaxNameLength = 100;
inline constexpr qsizetype kMinSecretLength = 16;
inline constexpr qsizetype kMaxSecretLength = 128;
// Longest text frame a server parses; longer ones are answered with "too-large".
inline constexpr qsizetype kMaxMessageBytes = 64 * 1024;

// A room member as the server names it.
struct PeerInfo {
    QString peerId;
    QString name;
    friend bool operator==(const PeerInfo&, const PeerInfo&) = default;
};

struct JoinRequest {
    QString room;
    QString peerId;
    QString name;
    QString secret; // empty: none sent
    friend bool operator==(const JoinRequest&, const JoinRequest&) = default;
};

[[nodiscard]] QJsonObject makeJoin(const JoinRequest& join);
[[nodiscard]] QJsonObject makeSignal(const QString& to, const QJsonValue& data);
[[nodiscard]] QJsonObject makeLeave();

[[nodiscard]] QJsonObject makePeerInfo(const PeerInfo& peer);
// `peers` holds PeerInfo objects; an empty `iceServers` or `secret` is left out.
[[nodiscard]] QJsonObject makeJoined(const QJsonArray& peers, const QJsonArray& iceServers, const QString& secret);
[[nodiscard]] QJsonObject makePeerJoined(const PeerInfo& peer);
[[nodiscard]] QJsonObject makePeerLeft(const QString& peerId);
[[nodiscard]] QJsonObject makeRelayedSignal(const QString& from, const QJsonValue& data);
[[nodiscard]] QJsonObject makeError(QLatin1String code, const QString& message);

[[nodiscard]] QString typeOf(const QJsonObject& message);

// A PeerInfo with a non-empty peer id; a name that is not a text reads as empty.
[[nodiscard]] std::optional<PeerInfo> parsePeerInfo(const QJsonValue& value);

// A join within the bounds above: room and peer id non-empty, name absent or a text, secret absent
// or a text of the allowed length. Nothing otherwise.
[[nodiscard]] std::optional<JoinRequest> parseJoin(const QJsonObject& message);

} // namespace hl::signaling::v1
