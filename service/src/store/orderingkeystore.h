#pragma once

#include <optional>

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

namespace svc {

class Store;

// The ordering key of a business: what a customer's QR code or the online shop
// sends instead of a sign-in, and which names the business the order is for.
// Only the key's hash is stored, so a copy of the database places no orders.
class OrderingKeyStore
{
public:
    explicit OrderingKeyStore(Store &store);

    // A new random key for the business, replacing the one it had; shown once.
    QByteArray issue(const QString &businessId);
    // The business whose key this is.
    std::optional<QString> businessOf(const QByteArray &key) const;

private:
    Store &m_store;
};

} // namespace svc
