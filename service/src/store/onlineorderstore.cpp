/*
 * Stores online orders as JSON text, with id, business and creation time in columns of their own
 * for lookup and sorting. Reads and updates match on the business as well, so an id belonging to
 * another business finds nothing.
 */
#include "store/onlineorderstore.h"

#include <algorithm>

#include <QSqlQuery>
#include <QVariant>

#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

OnlineOrderStore::OnlineOrderStore(Store &store)
    : m_store(store)
{}

QSqlDatabase OnlineOrderStore::database() const
{
    return m_store.database();
}

// Goes from oldest to newest, with the id settling equal times so that the order is repeatable.
void OnlineOrderStore::eachOrderText(const QString &businessId, const std::function<void(QByteArray)> &each) const
{
    CachedQuery query(m_store,
                      QStringLiteral("SELECT %1 FROM online_orders WHERE business_id = ? ORDER BY created_ms, id")
                          .arg(storedBytesColumn(m_store, QStringLiteral("record"))));
    query.addBindValue(businessId);
    execQuery(query);
    eachStoredText(query, each);
}

std::optional<Json> OnlineOrderStore::order(const QString &businessId, const QString &id) const
{
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("SELECT record FROM online_orders WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "online order");
}

void OnlineOrderStore::insert(const QString &businessId, const Json &record, qint64 createdMs)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("INSERT INTO online_orders (id, business_id, created_ms, record) VALUES (?, ?, ?, ?)"));
    // A record without "_id" is stored under an empty id; one whose "_id" is not a string makes
    // value() throw before anything is written.
    query.addBindValue(QString::fromStdString(record.value("_id", std::string())));
    query.addBindValue(businessId);
    query.addBindValue(createdMs);
    query.addBindValue(storedText(record));
    execQuery(query);
}

// Only the record text changes: the id and creation time columns keep their values, so the order
// keeps its place in the list. Returns false when no row matched.
bool OnlineOrderStore::replace(const QString &businessId, const QString &id, const Json &record)
{
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("UPDATE online_orders SET record = ? WHERE business_id = ? AND id = ?"));
    query.addBindValue(storedText(record));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    return query.numRowsAffected() > 0;
}

qint64 OnlineOrderStore::nextCreatedMs(const QString &businessId, qint64 nowMs) const
{
    // The svc:: prefix is needed, as the plain name would find this two-argument member instead of
    // the shared function.
    return svc::nextCreatedMs(database(), "online_orders", businessId, nowMs);
}

} // namespace svc
