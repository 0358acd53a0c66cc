/*
 * Checks how events call their handlers and how calls bound to an owner stop when that owner goes
 * away. Subscribing returns a function that unsubscribes, and Subscriptions collects such
 * functions and calls them when it is destroyed. Lifetime wraps or posts calls for its owner; a
 * posted call waits in the Qt event queue, so the tests must process events before they can see it
 * run. Several tests remove or destroy things from inside a running handler, as this is where the
 * order of steps matters most.
 */
#include "core/emitter.h"
#include "core/lifetime.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using hl::Event;

namespace {
struct TestService : hl::Emitter {
    Event<QString> x;
    Event<> y;
    Event<int, QString> pair;
};
} // namespace

TEST(Event, CallsHandlersInOrderWithPayload)
{
    TestService e;
    QStringList calls;
    auto a = e.x.on([&](const QString& v) { calls << "a" + v; });
    auto b = e.x.on([&](const QString& v) { calls << "b" + v; });
    auto c = e.y.on([&] { calls << "c"; });
    auto d = e.pair.on([&](int n, const QString& s) { calls << QString::number(n) + s; });
    e.x.emit(QStringLiteral("1"));
    // Calling the event directly does the same as emit. The handler of y stays silent, as y is not
    // emitted.
    e.pair(2, QStringLiteral("p"));
    EXPECT_EQ(calls, (QStringList{"a1", "b1", "2p"}));
}

TEST(Event, UnsubscribeIsIdempotentAndSafeAfterTheOwnerDies)
{
    auto e = std::make_unique<TestService>();
    int count = 0;
    auto off = e->y.on([&] { ++count; });
    e->y.emit();
    off();
    off();
    e->y.emit();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(e->y.handlerCount(), 0);
    auto off2 = e->y.on([&] { ++count; });
    e.reset();
    off2(); // must not touch the destroyed event
}

TEST(Event, HandlerRemovedDuringEmitIsNotCalledAndAddedOneWaits)
{
    TestService e;
    QStringList calls;
    hl::Unsubscribe offB;
    hl::Unsubscribe offC;
    // Captures offB by reference because it is assigned only after this handler is added; it must
    // be set before the emit.
    auto offA = e.y.on([&] {
        calls << "a";
        offB();
        offC = e.y.on([&] { calls << "c"; });
    });
    offB = e.y.on([&] { calls << "b"; });
    e.y.emit();
    EXPECT_EQ(calls, (QStringList{"a"}));
    // Left in place, this handler would add a second "c" handler on the next emit.
    offA();
    e.y.emit();
    EXPECT_EQ(calls, (QStringList{"a", "c"}));
}

TEST(Event, HandlerMayDestroyTheOwnerOrUnsubscribeItself)
{
    auto e = std::make_unique<TestService>();
    hl::Unsubscribe self;
    int selfCalls = 0;
    // The handler reads self by reference, since the function it calls is only known once on() has
    // returned.
    self = e->y.on([&] {
        ++selfCalls;
        self(); // the running handler stays alive until it returns
    });
    e->y.emit();
    e->y.emit();
    EXPECT_EQ(selfCalls, 1);

    // The event dies in the middle of its own emit, so emit must not depend on the event's members
    // once a handler has run.
    auto a = e->y.on([&] { e.reset(); });
    e->y.emit();
    EXPECT_EQ(e, nullptr);
}

TEST(Subscriptions, ClearCallsEveryUnsubscribe)
{
    TestService e;
    int count = 0;
    {
        hl::Subscriptions subs;
        subs += e.x.on([&](const QString&) { ++count; });
        subs += e.y.on([&] { ++count; });
        e.y.emit();
    }
    // The list was destroyed at the end of the block, so only the emit inside it has counted.
    e.x.emit({});
    e.y.emit();
    EXPECT_EQ(count, 1);
}

TEST(Lifetime, GuardedCallsStopWhenTheOwnerCloses)
{
    auto lifetime = std::make_unique<hl::Lifetime>();
    int calls = 0;
    // The wrapped function may be kept longer than the owner: after close, and even after
    // destruction, a call does nothing, so only the 2 is added.
    auto fn = lifetime->guard([&](int n) { calls += n; });
    fn(2);
    lifetime->close();
    fn(5);
    lifetime.reset();
    fn(7);
    EXPECT_EQ(calls, 2);
}

TEST(Lifetime, PostFromAnotherThreadRunsOnTheOwnerThreadUntilClosed)
{
    hl::Lifetime lifetime;
    QThread* ranOn = nullptr;
    int runs = 0;
    auto* worker = QThread::create([&] {
        lifetime.post([&] {
            ranOn = QThread::currentThread();
            ++runs;
        });
    });
    worker->start();
    // Once the worker has ended the call is surely queued, and the check that it has not run yet
    // cannot race with it.
    worker->wait();
    delete worker;
    EXPECT_EQ(runs, 0); // queued, not run on the worker
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, QThread::currentThread());

    lifetime.post([&] { ++runs; });
    // Closing also drops what is already queued, so neither the post before it nor the one after
    // it runs.
    lifetime.close();
    lifetime.post([&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(lifetime.context(), nullptr);
}

TEST(Lifetime, APosterOutlivesItsOwnerAndPostsOnlyWhileTheOwnerIsOpen)
{
    auto lifetime = std::make_unique<hl::Lifetime>();
    QList<std::pair<int, QThread*>> calls;
    std::function<void(int)> poster = lifetime->poster([&](int n) { calls.append({n, QThread::currentThread()}); });
    // Waits for the worker, so poster has returned and its call is queued or dropped before the
    // test goes on.
    const auto callFromWorker = [&](int n) {
        std::unique_ptr<QThread> worker(QThread::create([&] { poster(n); }));
        worker->start();
        worker->wait();
    };
    callFromWorker(1);
    EXPECT_TRUE(calls.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.front(), std::make_pair(1, QThread::currentThread()));

    callFromWorker(2); // queued, then the owner closes before it runs
    lifetime->close();
    QCoreApplication::processEvents();
    lifetime.reset();
    callFromWorker(3); // the owner is gone
    // Posting from the owner's thread makes no difference once the owner is gone.
    poster(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.size(), 1);
}

TEST(Lifetime, ContextEndsConnectionsAndChildrenAndMayCloseFromAPostedCall)
{
    auto lifetime = std::make_unique<hl::Lifetime>();
    QPointer<QObject> child = new QObject(lifetime->context());
    QObject sender;
    int calls = 0;
    QObject::connect(&sender, &QObject::objectNameChanged, lifetime->context(), [&] { ++calls; });
    sender.setObjectName("a");
    lifetime->post([&] { lifetime.reset(); }); // closes while its own hop is being delivered
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletions alone, so they are carried out here before the child
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(lifetime, nullptr);
    EXPECT_TRUE(child.isNull());
    sender.setObjectName("b");
    EXPECT_EQ(calls, 1);
}
