#pragma once

#include <QSqlDatabase>

namespace svc {

// A transaction that holds the database's write lock from its first statement,
// so a read followed by a write inside it never races another connection.
// SQLite starts it with BEGIN IMMEDIATE: under WAL a deferred transaction that
// read first may be refused its write lock when another connection wrote in the
// meantime, while an immediate one waits its turn (busy_timeout). PostgreSQL
// runs a plain transaction; its writes take row locks that later writers wait on.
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
    bool m_done = false;
};

} // namespace svc
