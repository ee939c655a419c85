#pragma once

#include <QSqlDatabase>

namespace svc {

// The store's one kind of transaction. It holds the database's write lock from
// its first statement, so whatever it reads stays true until it commits: a
// read followed by a write inside it never races another connection.
//
// SQLite starts it with BEGIN IMMEDIATE: under WAL a deferred transaction that
// read first may be refused its write lock when another connection wrote in the
// meantime, while an immediate one waits its turn (busy_timeout).
//
// PostgreSQL takes one transaction-scoped advisory lock, the same for every
// write transaction, right after BEGIN. That gives the same single-writer rule
// as SQLite, and it covers what row locks cannot: a check that a row does not
// exist yet (a free barcode, a business without a PIN). SERIALIZABLE would also
// be safe but refuses the loser with a serialization failure that every caller
// would have to retry; the lock makes it wait instead. Each statement after the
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
    explicit WriteTransaction(QSqlDatabase db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_outermost = false;
    bool m_done = false;
};

} // namespace svc
