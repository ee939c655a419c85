/*
 * Keeps a list of idle connections sorted by when they became idle, all of it guarded by one
 * mutex. Each entry holds its own position in the list, so a change of state unlinks it without a
 * search. Appending at the back with a fresh steady-clock time keeps the front the one to evict.
 */
#include "http/idleconnections.h"

#include <utility>

namespace svc {

IdleConnections::Handle IdleConnections::add(std::function<void()> close)
{
    auto entry = std::make_shared<Entry>(std::move(close));
    idle(entry);
    return entry;
}

void IdleConnections::busy(const Handle &connection)
{
    std::lock_guard lock(m_mutex);
    unlist(*connection);
}

void IdleConnections::idle(const Handle &connection)
{
    std::lock_guard lock(m_mutex);
    // An entry that is already listed moves to the back instead of appearing twice.
    unlist(*connection);
    connection->m_place = m_idle.insert(m_idle.end(), connection);
    connection->m_idleSince = std::chrono::steady_clock::now();
    connection->m_listed = true;
}

void IdleConnections::remove(const Handle &connection)
{
    std::lock_guard lock(m_mutex);
    unlist(*connection);
}

bool IdleConnections::closeLongestIdle()
{
    std::function<void()> close;
    {
        std::lock_guard lock(m_mutex);
        if (m_idle.empty())
            return false;
        // A copy of the handle, since unlist erases the list's own, which may be the last.
        const Handle longest = m_idle.front();
        unlist(*longest);
        // The entry's callback is left empty, so being listed again later cannot lead to a second
        // call.
        close = std::exchange(longest->m_close, {});
    }
    // Called outside the lock: it may have started a request meanwhile, and is closed
    // all the same, as an idle timeout would.
    if (close)
        close();
    return true;
}

int IdleConnections::idleCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_idle.size());
}

std::chrono::milliseconds IdleConnections::longestIdle() const
{
    std::lock_guard lock(m_mutex);
    if (m_idle.empty())
        return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                 - m_idle.front()->m_idleSince);
}

std::chrono::milliseconds IdleConnections::idleFor(const Handle &connection) const
{
    std::lock_guard lock(m_mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                 - connection->m_idleSince);
}

// Needs m_mutex held. m_place is valid only while m_listed is set, so a repeated call does
// nothing.
void IdleConnections::unlist(Entry &entry)
{
    if (!entry.m_listed)
        return;
    m_idle.erase(entry.m_place);
    entry.m_listed = false;
}

} // namespace svc
