#pragma once
// A guard as well: GCC forgets a #pragma once met inside a precompiled header.
#ifndef POS_TESTS_WAITBOUNDS_H
#define POS_TESTS_WAITBOUNDS_H

// How long every test program waits for what it expects: a state, a request,
// a reply. Each bound only stops a hung test; none is a measure, since a busy
// two-core machine may take seconds for what takes milliseconds on an idle one.
// Every test program includes this first (see the tests' CMake files).

#include <QtTest/qtestcase.h>

// A reply, a started process or an awaited task not in by then is hung.
inline constexpr int kHungMs = 120000;
// A state a retrying check waits for. A failing check reports once this has passed
// and QTestLib has looked twice as long again whether a longer wait would do.
inline constexpr int kTryMs = 60000;
// The client's receive timeout while a test makes a request hang to see it end:
// the hung request ends by it, and the replies that do come, late on a busy
// machine, come well within it.
inline constexpr int kStalledReplyMs = 3000;

// QTestLib's retrying checks take kTryMs as their timeout, written at each
// check (QTRY_COMPARE_WITH_TIMEOUT(value, expected, kTryMs)). Their forms
// without one wait five seconds, which a busy machine may take for what an
// idle one does at once: using one fails the build.
#pragma GCC poison QTRY_VERIFY QTRY_VERIFY2 QTRY_COMPARE QTRY_COMPARE_EQ QTRY_COMPARE_NE QTRY_COMPARE_LT
#pragma GCC poison QTRY_COMPARE_LE QTRY_COMPARE_GT QTRY_COMPARE_GE

#endif // POS_TESTS_WAITBOUNDS_H
