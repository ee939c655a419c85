#include "store/orderingkeystore.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "store/credentials.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

OrderingKeyStore::OrderingKeyStore(Store &store)
    : m_store(store)
{}

QByteArray OrderingKeyStore::issue(const QString &businessId)
{
    QByteArray key = credentials::newToken();
    QSqlQuery query = preparedQuery(
        m_store.database(),
        QStringLiteral(
            "INSERT INTO ordering_keys (business_id, key_hash, created_at) VALUES (?, ?, ?)"
            " ON CONFLICT (business_id) DO UPDATE SET key_hash = excluded.key_hash, created_at = excluded.created_at"));
    query.addBindValue(businessId);
    query.addBindValue(QString::fromLatin1(credentials::tokenHash(key)));
    query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    execQuery(query);
    return key;
}

std::optional<QString> OrderingKeyStore::businessOf(const QByteArray &key) const
{
    if (key.isEmpty())
        return std::nullopt;
    QSqlQuery query = preparedQuery(m_store.database(),
                                    QStringLiteral("SELECT business_id FROM ordering_keys WHERE key_hash = ?"));
    query.addBindValue(QString::fromLatin1(credentials::tokenHash(key)));
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

} // namespace svc
