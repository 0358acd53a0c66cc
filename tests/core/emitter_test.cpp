#include "core/emitter.h"

#include <gtest/gtest.h>

#include <memory>

using hl::Emitter;

namespace {
class TestEmitter : public Emitter { };
} // namespace

TEST(Emitter, CallsHandlersInOrderWithPayload)
{
    TestEmitter e;
    QStringList calls;
    auto a = e.on("x", [&](const QVariant& v) { calls << "a" + v.toString(); });
    auto b = e.on("x", [&](const QVariant& v) { calls << "b" + v.toString(); });
    auto c = e.on("y", [&](const QVariant&) { calls << "c"; });
    e.emit("x", QStringLiteral("1"));
    EXPECT_EQ(calls, (QStringList{"a1", "b1"}));
}

TEST(Emitter, UnsubscribeIsIdempotentAndSafeAfterEmitterDies)
{
    auto e = std::make_unique<TestEmitter>();
    int count = 0;
    auto off = e->on("x", [&](const QVariant&) { ++count; });
    e->emit("x");
    off();
    off();
    e->emit("x");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(e->handlerCount("x"), 0);
    auto off2 = e->on("x", [&](const QVariant&) { ++count; });
    e.reset();
    off2(); // must not touch the destroyed emitter
}

TEST(Emitter, HandlerRemovedDuringEmitIsNotCalledAndAddedOneWaits)
{
    TestEmitter e;
    QStringList calls;
    hl::Unsubscribe offB;
    hl::Unsubscribe offC;
    auto offA = e.on("x", [&](const QVariant&) {
        calls << "a";
        offB();
        offC = e.on("x", [&](const QVariant&) { calls << "c"; });
    });
    offB = e.on("x", [&](const QVariant&) { calls << "b"; });
    e.emit("x");
    EXPECT_EQ(calls, (QStringList{"a"}));
    offA();
    e.emit("x");
    EXPECT_EQ(calls, (QStringList{"a", "c"}));
}

TEST(Emitter, HandlerMayDestroyTheEmitter)
{
    auto e = std::make_unique<TestEmitter>();
    int later = 0;
    auto a = e->on("x", [&](const QVariant&) { e.reset(); });
    auto b = e->on("x", [&](const QVariant&) { ++later; });
    e->emit("x");
    EXPECT_EQ(e, nullptr);
}

TEST(Subscriptions, ClearCallsEveryUnsubscribe)
{
    TestEmitter e;
    int count = 0;
    {
        hl::Subscriptions subs;
        subs += e.on("x", [&](const QVariant&) { ++count; });
        subs += e.on("y", [&](const QVariant&) { ++count; });
        e.emit("x");
    }
    e.emit("x");
    e.emit("y");
    EXPECT_EQ(count, 1);
}
