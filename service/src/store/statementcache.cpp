#include "store/statementcache.h"

#include <atomic>

#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

// Never reused, unlike thread ids and addresses: a thread or cache that has
// gone never matches a later one.
quint64 nextSerial()
{
    static std::atomic<quint64> next{0};
    return ++next;
}

quint64 threadSerial()
{
    thread_local const quint64 serial = nextSerial();
    return serial;
}

// The calling thread's statements of the cache it used last: the common case
// (a worker with the service's one store) needs no lock.
struct LastUsed
{
    quint64 cacheSerial = 0;
    void *kept = nullptr;
};
thread_local LastUsed t_lastUsed;

} // namespace

StatementCache::StatementCache(const Store &store)
    : m_store(store)
    , m_serial(nextSerial())
{}

// Other threads' fast path may still name this cache: it is never matched
// again, as no cache is given this serial after it.
StatementCache::~StatementCache() = default;

StatementCache::Kept &StatementCache::mine()
{
    if (t_lastUsed.cacheSerial == m_serial)
        return *static_cast<Kept *>(t_lastUsed.kept);
    std::lock_guard lock(m_mutex);
    std::unique_ptr<Kept> &kept = m_threads[threadSerial()];
    if (!kept)
        kept = std::make_unique<Kept>();
    t_lastUsed = LastUsed{m_serial, kept.get()};
    return *kept;
}

QSqlQuery StatementCache::take(const QString &sql)
{
    Kept &kept = mine();
    const auto found = kept.idle.find(sql);
    if (found != kept.idle.end() && !found->empty()) {
        QSqlQuery statement = std::move(found->back());
        found->pop_back();
        return statement;
    }
    return preparedQuery(m_store.database(), sql);
}

void StatementCache::give(const QString &sql, QSqlQuery statement)
{
    statement.finish();
    mine().idle[sql].push_back(std::move(statement));
}

void StatementCache::dropThread()
{
    std::unique_ptr<Kept> dropped;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_threads.find(threadSerial());
        if (found == m_threads.end())
            return;
        dropped = std::move(found->second);
        m_threads.erase(found);
    }
    if (t_lastUsed.cacheSerial == m_serial)
        t_lastUsed = LastUsed{};
}

} // namespace svc
