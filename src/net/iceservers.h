#pragma once

#include <QJsonArray>

namespace hl::net {

// The ICE servers every connection starts with: two public STUN servers, then the TURN server
// fixed at build time when there is one. Entries have `urls` and optionally `username` and
// `credential`; a new list on every call.
[[nodiscard]] QJsonArray defaultIceServers();

} // namespace hl::net
