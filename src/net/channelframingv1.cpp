/*
 * Cuts messages into channel-sized parts and joins them again at the other end. The first byte
 * alone tells the receiver whether a part is a whole message or a fragment, so split() and push()
 * must agree on it. Between runs the reassembly buffer is empty, which lets a new run append
 * straight away.
 */
#include "net/channelframingv1.h"

namespace hl::net {

std::vector<QByteArray> ChannelFramingV1::split(const QByteArray& message)
{
    // A short message that starts with the tag is fragmented too, or the receiver would take it
    // for a fragment.
    if (message.size() <= kMaxWholeBytes && (message.isEmpty() || message.front() != kFragmentTag))
        return {message};
    std::vector<QByteArray> parts;
    // 300 KiB gives 300 / 64 + 1 = 5 parts: four full ones and one of 44 KiB.
    parts.reserve(size_t(message.size() / kFragmentPayloadBytes + 1));
    for (qsizetype at = 0; at < message.size(); at += kFragmentPayloadBytes) {
        const qsizetype length = std::min(kFragmentPayloadBytes, message.size() - at);
        QByteArray part;
        part.reserve(length + 2);
        part.append(kFragmentTag);
        part.append(at + length >= message.size() ? kLast : kMore);
        part.append(message.constData() + at, length);
        parts.push_back(std::move(part));
    }
    return parts;
}

std::optional<QByteArray> ChannelFramingV1::Reassembler::push(const QByteArray& part)
{
    if (part.isEmpty() || part.front() != kFragmentTag) {
        // A whole message in the middle of a run means the run was cut short: drop the run.
        if (m_inRun) {
            ++m_dropped;
            m_buffer.clear();
            m_inRun = m_discarding = false;
        }
        return part;
    }
    if (part.size() < 2 || (part[1] != kMore && part[1] != kLast)) {
        ++m_dropped;
        m_buffer.clear();
        m_inRun = m_discarding = false;
        return std::nullopt;
    }
    const bool last = part[1] == kLast;
    if (!m_inRun) {
        m_inRun = true;
        m_discarding = false;
    }
    if (!m_discarding) {
        // The two header bytes do not count towards the bound. Once over it, the run stays open so
        // its remaining fragments are swallowed up to the last one, which counts as a single
        // dropped message.
        if (m_buffer.size() + part.size() - 2 > kMaxMessageBytes) {
            m_discarding = true;
            m_buffer.clear();
            // Gives the memory back, since clearing alone may keep the capacity.
            m_buffer.squeeze();
        } else {
            m_buffer.append(part.constData() + 2, part.size() - 2);
        }
    }
    if (!last)
        return std::nullopt;
    m_inRun = false;
    if (m_discarding) {
        ++m_dropped;
        m_discarding = false;
        return std::nullopt;
    }
    QByteArray whole = std::move(m_buffer);
    m_buffer = QByteArray();
    return whole;
}

} // namespace hl::net
