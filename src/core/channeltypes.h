#pragma once

#include <QtGlobal>

namespace hl {

// The first byte of every message on a peer's "game" data channel, the one table of them.
enum class ChannelType : unsigned char {
    DocumentUpdate = 0, // a shared-document update (one transaction, or a whole state)
    Identify = 1, // an identify request or answer between two players' recognition
    PrivateCard = 2, // a card shown to chosen players only, UTF-8 JSON
    StateVector = 3, // what the sender's shared document holds; answered with what it lacks
    Fragment = 0xff, // one part of a message too large for one channel message (framing layer)
};

[[nodiscard]] constexpr char channelTypeByte(ChannelType type)
{
    return char(type);
}

// The largest message, type byte included, that the channel carries: the mesh refuses to send
// larger ones and drops them on receipt. Senders of large content split it below this.
inline constexpr qsizetype kMaxChannelMessageBytes = 32 * 1024 * 1024;

} // namespace hl
