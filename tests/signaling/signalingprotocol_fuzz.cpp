// Feeds arbitrary text to the signaling protocol's parsers, as a server and a client receive it.
// What must hold: a join or a peer that parses is within the bounds and comes back the same after
// being written again; nothing crashes on any input.
#include "core/json.h"
#include "signaling/signalingprotocolv1.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace v1 = hl::signaling::v1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = hl::parseJsonText(text);
    if (!value || !value->isObject())
        return 0;
    const QJsonObject message = value->toObject();
    (void)v1::typeOf(message);
    // What a client reads from "joined" and "peer-joined".
    for (const QJsonValue& peer : message.value(v1::field::kPeers).toArray())
        if (const auto info = v1::parsePeerInfo(peer); info && info->peerId.isEmpty())
            std::abort();
    if (const auto info = v1::parsePeerInfo(message.value(v1::field::kPeer)))
        if (v1::parsePeerInfo(v1::makePeerInfo(*info)) != info)
            std::abort();
    if (const auto join = v1::parseJoin(message)) {
        if (join->room.isEmpty() || join->room.size() > v1::kMaxRoomLength || join->peerId.isEmpty()
            || join->peerId.size() > v1::kMaxPeerIdLength || join->name.size() > v1::kMaxNameLength
            || (!join->secret.isEmpty() && join->secret.size() < v1::kMinSecretLength)
            || join->secret.size() > v1::kMaxSecretLength)
            std::abort();
        const auto again = v1::parseJoin(hl::parseJsonText(hl::jsonText(v1::makeJoin(*join)))->toObject());
        if (again != join)
            std::abort();
    }
    return 0;
}
