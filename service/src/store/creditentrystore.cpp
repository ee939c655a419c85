/*
 * Reads and writes the rows of credit_entries over the Store's connection. Each entry is kept in
 * two forms: plain columns that SQL filters and sorts by, and a JSON record that is handed back
 * whole. The queries filter on business_id, so an id that belongs to another business matches no
 * row. Order in the ledger rests on created_ms, which nextCreatedMs supplies before the insert,
 * within the same transaction.
 */
#include "store/creditentrystore.h"

#include <QSqlQuery>
#include <QVariant>

#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

CreditEntryStore::CreditEntryStore(Store &store)
    : m_store(store)
{}

QSqlDatabase CreditEntryStore::database() const
{
    return m_store.database();
}

// Values are bound by position, so their order must follow the column list. Amount and record are
// stored as handed in and are not compared: the caller keeps them in step.
void CreditEntryStore::insert(const CreditEntryRow &row)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("INSERT INTO credit_entries (id, business_id, party_id, side, mode, amount, created_ms, record)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(row.id);
    query.addBindValue(row.businessId);
    query.addBindValue(row.partyId);
    query.addBindValue(row.side);
    query.addBindValue(row.mode);
    query.addBindValue(row.amount);
    query.addBindValue(row.createdMs);
    query.addBindValue(storedText(row.record));
    execQuery(query);
}

std::optional<CreditEntryRow> CreditEntryStore::find(const QString &businessId, const QString &id) const
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT party_id, side, mode, amount, created_ms, record FROM credit_entries"
                       " WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    // Id and business come from the arguments, since the WHERE clause has already matched both.
    CreditEntryRow row;
    row.id = id;
    row.businessId = businessId;
    row.partyId = query.value(0).toString();
    row.side = query.value(1).toString();
    row.mode = query.value(2).toString();
    row.amount = query.value(3).toDouble();
    row.createdMs = query.value(4).toLongLong();
    row.record = parseStoredObject(query.value(5).toString(), "credit entry");
    return row;
}

// Party, side, mode and creation time are left as they are, so the entry keeps its place in the
// ledger. Amount and record change in one statement, so no reader sees one without the other.
void CreditEntryStore::updateAmount(const QString &businessId, const QString &id, double amount, const Json &record)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("UPDATE credit_entries SET amount = ?, record = ? WHERE business_id = ? AND id = ?"));
    query.addBindValue(amount);
    query.addBindValue(storedText(record));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
}

bool CreditEntryStore::remove(const QString &businessId, const QString &id)
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("DELETE FROM credit_entries WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    // No affected row means that this business has no entry with the id.
    return query.numRowsAffected() > 0;
}

void CreditEntryStore::removeOfParty(const QString &businessId, const QString &partyId)
{
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("DELETE FROM credit_entries WHERE business_id = ? AND party_id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(partyId);
    execQuery(query);
}

QList<StoredDocument> CreditEntryStore::ofParty(const QString &businessId, const QString &partyId) const
{
    // The id breaks ties between entries of one millisecond, which keeps the order the same from
    // read to read.
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT created_ms, record FROM credit_entries WHERE business_id = ? AND party_id = ?"
                       " ORDER BY created_ms DESC, id DESC"));
    query.addBindValue(businessId);
    query.addBindValue(partyId);
    execQuery(query);
    QList<StoredDocument> entries;
    while (query.next())
        entries.append({query.value(0).toLongLong(), parseStoredObject(query.value(1).toString(), "credit entry")});
    return entries;
}

qint64 CreditEntryStore::nextCreatedMs(const QString &businessId, qint64 nowMs) const
{
    // The svc:: is needed: a bare name would find this member, which takes other arguments.
    return svc::nextCreatedMs(database(), "credit_entries", businessId, nowMs);
}

} // namespace svc
