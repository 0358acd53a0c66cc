#pragma once

#include "core/clock.h"

#include <QDeadlineTimer>
#include <QString>
#include <QTest>

#include <functional>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QList<QString>& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

namespace hl::test {

// The fixture folder of the card tests.
inline QString cardFixtures()
{
    return QStringLiteral(HEARTHLARK_CARD_FIXTURES);
}

// Runs the event loop until `done` holds, moving the manual clock through every pending pacing
// delay so queued requests go out without real waiting. False after five seconds of real time.
inline bool runUntil(ManualClock& clock, const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(2);
        if (!done() && clock.pendingTimers() > 0)
            clock.advance(110);
    }
    return true;
}

// Runs the event loop, without moving any clock, until `done` holds; false after five seconds.
inline bool waitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(2);
    }
    return true;
}

} // namespace hl::test
