// What one player's program takes from another: negotiation messages relayed by the server, and
// data channel messages to be joined into whole messages. The first byte picks which.
#include "net/channelframingv1.h"
#include "net/negotiationmessage.h"

#include "core/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        if (const auto json = hl::parseJsonText(input)) {
            if (const auto message = hl::net::NegotiationMessage::parse(*json)) {
                // Whatever was accepted must survive its own encoding unchanged.
                const auto again = hl::net::NegotiationMessage::parse(message->toJson());
                if (!again || again->toJson() != message->toJson())
                    std::abort();
            }
        }
        return 0;
    }
    // Channel messages: split the input at 0x0a, each piece one message from the peer.
    hl::net::ChannelFramingV1::Reassembler reassembler;
    for (const QByteArray& part : input.split('\n')) {
        const auto whole = reassembler.push(part);
        if (whole && whole->size() > hl::net::ChannelFramingV1::kMaxMessageBytes)
            std::abort();
    }
    return 0;
}
