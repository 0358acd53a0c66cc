#pragma once

namespace hl {

// The first byte of every message on a peer's "game" data channel, the one table of them.
enum class ChannelType : unsigned char {
    DocumentUpdate = 0, // a shared-document update (one transaction, or a whole state)
    Identify = 1, // an identify request or answer between two players' recognition
    PrivateCard = 2, // a card shown to chosen players only, UTF-8 JSON
    Fragment = 0xff, // one part of a message too large for one channel message (framing layer)
};

[[nodiscard]] constexpr char channelTypeByte(ChannelType type)
{
    return char(type);
}

} // namespace hl
