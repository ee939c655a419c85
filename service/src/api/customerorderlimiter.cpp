/*
 * Keeps a sliding one-minute window of order times for each business, under one lock: admit drops
 * the expired times, then compares the number left with the bound.
 */
#include "api/customerorderlimiter.h"

#include <chrono>

namespace svc {

namespace {

constexpr qint64 kMinuteMs = 60'000;

} // namespace

CustomerOrderLimiter::CustomerOrderLimiter(int ordersPerMinute, Clock clock)
    : m_ordersPerMinute(ordersPerMinute)
    , m_clock(std::move(clock))
{}

qint64 CustomerOrderLimiter::steadyMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

bool CustomerOrderLimiter::admit(const QString &businessId)
{
    const qint64 now = m_clock();
    const std::lock_guard lock(m_mutex);
    std::deque<qint64> &recent = m_recent[businessId];
    // A time exactly one minute old has expired: at 60000, 0 is dropped and 1 stays.
    while (!recent.empty() && recent.front() <= now - kMinuteMs)
        recent.pop_front();
    if (int(recent.size()) >= m_ordersPerMinute)
        return false;
    recent.push_back(now);
    return true;
}

} // namespace svc
