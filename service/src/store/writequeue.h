#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

#include <QSqlDatabase>

#include "store/store.h"

namespace svc {

// One writer at a time on a database, for all connections of this process, served in
// the order they came. SQLite lets one connection write at a time and gives its lock
// to whichever waiting connection polls first: connections of one process racing for
// it lose their turn again and again and, on a loaded machine, run out of busy wait.
// Queued here they wait their turn instead, and only other processes' writes meet the
// database's own lock (SQLite's busy wait, PostgreSQL's advisory lock).
class WriteQueue
{
public:
    using Clock = std::chrono::steady_clock;

    // The queue of the database `db` is a connection to, the same for every connection
    // of this process to that database (a SQLite file by its canonical path).
    static std::shared_ptr<WriteQueue> of(const QSqlDatabase &db);

    // Waits for the caller's turn; false when `deadline` came first (and the turn is given up).
    bool enter(Clock::time_point deadline);
    // Hands the turn to the writer next in line.
    void leave();
    // Writers waiting for their turn, the one writing not counted.
    int waiting() const;

    // How long a write may wait for its turn and for the database's lock together.
    std::chrono::milliseconds waitLimit() const { return std::chrono::milliseconds(m_waitLimitMs.load()); }
    void setWaitLimit(std::chrono::milliseconds limit) { m_waitLimitMs = limit.count(); }

private:
    struct Waiter
    {
        std::condition_variable turn;
        bool admitted = false;
    };

    mutable std::mutex m_mutex;
    std::list<Waiter *> m_waiting;
    bool m_taken = false;
    std::atomic<long long> m_waitLimitMs{kWriteWaitLimit.count()};
};

} // namespace svc
