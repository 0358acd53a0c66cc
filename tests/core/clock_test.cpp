/*
 * Steps a manual clock forward by hand to show which timers run and what time they see, then lets
 * timers of the system clock fire through the real Qt event loop.
 */
#include "core/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

TEST(ManualClock, RunsDueTimersInDueOrderDuringAdvance)
{
    hl::ManualClock clock(1000);
    QStringList order;
    clock.callAfter(300, [&] { order << "300@" + QString::number(clock.nowMs()); });
    clock.callAfter(100, [&] {
        order << "100@" + QString::number(clock.nowMs());
        clock.callAfter(50, [&] { order << "nested@" + QString::number(clock.nowMs()); });
    });
    const auto cancelled = clock.callAfter(200, [&] { order << "cancelled"; });
    clock.cancel(cancelled);
    clock.advance(250);
    // The nested timer is due at 1100 + 50 = 1150, before the advance ends at 1250, so it runs in
    // the same call; the one due at 1300 waits.
    EXPECT_EQ(order, (QStringList{"100@1100", "nested@1150"}));
    EXPECT_EQ(clock.nowMs(), 1250);
    clock.advance(50);
    EXPECT_EQ(order.last(), "300@1300");
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(SystemClock, TimerFiresOnEventLoopAndCancelStopsIt)
{
    hl::SystemClock clock;
    bool fired = false;
    bool cancelledFired = false;
    clock.callAfter(10, [&] { fired = true; });
    // Due before the other timer, so it would normally have fired by the time the loop ends.
    clock.cancel(clock.callAfter(5, [&] { cancelledFired = true; }));
    QElapsedTimer t;
    t.start();
    while (!fired && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(cancelledFired);
}
