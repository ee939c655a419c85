#include "store/writetransaction.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "store/store.h"

namespace svc {

namespace {

// Any fixed number: every write transaction of every service takes the same lock.
constexpr qint64 kWriteLockKey = 0x706f737772697465; // "poswrite"

// A connection is only ever used on one thread, so the open transactions are
// kept per thread, by connection name: true once an inner one gave up.
QHash<QString, bool> &openTransactions()
{
    thread_local QHash<QString, bool> open;
    return open;
}

void begin(QSqlDatabase &db)
{
    if (db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery start(db);
        if (!start.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw StoreError("cannot begin write transaction: " + start.lastError().text().toStdString());
        return;
    }
    if (!db.transaction())
        throw StoreError("cannot begin transaction: " + db.lastError().text().toStdString());
    QSqlQuery lock(db);
    if (!lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")))
        throw StoreError("cannot prepare the write lock: " + lock.lastError().text().toStdString());
    lock.addBindValue(kWriteLockKey);
    if (!lock.exec()) {
        const std::string why = lock.lastError().text().toStdString();
        db.rollback();
        throw StoreError("cannot take the write lock: " + why);
    }
}

} // namespace

WriteTransaction::WriteTransaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    auto &open = openTransactions();
    if (open.contains(m_db.connectionName()))
        return;
    begin(m_db);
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
    open.remove(m_db.connectionName());
    if (!m_done)
        m_db.rollback();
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
    if (!m_db.commit())
        throw StoreError("cannot commit: " + m_db.lastError().text().toStdString());
    m_done = true;
}

} // namespace svc
