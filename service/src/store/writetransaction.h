#pragma once

#include <memory>

#include <QSqlDatabase>

namespace svc {

class WriteQueue;

// The store's one kind of transaction. It holds the database's write lock from
// its first statement, so whatever it reads stays true until it commits: a
// read followed by a write inside it never races another connection.
//
// The writes of this process to one database first wait their turn in its
// WriteQueue, in the order they came; only then does a transaction meet the
// database's own lock, which other processes hold. Turn and lock together are
// waited for at most the queue's wait limit; past it the transaction is refused
// with StoreBusy. So nothing slow belongs inside one: hash a password or a PIN
// before it, then check inside it that what the hash was checked against is
// still current.
//
// SQLite starts it with BEGIN IMMEDIATE: under WAL a deferred transaction that
// read first may be refused its write lock when another connection wrote in the
// meantime, while an immediate one waits its turn (busy_timeout, set to the time
// left).
//
// PostgreSQL takes one transaction-scoped advisory lock, the same for every
// write transaction, right after BEGIN. That gives the same single-writer rule
// as SQLite, and it covers what row locks cannot: a check that a row does not
// exist yet (a free barcode, a business without a PIN). SERIALIZABLE would also
// be safe but refuses the loser with a serialization failure that every caller
// would have to retry; the lock makes it wait instead, trying again while a
// wait for it runs out (lock_timeout) and time is left. Each statement after the
// lock sees everything committed before it (READ COMMITTED).
//
// A WriteTransaction opened while another is open on the same connection joins
// it: its commit leaves the decision to the outer one, and leaving without a
// commit makes the outer one roll back. Store calls that read then write open
// their own, so they are safe alone and inside a handler's larger transaction.
//
// Rolls back unless committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(const QSqlDatabase &db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    void commit();

    // Transactions this thread has committed so far: a request that failed with none
    // committed since it started kept nothing and may be run again.
    static quint64 commitsOnThisThread();
    // Whether a transaction is open on this thread, on any connection.
    static bool openOnThisThread();

private:
    void leaveQueue();

    QSqlDatabase m_db;
    std::shared_ptr<WriteQueue> m_queue; // while this transaction holds the turn
    bool m_outermost = false;
    bool m_done = false;
};

} // namespace svc
