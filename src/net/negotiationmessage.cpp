/*
 * Converts negotiation messages between JSON and NegotiationMessage, checking types and sizes on
 * the way in. Parsing reads the two connection ids first, then branches on the kind; a message
 * that fails a check yields no value rather than a partly filled one. Writing applies no limits
 * and picks the JSON form from the kind and the end-of-candidates flag. The factory functions
 * leave both connection ids empty, and PeerLink fills them in just before it signals a message.
 */
#include "net/negotiationmessage.h"

namespace hl::net {

namespace {
// Session descriptions of two media sections and a channel are a few kilobytes.
constexpr qsizetype kMaxSdpLength = 256 * 1024;
constexpr qsizetype kMaxCandidateLength = 4096;
constexpr qsizetype kMaxMidLength = 64;
constexpr qsizetype kMaxConnectionIdLength = 64;

// An optional connection id: absent, or a string of at most kMaxConnectionIdLength characters.
bool readConnectionId(const QJsonObject& o, QLatin1String key, QString& out)
{
    // Absent leaves `out` untouched and succeeds, but an explicit JSON null is not undefined and
    // so is refused along with other non-strings. Lengths count UTF-16 units, not bytes.
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return true;
    if (!v.isString() || v.toString().size() > kMaxConnectionIdLength)
        return false;
    out = v.toString();
    return true;
}

// Empty ids are left out, so a message parsed with an id of "" is written back without that field.
QJsonObject withConnections(QJsonObject o, const NegotiationMessage& m)
{
    if (!m.connection.isEmpty())
        o.insert(QLatin1String("connection"), m.connection);
    if (!m.peerConnection.isEmpty())
        o.insert(QLatin1String("peerConnection"), m.peerConnection);
    return o;
}
} // namespace

std::optional<NegotiationMessage> NegotiationMessage::parse(const QJsonValue& data)
{
    // Data that is not an object becomes an empty one here, matches neither kind and ends at the
    // final nullopt.
    const QJsonObject o = data.toObject();
    const QString kind = o.value(QLatin1String("kind")).toString();
    NegotiationMessage m;
    if (!readConnectionId(o, QLatin1String("connection"), m.connection)
        || !readConnectionId(o, QLatin1String("peerConnection"), m.peerConnection))
        return std::nullopt;
    if (kind == QLatin1String("description")) {
        const QJsonObject d = o.value(QLatin1String("description")).toObject();
        const QJsonValue type = d.value(QLatin1String("type"));
        const QJsonValue sdp = d.value(QLatin1String("sdp"));
        if (!type.isString() || !sdp.isString() || sdp.toString().size() > kMaxSdpLength)
            return std::nullopt;
        m.kind = Kind::Description;
        m.type = type.toString();
        // PeerLink treats every description that is not an offer as an answer, so other types must
        // stop here.
        if (m.type != QLatin1String("offer") && m.type != QLatin1String("answer"))
            return std::nullopt;
        m.sdp = sdp.toString();
        return m;
    }
    if (kind == QLatin1String("candidate")) {
        m.kind = Kind::Candidate;
        const QJsonValue c = o.value(QLatin1String("candidate"));
        // Only an explicit null ends the candidates; a missing field is undefined and fails the
        // isObject check below.
        if (c.isNull()) {
            m.endOfCandidates = true;
            return m;
        }
        const QJsonObject co = c.toObject();
        const QJsonValue text = co.value(QLatin1String("candidate"));
        const QJsonValue mid = co.value(QLatin1String("sdpMid"));
        const QJsonValue index = co.value(QLatin1String("sdpMLineIndex"));
        if (!c.isObject() || !text.isString() || text.toString().size() > kMaxCandidateLength)
            return std::nullopt;
        if (!(mid.isString() || mid.isNull() || mid.isUndefined()) || mid.toString().size() > kMaxMidLength)
            return std::nullopt;
        if (!(index.isDouble() || index.isNull() || index.isUndefined()))
            return std::nullopt;
        // A null or missing index counts as 0. The range is tested before the cast because
        // converting an oversized double to int is undefined; 64 passes, while 65, -1 and 1.5 are
        // refused.
        const double i = index.toDouble(0);
        if (i < 0 || i > 64 || i != double(int(i)))
            return std::nullopt;
        // An empty candidate text is the standard's other way to say "no more candidates".
        m.endOfCandidates = text.toString().isEmpty();
        m.candidate = text.toString();
        m.sdpMid = mid.toString();
        m.sdpMLineIndex = int(i);
        return m;
    }
    return std::nullopt;
}

QJsonObject NegotiationMessage::toJson() const
{
    if (kind == Kind::Description)
        return withConnections({{"kind", "description"}, {"description", QJsonObject{{"type", type}, {"sdp", sdp}}}}, *this);
    // An end marker that arrived as an empty text is written as null, which drops its sdpMid and
    // sdpMLineIndex.
    if (endOfCandidates)
        return withConnections({{"kind", "candidate"}, {"candidate", QJsonValue::Null}}, *this);
    return withConnections({{"kind", "candidate"},
                            {"candidate", QJsonObject{{"candidate", candidate}, {"sdpMid", sdpMid}, {"sdpMLineIndex", sdpMLineIndex}}}},
                           *this);
}

NegotiationMessage NegotiationMessage::description(const QString& type, const QString& sdp)
{
    NegotiationMessage m;
    m.kind = Kind::Description;
    m.type = type;
    m.sdp = sdp;
    return m;
}

NegotiationMessage NegotiationMessage::iceCandidate(const QString& candidate, const QString& sdpMid, int sdpMLineIndex)
{
    NegotiationMessage m;
    m.kind = Kind::Candidate;
    m.candidate = candidate;
    m.sdpMid = sdpMid;
    m.sdpMLineIndex = sdpMLineIndex;
    return m;
}

NegotiationMessage NegotiationMessage::endOfIceCandidates()
{
    NegotiationMessage m;
    m.kind = Kind::Candidate;
    m.endOfCandidates = true;
    return m;
}

} // namespace hl::net
