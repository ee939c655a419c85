#include "store/billingstore.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "store/credentials.h"
#include "store/store.h"

Q_LOGGING_CATEGORY(lcBilling, "pos.service.billing", QtWarningMsg)

namespace svc {

namespace {

QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        qCWarning(lcBilling) << "Cannot prepare statement:" << query.lastError().text();
        throw StoreError("cannot prepare statement: " + query.lastError().text().toStdString());
    }
    return query;
}

void exec(QSqlQuery &query)
{
    if (!query.exec()) {
        qCWarning(lcBilling) << "Statement failed:" << query.lastError().text();
        throw StoreError("statement failed: " + query.lastError().text().toStdString());
    }
}

Json parseRecord(const QString &text)
{
    Json record = Json::parse(text.toStdString(), nullptr, false);
    if (!record.is_object())
        throw StoreError("stored order is not a JSON object");
    return record;
}

QString recordText(const Json &record)
{
    return QString::fromStdString(record.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QList<Json> recordsOf(QSqlQuery &query)
{
    QList<Json> records;
    while (query.next())
        records.append(parseRecord(query.value(0).toString()));
    return records;
}

} // namespace

BillingStore::BillingStore(Store &store)
    : m_store(store)
{
}

QSqlDatabase BillingStore::database() const
{
    return m_store.database();
}

QList<Json> BillingStore::heldOrders(const QString &businessId) const
{
    QSqlQuery query = prepared(database(), QStringLiteral(
        "SELECT record FROM billing_orders WHERE business_id = ? ORDER BY created_ms, id"));
    query.addBindValue(businessId);
    exec(query);
    return recordsOf(query);
}

std::optional<Json> BillingStore::heldOrder(const QString &businessId, const QString &kotId) const
{
    QSqlQuery query = prepared(database(), QStringLiteral(
        "SELECT record FROM billing_orders WHERE business_id = ? AND kot_id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    exec(query);
    if (!query.next())
        return std::nullopt;
    return parseRecord(query.value(0).toString());
}

bool BillingStore::insertHeld(const QString &businessId, const QString &kotId, const Json &record,
                              qint64 createdMs)
{
    // The unique key decides, not an earlier look-up: two tills holding the same
    // kotId at once get one order and one refusal.
    QSqlQuery query = prepared(database(), QStringLiteral(
        "INSERT INTO billing_orders (id, business_id, kot_id, created_ms, record) VALUES (?, ?, ?, ?, ?)"
        " ON CONFLICT (business_id, kot_id) DO NOTHING"));
    query.addBindValue(QString::fromStdString(record.value("_id", std::string())));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    query.addBindValue(createdMs);
    query.addBindValue(recordText(record));
    exec(query);
    return query.numRowsAffected() > 0;
}

bool BillingStore::replaceHeld(const QString &businessId, const QString &kotId, const Json &record)
{
    QSqlQuery query = prepared(database(), QStringLiteral(
        "UPDATE billing_orders SET record = ? WHERE business_id = ? AND kot_id = ?"));
    query.addBindValue(recordText(record));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    exec(query);
    return query.numRowsAffected() > 0;
}

bool BillingStore::removeHeld(const QString &businessId, const QString &kotId)
{
    QSqlQuery query = prepared(database(), QStringLiteral(
        "DELETE FROM billing_orders WHERE business_id = ? AND kot_id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    exec(query);
    return query.numRowsAffected() > 0;
}

QList<Json> BillingStore::waitingQrOrders(const QString &businessId) const
{
    QSqlQuery query = prepared(database(), QStringLiteral(
        "SELECT record FROM qr_orders WHERE business_id = ? ORDER BY created_ms, id"));
    query.addBindValue(businessId);
    exec(query);
    return recordsOf(query);
}

std::optional<Json> BillingStore::waitingQrOrder(const QString &businessId, const QString &id) const
{
    QSqlQuery query = prepared(database(), QStringLiteral(
        "SELECT record FROM qr_orders WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    exec(query);
    if (!query.next())
        return std::nullopt;
    return parseRecord(query.value(0).toString());
}

Json BillingStore::addQrOrder(const QString &businessId, Json order, qint64 createdMs)
{
    const QString id = credentials::newId();
    const std::string createdAt =
        QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
    order["_id"] = id.toStdString();
    order["user"] = businessId.toStdString();
    order["createdAt"] = createdAt;
    order["updatedAt"] = createdAt;

    QSqlQuery query = prepared(database(), QStringLiteral(
        "INSERT INTO qr_orders (id, business_id, created_ms, record) VALUES (?, ?, ?, ?)"));
    query.addBindValue(id);
    query.addBindValue(businessId);
    query.addBindValue(createdMs);
    query.addBindValue(recordText(order));
    exec(query);
    return order;
}

bool BillingStore::removeQrOrder(const QString &businessId, const QString &id)
{
    QSqlQuery query = prepared(database(), QStringLiteral(
        "DELETE FROM qr_orders WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    exec(query);
    return query.numRowsAffected() > 0;
}

qint64 BillingStore::nextCreatedMs(qint64 nowMs)
{
    m_lastCreatedMs = std::max(nowMs, m_lastCreatedMs + 1);
    return m_lastCreatedMs;
}

} // namespace svc
