#include "store/pinstore.h"

#include <QSqlQuery>
#include <QVariant>

#include "store/credentials.h"
#include "store/sqlquery.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

PinStore::PinStore(Store &store)
    : m_store(store)
{}

QSqlDatabase PinStore::database() const
{
    return m_store.database();
}

std::optional<PinRecord> PinStore::pin(const QString &businessId) const
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT business_id, pin_hash, failed_attempts, locked_until FROM pins WHERE business_id = ?"));
    query.addBindValue(businessId);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    PinRecord record;
    record.businessId = query.value(0).toString();
    record.pinHash = query.value(1).toString();
    record.failedAttempts = query.value(2).toInt();
    record.lockedUntil = optionalLong(query.value(3));
    return record;
}

QString PinStore::hashPin(qint64 pin) const
{
    const auto hash = credentials::hashPassword(QString::number(pin), m_store.fastPasswordHashing());
    if (!hash)
        throw StoreError("cannot hash the PIN");
    return *hash;
}

bool PinStore::createPin(const QString &businessId, qint64 pin)
{
    const QString hash = hashPin(pin);
    WriteTransaction transaction(database());
    QSqlQuery existing = preparedQuery(database(), QStringLiteral("SELECT 1 FROM pins WHERE business_id = ?"));
    existing.addBindValue(businessId);
    execQuery(existing);
    if (existing.next())
        return false;
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("INSERT INTO pins (business_id, pin_hash, failed_attempts, updated_at) VALUES (?, ?, 0, ?)"));
    query.addBindValue(businessId);
    query.addBindValue(hash);
    query.addBindValue(isoNow());
    execQuery(query);
    transaction.commit();
    return true;
}

void PinStore::replacePinHash(const QString &businessId, const QString &hash)
{
    WriteTransaction transaction(database());
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("UPDATE pins SET pin_hash = ?, failed_attempts = 0, locked_until = "
                                                   "NULL, updated_at = ? WHERE business_id = ?"));
    query.addBindValue(hash);
    query.addBindValue(isoNow());
    query.addBindValue(businessId);
    execQuery(query);
    transaction.commit();
}

void PinStore::deletePin(const QString &businessId)
{
    WriteTransaction transaction(database());
    QSqlQuery query = preparedQuery(database(), QStringLiteral("DELETE FROM pins WHERE business_id = ?"));
    query.addBindValue(businessId);
    execQuery(query);
    transaction.commit();
}

bool PinStore::verifyPin(const PinRecord &record, qint64 pin) const
{
    return credentials::verifyPassword(QString::number(pin), record.pinHash);
}

void PinStore::recordWrongPin(const QString &businessId, int maxAttempts, qint64 lockUntilMs)
{
    WriteTransaction transaction(database());
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("UPDATE pins SET"
                       " locked_until = CASE WHEN failed_attempts + 1 >= ? THEN ? ELSE locked_until END,"
                       " failed_attempts = CASE WHEN failed_attempts + 1 >= ? THEN 0 ELSE failed_attempts + 1 END"
                       " WHERE business_id = ?"));
    query.addBindValue(maxAttempts);
    query.addBindValue(lockUntilMs);
    query.addBindValue(maxAttempts);
    query.addBindValue(businessId);
    execQuery(query);
    transaction.commit();
}

void PinStore::clearWrongPins(const QString &businessId)
{
    WriteTransaction transaction(database());
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("UPDATE pins SET failed_attempts = 0, locked_until = NULL WHERE business_id = ?"));
    query.addBindValue(businessId);
    execQuery(query);
    transaction.commit();
}

} // namespace svc
