#pragma once
// A guard as well: GCC forgets a #pragma once met inside a precompiled header.
#ifndef POS_TESTS_WAITBOUNDS_H
#define POS_TESTS_WAITBOUNDS_H

// How long every test program waits for what it expects: a state, a request,
// a reply. Each bound only stops a hung test; none is a measure, since a busy
// two-core machine may take seconds for what takes milliseconds on an idle one.
// Every test program includes this first (see the tests' CMake files), so that
// QTestLib's retrying checks take the bound too.

#include <QtTest/qtestcase.h>

// A reply, a started process or an awaited task not in by then is hung.
inline constexpr int kHungMs = 120000;
// A state a retrying check waits for: a failing check reports once this has passed.
inline constexpr int kTryMs = 60000;
// The client's receive timeout while a test makes a request hang to see it end:
// the hung request ends by it, and the replies that do come, late on a busy
// machine, come well within it.
inline constexpr int kStalledReplyMs = 3000;

// QTestLib's own default is five seconds, and a failing check then waits twice
// as long again to say whether a longer timeout would have done. With a bound
// that only stops a hung test that second wait says nothing: a failing check
// reports at its bound.
#undef QTRY_TIMEOUT_DEBUG_IMPL
#define QTRY_TIMEOUT_DEBUG_IMPL(expr, timeoutValue, step)

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kTryMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, kTryMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, kTryMs)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, kTryMs)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, kTryMs)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, kTryMs)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, kTryMs)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, kTryMs)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, kTryMs)

#endif // POS_TESTS_WAITBOUNDS_H
