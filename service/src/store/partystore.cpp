#include "store/partystore.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "store/credentials.h"
#include "store/productstore.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

PartyStore::PartyStore(Store &store)
    : m_store(store)
{
}

QSqlDatabase PartyStore::database() const
{
    return m_store.database();
}

PartyRow PartyStore::newParty(const QString &businessId, const QString &type, const QString &name,
                              const QString &phone, const QString &address, qint64 createdMs)
{
    PartyRow row;
    row.id = credentials::newId();
    row.businessId = businessId;
    row.type = type;
    row.name = name;
    row.phone = phone;
    row.address = address;
    row.createdMs = createdMs;
    const std::string createdAt =
        QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
    row.record = Json{
        {"_id", row.id.toStdString()},
        {"name", name.toStdString()},
        {"phoneNumber", phone.toStdString()},
        {"address", address.toStdString()},
        {"type", type.toStdString()},
        {"balance", 0},
        {"user", businessId.toStdString()},
        {"createdAt", createdAt},
        {"updatedAt", createdAt},
        {"__v", 0},
    };
    return row;
}

std::optional<Json> PartyStore::find(const QString &businessId, const QString &id) const
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "SELECT record FROM parties WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "party");
}

QList<Json> PartyStore::search(const QString &businessId, const QString &type, const QString &queryLower,
                               int limit) const
{
    const QString literal = ProductStore::likeLiteral(queryLower);
    const QString inside = QLatin1Char('%') + literal + QLatin1Char('%');
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "SELECT record FROM parties WHERE business_id = ? AND type = ?"
        " AND (name_lower LIKE ? ESCAPE '\\' OR phone LIKE ? ESCAPE '\\')"
        " ORDER BY CASE WHEN name_lower LIKE ? ESCAPE '\\' THEN 0 ELSE 1 END, name_lower, id LIMIT ?"));
    query.addBindValue(businessId);
    query.addBindValue(type);
    query.addBindValue(inside);
    query.addBindValue(inside);
    query.addBindValue(QString(literal + QLatin1Char('%')));
    query.addBindValue(limit);
    execQuery(query);
    QList<Json> records;
    while (query.next())
        records.append(parseStoredObject(query.value(0).toString(), "party"));
    return records;
}

void PartyStore::insert(const PartyRow &row)
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "INSERT INTO parties (id, business_id, type, name, name_lower, phone, address, created_ms, record)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(row.id);
    query.addBindValue(row.businessId);
    query.addBindValue(row.type);
    query.addBindValue(row.name);
    query.addBindValue(row.name.toLower());
    query.addBindValue(row.phone);
    query.addBindValue(nullableText(row.address));
    query.addBindValue(row.createdMs);
    query.addBindValue(storedText(row.record));
    execQuery(query);
}

qint64 PartyStore::nextCreatedMs(qint64 nowMs)
{
    m_lastCreatedMs = std::max(nowMs, m_lastCreatedMs + 1);
    return m_lastCreatedMs;
}

} // namespace svc
