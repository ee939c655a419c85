#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

class Store;

// Held table orders and waiting QR orders of one business at a time: every call
// takes the business id and never reaches another business's rows. Writes run
// inside the caller's transaction (a WriteTransaction), so a handler's checks
// and writes commit together.
class BillingStore
{
public:
    explicit BillingStore(Store &store);

    QSqlDatabase database() const;

    // Oldest first, as their stored compact texts to be passed on as they are;
    // a broken record throws StoreError.
    void eachHeldOrderText(const QString &businessId, const std::function<void(QByteArray)> &each) const;
    std::optional<Json> heldOrder(const QString &businessId, const QString &kotId) const;
    // False, and nothing written, when the business already holds an order under this kotId.
    // `createDigest` names what its create was sent (none for an accepted QR order).
    bool insertHeld(const QString &businessId, const QString &kotId, const Json &record, qint64 createdMs,
                    const QString &createDigest = {});
    // The digest the order's create was stored with; none for an order made otherwise or before.
    std::optional<QString> createDigest(const QString &businessId, const QString &kotId) const;
    bool replaceHeld(const QString &businessId, const QString &kotId, const Json &record);
    // The digest of what the order's store under `storeKey` was sent; none when no store had that key.
    std::optional<QString> storeDigest(const QString &businessId, const QString &kotId, const QString &storeKey) const;
    void addStoreKey(const QString &businessId, const QString &kotId, const QString &storeKey, const QString &digest);
    bool removeHeld(const QString &businessId, const QString &kotId);

    // Oldest first, as their stored compact texts (see eachHeldOrderText).
    void eachWaitingQrOrderText(const QString &businessId, const std::function<void(QByteArray)> &each) const;
    std::optional<Json> waitingQrOrder(const QString &businessId, const QString &id) const;
    // How many of the business's QR orders wait for the table.
    int waitingQrOrdersAt(const QString &businessId, const QString &tableNo) const;
    // Records a customer's order as waiting and returns it as stored, with its
    // "_id", "user", "createdAt" and "updatedAt". The order is taken as given:
    // whoever takes orders from customers checks them first (see OrderBody).
    Json addQrOrder(const QString &businessId, Json order, qint64 createdMs);
    bool removeQrOrder(const QString &businessId, const QString &id);

    // After the business's newest billing order, whichever service stored it (see nextCreatedMs); inside a
    // WriteTransaction.
    qint64 nextCreatedMs(const QString &businessId, qint64 nowMs) const;
    // The same for the business's QR orders.
    qint64 nextQrCreatedMs(const QString &businessId, qint64 nowMs) const;

private:
    Store &m_store;
};

} // namespace svc
