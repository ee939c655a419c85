#include "store/writetransaction.h"

#include <algorithm>

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "store/sqlquery.h"
#include "store/store.h"
#include "store/writequeue.h"

namespace svc {

namespace {

using Clock = WriteQueue::Clock;

// Any fixed number: every write transaction of every service takes the same lock.
constexpr qint64 kWriteLockKey = 0x706f737772697465; // "poswrite"

// A connection is only ever used on one thread, so the open transactions are
// kept per thread, by connection name: true once an inner one gave up.
QHash<QString, bool> &openTransactions()
{
    thread_local QHash<QString, bool> open;
    return open;
}

quint64 &commits()
{
    thread_local quint64 count = 0;
    return count;
}

qint64 millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return std::max<qint64>(1, left);
}

void beginSqlite(QSqlDatabase &db, Clock::time_point deadline)
{
    // Another process may hold the file's lock: wait for it as long as this write may still wait.
    QSqlQuery wait(db);
    wait.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(millisecondsLeft(deadline)));
    QSqlQuery start(db);
    if (start.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return;
    const QSqlError error = start.lastError();
    if (isBusyError(error))
        throw StoreBusy("the database stayed locked by another process: " + errorSummary(error), false);
    throw StoreError("cannot begin write transaction: " + errorSummary(error));
}

void beginPostgres(QSqlDatabase &db, Clock::time_point deadline)
{
    for (;;) {
        if (!db.transaction())
            throw StoreError("cannot begin transaction: " + errorSummary(db.lastError()));
        QSqlQuery lock(db);
        if (!lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"))) {
            const std::string why = errorSummary(lock.lastError());
            db.rollback();
            throw StoreError("cannot prepare the write lock: " + why);
        }
        lock.addBindValue(kWriteLockKey);
        if (lock.exec())
            return;
        const QSqlError error = lock.lastError();
        db.rollback();
        // Another process's writes held it for a whole lock_timeout: wait again while time is left.
        if (!isBusyError(error))
            throw StoreError("cannot take the write lock: " + errorSummary(error));
        if (Clock::now() >= deadline)
            throw StoreBusy("the write lock stayed taken by another process: " + errorSummary(error), false);
    }
}

} // namespace

WriteTransaction::WriteTransaction(const QSqlDatabase &db)
    : m_db(db)
{
    auto &open = openTransactions();
    if (open.contains(m_db.connectionName()))
        return;
    auto queue = WriteQueue::of(m_db);
    const Clock::time_point deadline = Clock::now() + queue->waitLimit();
    if (!queue->enter(deadline))
        throw StoreBusy("no turn to write came in time: the writes ahead took too long", false);
    m_queue = std::move(queue);
    try {
        if (m_db.driverName() == QLatin1String("QSQLITE"))
            beginSqlite(m_db, deadline);
        else
            beginPostgres(m_db, deadline);
    } catch (...) {
        leaveQueue();
        throw;
    }
    open.insert(m_db.connectionName(), false);
    m_outermost = true;
}

WriteTransaction::~WriteTransaction()
{
    auto &open = openTransactions();
    if (!m_outermost) {
        if (!m_done)
            open[m_db.connectionName()] = true;
        return;
    }
    if (!m_done) {
        open.remove(m_db.connectionName());
        m_db.rollback();
    }
    leaveQueue();
}

void WriteTransaction::commit()
{
    if (!m_outermost) {
        m_done = true;
        return;
    }
    auto &open = openTransactions();
    if (open.value(m_db.connectionName())) {
        // Stays not done: the destructor rolls back.
        throw StoreError("cannot commit: a step inside the transaction failed");
    }
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        if (isBusyError(error))
            throw StoreBusy("cannot commit: " + errorSummary(error), true);
        throw StoreError("cannot commit: " + errorSummary(error));
    }
    m_done = true;
    open.remove(m_db.connectionName());
    ++commits();
    // The next writer goes on at once, whatever this one still does before it ends.
    leaveQueue();
}

void WriteTransaction::leaveQueue()
{
    if (m_queue)
        m_queue->leave();
    m_queue.reset();
}

quint64 WriteTransaction::commitsOnThisThread()
{
    return commits();
}

bool WriteTransaction::openOnThisThread()
{
    return !openTransactions().isEmpty();
}

} // namespace svc
