#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace hl::net {

// A WebRTC negotiation message as peers relay it through the signaling server:
//   {"kind":"description","description":{"type":"offer"|"answer","sdp":TEXT}}
//   {"kind":"candidate","candidate":{"candidate":TEXT,"sdpMid":TEXT,"sdpMLineIndex":N} or null}
// with two optional fields that tell the connections of one pair of players apart, as one is
// replaced by another: "connection", the sending connection's id, and "peerConnection", the id of
// the receiving connection it is meant for, once the sender knows it.
// It comes from another player's program, so parsing accepts nothing else.
struct NegotiationMessage {
    enum class Kind { Description, Candidate };

    Kind kind = Kind::Description;
    // Description
    QString type; // "offer" or "answer"
    QString sdp;
    // Candidate; none of these when the peer signals the end of its candidates
    bool endOfCandidates = false;
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = 0;
    // Both kinds; empty when not given
    QString connection;
    QString peerConnection;

    [[nodiscard]] bool isOffer() const { return kind == Kind::Description && type == QLatin1String("offer"); }

    [[nodiscard]] static std::optional<NegotiationMessage> parse(const QJsonValue& data);
    [[nodiscard]] QJsonObject toJson() const;

    [[nodiscard]] static NegotiationMessage description(const QString& type, const QString& sdp);
    [[nodiscard]] static NegotiationMessage iceCandidate(const QString& candidate, const QString& sdpMid, int sdpMLineIndex);
    [[nodiscard]] static NegotiationMessage endOfIceCandidates();
};

} // namespace hl::net
