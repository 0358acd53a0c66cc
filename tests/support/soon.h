#pragma once

// Waiting for a condition inside a GoogleTest: Qt Test's QTRY_* macros report a timeout to Qt
// Test's own result, which GoogleTest never sees, so a test using them passes when they time out.

#include <QTest>

#include <gtest/gtest.h>

// Processes events until the condition holds; fails the test (and returns) after five seconds.
#define HL_ASSERT_SOON(condition)                                                                  \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 5000)) << "never became true: " #condition
