/*
 * Translates identify messages between their structs and JSON. Encoding lets overload resolution
 * pick the body() for the held struct and puts the channel's type byte in front; parsing expects
 * that byte to be gone already and builds a struct only after its fields passed their checks. The
 * `t` texts and field names are written out separately for each direction, so a change to one has
 * to be made in both.
 */
#include "recognition/peermessage.h"

#include "core/channeltypes.h"
#include "core/json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace hl::recognition {

namespace {

QJsonObject body(const PeerIdentify& m)
{
    return {{"t", "identify"}, {"id", m.id}, {"point", QJsonArray{m.point.x(), m.point.y()}}};
}
QJsonObject body(const PeerIdentifyStatus& m)
{
    return {{"t", "identify-status"}, {"id", m.id}, {"status", toJson(m.status)}};
}
QJsonObject body(const PeerIdentifyResult& m)
{
    return {{"t", "identify-result"}, {"id", m.id}, {"result", toJson(m.result)}};
}
QJsonObject body(const PeerIdentifyFailed& m)
{
    return {{"t", "identify-failed"}, {"id", m.id}, {"error", m.error}};
}
QJsonObject body(const PeerEdit& m)
{
    return {{"t", "edit"}, {"id", m.id}, {"edit", toJson(m.edit)}};
}
QJsonObject body(const PeerEditResult& m)
{
    return {{"t", "edit-result"}, {"id", m.id}, {"ok", m.ok}};
}

std::optional<QPointF> unitPoint(const QJsonValue& value)
{
    // toArray() gives an empty array for any other JSON type, so the size test also rejects a
    // missing point.
    const QJsonArray a = value.toArray();
    if (a.size() != 2 || !a[0].isDouble() || !a[1].isDouble())
        return std::nullopt;
    const double x = a[0].toDouble();
    const double y = a[1].toDouble();
    // Checked before clamping because std::clamp would pass NaN through.
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    // A finite point outside the picture moves to its edge instead of failing: (1.2, -0.1) becomes
    // (1, 0).
    return QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

} // namespace

QByteArray encodePeerMessage(const PeerMessage& message)
{
    // A kind added to PeerMessage doesn't compile here until it has its own body().
    const QJsonObject json = std::visit([](const auto& m) { return body(m); }, message);
    return channelTypeByte(ChannelType::Identify) + jsonBytes(json);
}

std::optional<PeerMessage> parsePeerMessage(const QByteArray& json)
{
    const auto parsed = parseJsonText(json);
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    const QJsonObject o = parsed->toObject();
    const QString t = o.value("t").toString();
    const QString id = o.value("id").toString();
    // A numeric `id` ends here too, since toString() gives an empty text for anything that isn't a
    // string.
    if (id.isEmpty())
        return std::nullopt;
    // A known kind with a bad field leaves the chain without returning and ends at the last
    // return, just like an unknown kind.
    if (t == QLatin1String("identify")) {
        if (const auto point = unitPoint(o.value("point")))
            return PeerIdentify{id, *point};
    } else if (t == QLatin1String("identify-status")) {
        if (const auto status = recognitionStatusFromJson(o.value("status")))
            return PeerIdentifyStatus{id, *status};
    } else if (t == QLatin1String("identify-result")) {
        if (const auto result = identifyResultFromJson(o.value("result")))
            return PeerIdentifyResult{id, *result};
    } else if (t == QLatin1String("identify-failed")) {
        if (o.value("error").isString())
            return PeerIdentifyFailed{id, o.value("error").toString()};
    } else if (t == QLatin1String("edit")) {
        if (const auto edit = trackingEditFromJson(o.value("edit")))
            return PeerEdit{id, *edit};
    } else if (t == QLatin1String("edit-result")) {
        if (o.value("ok").isBool())
            return PeerEditResult{id, o.value("ok").toBool()};
    }
    return std::nullopt;
}

} // namespace hl::recognition
