/*
 * Keeps a business's held table orders in billing_orders, the keys of later stores to them in
 * held_order_stores, and its waiting QR orders in qr_orders. An order is stored whole as JSON text
 * in its record column; the columns beside it serve for finding, sorting and recognising it. Each
 * query is bound to the business id. Nothing here opens a transaction, so a caller that checks,
 * picks a creation time and then writes must hold one around all the steps. Writers that may find
 * nothing to change report it by returning false, from the count of affected rows.
 */
#include "store/billingstore.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "store/credentials.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

BillingStore::BillingStore(Store &store)
    : m_store(store)
{}

QSqlDatabase BillingStore::database() const
{
    return m_store.database();
}

// Hands each record's text to `each` without building a JSON tree in this method. The id in the
// ORDER BY settles the order of rows that share a created_ms, so repeated listings agree.
void BillingStore::eachHeldOrderText(const QString &businessId, const std::function<void(QByteArray)> &each) const
{
    CachedQuery query(m_store,
                      QStringLiteral("SELECT %1 FROM billing_orders WHERE business_id = ? ORDER BY created_ms, id")
                          .arg(storedBytesColumn(m_store, QStringLiteral("record"))));
    query.addBindValue(businessId);
    execQuery(query);
    eachStoredText(query, each);
}

std::optional<Json> BillingStore::heldOrder(const QString &businessId, const QString &kotId) const
{
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("SELECT record FROM billing_orders WHERE business_id = ? AND kot_id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "order");
}

// Returns false when the insert was skipped because the pair of business and kotId is taken; the
// stored order then stays as it was. The conflict clause covers that pair only, so a clash on
// another unique key would still fail as an error. The row's id is taken from the record's "_id",
// which the caller must have set.
bool BillingStore::insertHeld(const QString &businessId, const QString &kotId, const Json &record, qint64 createdMs,
                              const QString &createDigest)
{
    // The unique key decides, not an earlier look-up: two tills holding the same
    // kotId at once get one order and one refusal.
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("INSERT INTO billing_orders (id, business_id, kot_id, created_ms, record, create_digest)"
                       " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (business_id, kot_id) DO NOTHING"));
    query.addBindValue(QString::fromStdString(record.value("_id", std::string())));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    query.addBindValue(createdMs);
    query.addBindValue(storedText(record));
    // No digest is stored as NULL, not as an empty text: createDigest tests for NULL to answer
    // none.
    query.addBindValue(createDigest.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(createDigest));
    execQuery(query);
    return query.numRowsAffected() > 0;
}

// None has two meanings here, no such order or an order stored without a digest; a caller that
// must tell them apart needs heldOrder as well.
std::optional<QString> BillingStore::createDigest(const QString &businessId, const QString &kotId) const
{
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("SELECT create_digest FROM billing_orders WHERE business_id = ? AND kot_id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    execQuery(query);
    if (!query.next() || query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toString();
}

// Only the record changes. The row keeps its created_ms, and with it its place in the listing, and
// its create_digest, which still describes the original create. False when the business holds no
// order under this kotId.
bool BillingStore::replaceHeld(const QString &businessId, const QString &kotId, const Json &record)
{
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("UPDATE billing_orders SET record = ? WHERE business_id = ? AND kot_id = ?"));
    query.addBindValue(storedText(record));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    execQuery(query);
    return query.numRowsAffected() > 0;
}

// Lets a caller recognise a store it has already applied: the same key with an equal digest is a
// repeat, the same key with another digest is different content. Keys count per order, so one key
// may be used under two kotIds.
std::optional<QString> BillingStore::storeDigest(const QString &businessId, const QString &kotId,
                                                 const QString &storeKey) const
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT digest FROM held_order_stores WHERE business_id = ? AND kot_id = ? AND store_key = ?"));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    query.addBindValue(storeKey);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

// A plain INSERT with no conflict clause, unlike insertHeld, so look the key up with storeDigest
// first, in the same transaction.
void BillingStore::addStoreKey(const QString &businessId, const QString &kotId, const QString &storeKey,
                               const QString &digest)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("INSERT INTO held_order_stores (business_id, kot_id, store_key, digest) VALUES (?, ?, ?, ?)"));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    query.addBindValue(storeKey);
    query.addBindValue(digest);
    execQuery(query);
}

bool BillingStore::removeHeld(const QString &businessId, const QString &kotId)
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("DELETE FROM billing_orders WHERE business_id = ? AND kot_id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    execQuery(query);
    // Taken before the second delete, so the result tells whether the order existed, not whether
    // it had keys. If the keys stayed behind, a new order under the same kotId would find them
    // through storeDigest and its first store could pass for a repeat.
    const bool removed = query.numRowsAffected() > 0;
    // The keys of its stores go with it.
    QSqlQuery keys = preparedQuery(
        database(), QStringLiteral("DELETE FROM held_order_stores WHERE business_id = ? AND kot_id = ?"));
    keys.addBindValue(businessId);
    keys.addBindValue(kotId);
    execQuery(keys);
    return removed;
}

void BillingStore::eachWaitingQrOrderText(const QString &businessId, const std::function<void(QByteArray)> &each) const
{
    CachedQuery query(m_store,
                      QStringLiteral("SELECT %1 FROM qr_orders WHERE business_id = ? ORDER BY created_ms, id")
                          .arg(storedBytesColumn(m_store, QStringLiteral("record"))));
    query.addBindValue(businessId);
    execQuery(query);
    eachStoredText(query, each);
}

// The table number lives only inside the record, so every waiting order of the business is parsed
// and compared; the cost grows with their number.
int BillingStore::waitingQrOrdersAt(const QString &businessId, const QString &tableNo) const
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral("SELECT record FROM qr_orders WHERE business_id = ?"));
    query.addBindValue(businessId);
    execQuery(query);
    // Compared as a JSON string: for table "5" a record with "tableNo": "5" counts, one with the
    // number 5 does not. A record without the field yields null, which equals no string.
    const Json table = tableNo.toStdString();
    int count = 0;
    while (query.next()) {
        if (parseStoredObject(query.value(0).toString(), "order").value("tableNo", Json()) == table)
            ++count;
    }
    return count;
}

std::optional<Json> BillingStore::waitingQrOrder(const QString &businessId, const QString &id) const
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("SELECT record FROM qr_orders WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "order");
}

// Works on its own copy of the order and returns it with the stamped fields. The four assignments
// overwrite fields of the same name that came with the order, so a customer's data cannot choose
// its id or business.
Json BillingStore::addQrOrder(const QString &businessId, Json order, qint64 createdMs)
{
    const QString id = credentials::newId();
    // The text and the created_ms column come from the same value: 1500 gives
    // "1970-01-01T00:00:01.500Z".
    const std::string createdAt =
        QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
    order["_id"] = id.toStdString();
    order["user"] = businessId.toStdString();
    order["createdAt"] = createdAt;
    order["updatedAt"] = createdAt;

    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("INSERT INTO qr_orders (id, business_id, created_ms, record) VALUES (?, ?, ?, ?)"));
    query.addBindValue(id);
    query.addBindValue(businessId);
    query.addBindValue(createdMs);
    query.addBindValue(storedText(order));
    execQuery(query);
    return order;
}

// False when the order is no longer waiting, so of two callers removing the same one only one gets
// true.
bool BillingStore::removeQrOrder(const QString &businessId, const QString &id)
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("DELETE FROM qr_orders WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    return query.numRowsAffected() > 0;
}

// Call it before insertHeld and pass the result as createdMs, since the listing sorts by it. The
// svc:: prefix is needed: inside the class the plain name finds this member, not the free
// function.
qint64 BillingStore::nextCreatedMs(const QString &businessId, qint64 nowMs) const
{
    return svc::nextCreatedMs(database(), "billing_orders", businessId, nowMs);
}

qint64 BillingStore::nextQrCreatedMs(const QString &businessId, qint64 nowMs) const
{
    return svc::nextCreatedMs(database(), "qr_orders", businessId, nowMs);
}

} // namespace svc
