#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace svc {

// The connections that have no request in hand (just accepted, between requests,
// or still sending a header), ordered by how long they have been so: when every
// connection is taken, the one idle longest is closed to admit a new one, so that
// silent or idle sockets cannot keep a till out.
class IdleConnections
{
public:
    class Entry;
    using Handle = std::shared_ptr<Entry>;

    // A connection, idle from now. `close` ends it; it is called at most once, from
    // whichever thread evicts it, and must hand the work to the connection's own.
    Handle add(std::function<void()> close);
    // It has a request in hand: not to be closed for another.
    void busy(const Handle &connection);
    // Done with its request: idle from now, the newest of all.
    void idle(const Handle &connection);
    void remove(const Handle &connection);

    // Closes the connection idle longest; false when none is idle.
    bool closeLongestIdle();
    int idleCount() const;
    // How long the connection idle longest has been so; zero when none is idle.
    std::chrono::milliseconds longestIdle() const;
    // How long this connection has been idle, by the same clock.
    std::chrono::milliseconds idleFor(const Handle &connection) const;

private:
    void unlist(Entry &entry);

    mutable std::mutex m_mutex;
    std::list<Handle> m_idle; // longest idle first
};

class IdleConnections::Entry
{
public:
    explicit Entry(std::function<void()> close)
        : m_close(std::move(close))
    {}

private:
    friend class IdleConnections;
    std::function<void()> m_close;
    std::list<Handle>::iterator m_place;
    std::chrono::steady_clock::time_point m_idleSince;
    bool m_listed = false;
};

} // namespace svc
