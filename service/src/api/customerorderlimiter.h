#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include <QHash>
#include <QString>

namespace svc {

// How many orders one ordering key may place in any minute. Counted in this
// process: a shop server of several processes lets each its own count.
class CustomerOrderLimiter
{
public:
    using Clock = std::function<qint64()>; // milliseconds, steadily rising

    static constexpr int kOrdersPerMinute = 60;

    explicit CustomerOrderLimiter(int ordersPerMinute = kOrdersPerMinute, Clock clock = steadyMs);

    // True, with the order counted, while the business has placed fewer than
    // the bound in the last minute; false, with nothing counted, beyond it.
    bool admit(const QString &businessId);

    static qint64 steadyMs();

private:
    const int m_ordersPerMinute;
    const Clock m_clock;
    std::mutex m_mutex;
    // Per business, the times of its orders of the last minute, oldest first:
    // at most the bound each, and only businesses that have an ordering key.
    QHash<QString, std::deque<qint64>> m_recent;
};

} // namespace svc
