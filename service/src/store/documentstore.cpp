#include "store/documentstore.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

QString documentKindName(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Sale:
        return QStringLiteral("sale");
    case DocumentKind::SaleReturn:
        return QStringLiteral("saleReturn");
    case DocumentKind::Purchase:
        return QStringLiteral("purchase");
    case DocumentKind::Estimate:
        return QStringLiteral("estimate");
    }
    return QString();
}

DocumentStore::DocumentStore(Store &store)
    : m_store(store)
{
}

QSqlDatabase DocumentStore::database() const
{
    return m_store.database();
}

std::optional<qint64> DocumentStore::counterValue(const QString &number)
{
    // Eighteen digits always fit the column; a longer run is no counter's.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(number).hasMatch())
        return std::nullopt;
    return number.toLongLong();
}

bool DocumentStore::insert(const DocumentRow &row)
{
    const auto value = counterValue(row.number);
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "INSERT INTO documents (id, business_id, kind, number, number_value, party_id, created_ms, total, record)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (business_id, kind, number) DO NOTHING"));
    query.addBindValue(row.id);
    query.addBindValue(row.businessId);
    query.addBindValue(documentKindName(row.kind));
    query.addBindValue(row.number);
    query.addBindValue(value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong)));
    query.addBindValue(nullableText(row.partyId));
    query.addBindValue(row.createdMs);
    query.addBindValue(row.total);
    query.addBindValue(storedText(row.record));
    execQuery(query);
    return query.numRowsAffected() > 0;
}

std::optional<Json> DocumentStore::byNumber(const QString &businessId, DocumentKind kind, const QString &number) const
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "SELECT record FROM documents WHERE business_id = ? AND kind = ? AND number = ?"));
    query.addBindValue(businessId);
    query.addBindValue(documentKindName(kind));
    query.addBindValue(number);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "document");
}

std::optional<Json> DocumentStore::byId(const QString &businessId, DocumentKind kind, const QString &id) const
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "SELECT record FROM documents WHERE business_id = ? AND kind = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(documentKindName(kind));
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "document");
}

void DocumentStore::replace(const QString &businessId, const QString &id, const Json &record, double total,
                            const QString &partyId)
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "UPDATE documents SET record = ?, total = ?, party_id = ? WHERE business_id = ? AND id = ?"));
    query.addBindValue(storedText(record));
    query.addBindValue(total);
    query.addBindValue(nullableText(partyId));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
}

void DocumentStore::markConverted(const QString &businessId, const QString &estimateId, const QString &saleId,
                                  const Json &record)
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "UPDATE documents SET record = ?, converted_to = ? WHERE business_id = ? AND id = ?"));
    query.addBindValue(storedText(record));
    query.addBindValue(saleId);
    query.addBindValue(businessId);
    query.addBindValue(estimateId);
    execQuery(query);
}

qint64 DocumentStore::highestNumber(const QString &businessId, DocumentKind kind) const
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "SELECT MAX(number_value) FROM documents WHERE business_id = ? AND kind = ?"));
    query.addBindValue(businessId);
    query.addBindValue(documentKindName(kind));
    execQuery(query);
    if (!query.next() || query.value(0).isNull())
        return 0;
    return query.value(0).toLongLong();
}

qint64 DocumentStore::nextCreatedMs(qint64 nowMs)
{
    m_lastCreatedMs = std::max(nowMs, m_lastCreatedMs + 1);
    return m_lastCreatedMs;
}

} // namespace svc
