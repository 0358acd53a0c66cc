#pragma once

#include "core/channeltypes.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace hl::net {

// How the mesh carries messages of any size over a data channel that takes at most 256 KiB per
// message.
//
// A message of at most kMaxWholeBytes whose first byte is not kFragmentTag goes as it is, so the
// ordinary envelope (first byte 0, 1 or 2) is untouched on the wire. Any other message goes as a
// run of fragments: each is kFragmentTag, a flag byte (kMore, or kLast on the final one) and up to
// kFragmentPayloadBytes of the message. The channel is ordered and reliable, so a run is never
// interleaved with other messages of the same sender.
class ChannelFramingV1 {
public:
    static constexpr char kFragmentTag = char(0xff);
    static constexpr char kMore = 1;
    static constexpr char kLast = 0;
    static constexpr qsizetype kMaxWholeBytes = 256 * 1024;
    static constexpr qsizetype kFragmentPayloadBytes = 64 * 1024;
    // Largest message a receiver reassembles; bigger ones are refused by the sender and dropped by
    // the receiver.
    static constexpr qsizetype kMaxMessageBytes = kMaxChannelMessageBytes;

    // The channel messages that carry one message.
    [[nodiscard]] static std::vector<QByteArray> split(const QByteArray& message);

    // Joins the fragments of one sender back into messages.
    class Reassembler {
    public:
        // Takes one channel message; returns a message when one is complete. Malformed input
        // (a stray or truncated fragment, a run over the bound) is dropped, never delivered.
        [[nodiscard]] std::optional<QByteArray> push(const QByteArray& part);

        [[nodiscard]] qsizetype pendingBytes() const { return m_buffer.size(); }
        [[nodiscard]] int droppedMessages() const { return m_dropped; }

    private:
        QByteArray m_buffer;
        bool m_inRun = false;
        bool m_discarding = false; // the current run went over the bound
        int m_dropped = 0;
    };
};

} // namespace hl::net
