#pragma once

#include <chrono>

#include <QList>

#include "core/checkout/renumbering.h"

// The checkout's pacing of renumbering on a clock the test holds: a pause is
// recorded and moves the clock by its length at once, and the random draw is
// the test's (the top of each window unless set).
struct FakeRenumbering
{
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    QList<std::chrono::milliseconds> pauses;
    double unit = 0.999;

    Renumbering renumbering()
    {
        return Renumbering([this] { return now; },
                           [this](std::chrono::milliseconds pause) {
                               pauses.append(pause);
                               now += pause;
                               return done();
                           },
                           [this] { return unit; });
    }

    std::chrono::milliseconds paused() const
    {
        std::chrono::milliseconds total{0};
        for (const auto pause : pauses)
            total += pause;
        return total;
    }

private:
    static QCoro::Task<> done() { co_return; }
};
