#include "store/writetransaction.h"

#include <QSqlError>
#include <QSqlQuery>

#include "store/store.h"

namespace svc {

WriteTransaction::WriteTransaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    if (m_db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery begin(m_db);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw StoreError("cannot begin write transaction: " + begin.lastError().text().toStdString());
        return;
    }
    if (!m_db.transaction())
        throw StoreError("cannot begin transaction: " + m_db.lastError().text().toStdString());
}

WriteTransaction::~WriteTransaction()
{
    if (!m_done)
        m_db.rollback();
}

void WriteTransaction::commit()
{
    if (!m_db.commit())
        throw StoreError("cannot commit: " + m_db.lastError().text().toStdString());
    m_done = true;
}

} // namespace svc
