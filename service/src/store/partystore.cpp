#include "store/partystore.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "store/credentials.h"
#include "store/money.h"
#include "store/productstore.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

// The three sums behind the balance of the party row "p": the credit of its
// documents (sales for a customer, purchases for a supplier), the amounts it
// was given and the amounts it paid.
const QString kBalanceColumns = QStringLiteral(
    "COALESCE((SELECT SUM(d.credit_amount) FROM documents d WHERE d.business_id = p.business_id"
    " AND d.party_id = p.id AND d.kind = CASE WHEN p.type = 'supplier' THEN 'purchase' ELSE 'sale' END), 0),"
    " COALESCE((SELECT SUM(e.amount) FROM credit_entries e WHERE e.business_id = p.business_id"
    " AND e.party_id = p.id AND e.mode = 'Credit'), 0),"
    " COALESCE((SELECT SUM(e.amount) FROM credit_entries e WHERE e.business_id = p.business_id"
    " AND e.party_id = p.id AND e.mode = 'Settle'), 0)");

// The record of a row selected as "p.record, <kBalanceColumns>", its balance in place.
Json withBalance(const QSqlQuery &query)
{
    Json record = parseStoredObject(query.value(0).toString(), "party");
    const double balance = query.value(1).toDouble() + query.value(2).toDouble() - query.value(3).toDouble();
    record["balance"] = money::amountJson(money::toPaisa(balance));
    return record;
}

} // namespace

PartyStore::PartyStore(Store &store)
    : m_store(store)
{}

QSqlDatabase PartyStore::database() const
{
    return m_store.database();
}

PartyRow PartyStore::newParty(const QString &businessId, const QString &type, const QString &name, const QString &phone,
                              const QString &address, qint64 createdMs)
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
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("SELECT record FROM parties WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "party");
}

std::optional<Json> PartyStore::findWithBalance(const QString &businessId, const QString &id) const
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("SELECT p.record, ") + kBalanceColumns
                                        + QStringLiteral(" FROM parties p WHERE p.business_id = ? AND p.id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return withBalance(query);
}

QList<Json> PartyStore::listWithBalances(const QString &businessId, const QString &type) const
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("SELECT p.record, ") + kBalanceColumns
                                        + QStringLiteral(" FROM parties p WHERE p.business_id = ? AND p.type = ?"
                                                         " ORDER BY p.name_lower, p.id"));
    query.addBindValue(businessId);
    query.addBindValue(type);
    execQuery(query);
    QList<Json> records;
    while (query.next())
        records.append(withBalance(query));
    return records;
}

QList<Json> PartyStore::search(const QString &businessId, const QString &type, const QString &queryLower,
                               int limit) const
{
    const QString literal = ProductStore::likeLiteral(queryLower);
    const QString inside = QLatin1Char('%') + literal + QLatin1Char('%');
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT p.record, ") + kBalanceColumns
            + QStringLiteral(
                " FROM parties p WHERE p.business_id = ? AND p.type = ?"
                " AND (p.name_lower LIKE ? ESCAPE '\\' OR p.phone LIKE ? ESCAPE '\\')"
                " ORDER BY CASE WHEN p.name_lower LIKE ? ESCAPE '\\' THEN 0 ELSE 1 END, p.name_lower, p.id LIMIT ?"));
    query.addBindValue(businessId);
    query.addBindValue(type);
    query.addBindValue(inside);
    query.addBindValue(inside);
    query.addBindValue(QString(literal + QLatin1Char('%')));
    query.addBindValue(limit);
    execQuery(query);
    QList<Json> records;
    while (query.next())
        records.append(withBalance(query));
    return records;
}

void PartyStore::insert(const PartyRow &row)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral(
            "INSERT INTO parties (id, business_id, type, name, name_lower, phone, address, created_ms, record)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(row.id);
    query.addBindValue(row.businessId);
    query.addBindValue(row.type);
    query.addBindValue(row.name);
    query.addBindValue(row.name.toLower());
    query.addBindValue(requiredText(row.phone));
    query.addBindValue(nullableText(row.address));
    query.addBindValue(row.createdMs);
    query.addBindValue(storedText(row.record));
    execQuery(query);
}

void PartyStore::update(const PartyRow &row)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("UPDATE parties SET name = ?, name_lower = ?, phone = ?, address = ?, record = ?"
                       " WHERE business_id = ? AND id = ?"));
    query.addBindValue(row.name);
    query.addBindValue(row.name.toLower());
    query.addBindValue(requiredText(row.phone));
    query.addBindValue(nullableText(row.address));
    query.addBindValue(storedText(row.record));
    query.addBindValue(row.businessId);
    query.addBindValue(row.id);
    execQuery(query);
}

bool PartyStore::remove(const QString &businessId, const QString &id)
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral("DELETE FROM parties WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    return query.numRowsAffected() > 0;
}

qint64 PartyStore::nextCreatedMs(const QString &businessId, qint64 nowMs) const
{
    return svc::nextCreatedMs(database(), "parties", businessId, nowMs);
}

} // namespace svc
