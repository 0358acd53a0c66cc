/*
 * Exercises the framing that cuts large messages into tagged fragments and the reassembler that
 * joins them again. A fragment starts with a tag byte and a flag byte; small messages normally
 * travel without either. The reassembler keeps state between pushes and returns a message when its
 * last part arrives, so parts must be pushed in order. The tests cover round trips, broken runs
 * and runs that grow past the size bound.
 */
#include "net/channelframingv1.h"

#include <QList>

#include <gtest/gtest.h>

using Framing = hl::net::ChannelFramingV1;

namespace {

// Gives 7, 38, 69 and so on; the step of 31 is odd, so all 256 byte values occur before the
// sequence repeats.
QByteArray pattern(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(i * 31 + 7);
    return b;
}

} // namespace

TEST(ChannelFraming, SplitsOnlyWhatMustBeSplitAndJoinsItBack)
{
    struct Case {
        QByteArray message;
        size_t parts;
    };
    // One byte over the whole-message limit makes 5 parts rather than 2, because fragments are
    // much smaller than that limit: 3 MiB in 48 parts is 64 KiB each.
    const std::vector<Case> cases = {
        {QByteArray(), 1},
        {"\x00update", 1},
        {pattern(Framing::kMaxWholeBytes), 1},
        {pattern(Framing::kMaxWholeBytes + 1), 5},
        {pattern(3 * 1024 * 1024), 48},
        {QByteArray(1, Framing::kFragmentTag), 1}, // small, but must not be mistaken for a fragment
        {QByteArray(1, Framing::kFragmentTag) + pattern(10), 1},
    };
    for (const Case& c : cases) {
        const auto parts = Framing::split(c.message);
        EXPECT_EQ(parts.size(), c.parts) << c.message.size();
        Framing::Reassembler r;
        std::optional<QByteArray> whole;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_LE(parts[i].size(), Framing::kMaxWholeBytes);
            whole = r.push(parts[i]);
            EXPECT_EQ(whole.has_value(), i + 1 == parts.size());
        }
        ASSERT_TRUE(whole);
        EXPECT_TRUE(*whole == c.message) << c.message.size();
        EXPECT_EQ(r.pendingBytes(), 0);
    }
    // Ordinary envelope messages go on the wire unchanged.
    EXPECT_EQ(Framing::split("\x01{}").front(), QByteArray("\x01{}"));
}

TEST(ChannelFraming, MalformedRunsAreDroppedAndTheNextMessageStillArrives)
{
    const QByteArray tag(1, Framing::kFragmentTag);
    struct Case {
        const char* name;
        std::vector<QByteArray> parts;
        int dropped;
    };
    // The flag and the text are separate literals because a hex escape takes in every hex digit
    // after it, and a, b and c are hex digits.
    const std::vector<Case> cases = {
        {"bare tag", {tag}, 1},
        {"unknown flag", {tag + "\x07" + "x"}, 1},
        {"run cut by a whole message", {tag + "\x01" + "abc", "whole"}, 1},
        {"run that never ends", {tag + "\x01" + "abc"}, 0},
    };
    for (const Case& c : cases) {
        Framing::Reassembler r;
        QList<QByteArray> delivered;
        for (const QByteArray& p : c.parts)
            if (auto m = r.push(p))
                delivered.append(*m);
        EXPECT_EQ(r.droppedMessages(), c.dropped) << c.name;
        EXPECT_TRUE(!delivered.contains("abc")) << c.name;
        const auto next = r.push(tag + QByteArray(1, Framing::kLast) + "next");
        ASSERT_TRUE(next) << c.name;
        // Where a run was dropped, the closing fragment stands alone and gives "next". The
        // unfinished run is still open and not counted as dropped, so the same fragment completes
        // it as "abcnext".
        EXPECT_EQ(*next, c.dropped || c.parts.size() > 1 ? QByteArray("next") : QByteArray("abcnext")) << c.name;
    }
}

TEST(ChannelFraming, AReceiverReassemblesNoMoreThanItsBound)
{
    Framing::Reassembler r;
    const QByteArray chunk = QByteArray(1, Framing::kFragmentTag) + QByteArray(1, Framing::kMore) + pattern(1024 * 1024);
    for (int i = 0; i < 40; ++i) {
        EXPECT_FALSE(r.push(chunk));
        EXPECT_LE(r.pendingBytes(), Framing::kMaxMessageBytes);
    }
    // The last fragment ends the oversized run without delivering it. All 40 MiB count as one
    // dropped message, not one per fragment, and the whole message that follows gets through.
    EXPECT_FALSE(r.push(QByteArray(1, Framing::kFragmentTag) + QByteArray(1, Framing::kLast)));
    EXPECT_EQ(r.droppedMessages(), 1);
    EXPECT_EQ(r.pendingBytes(), 0);
    EXPECT_EQ(r.push("after"), QByteArray("after"));
}
