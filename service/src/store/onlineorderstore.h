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

// The status of an online order's line, in lower case as the tills compare it.
namespace onlinestatus {
inline constexpr const char *pending = "pending";
inline constexpr const char *confirmed = "confirmed";
inline constexpr const char *onTheWay = "on the way";
inline constexpr const char *delivered = "delivered";
inline constexpr const char *completed = "completed";
inline constexpr const char *returned = "returned";
inline constexpr const char *rejected = "rejected";
} // namespace onlinestatus

// Orders that consumers placed online, of one business at a time: every call
// takes the business id and never reaches another business's rows. Writes run
// inside the caller's WriteTransaction.
class OnlineOrderStore
{
public:
    explicit OnlineOrderStore(Store &store);

    QSqlDatabase database() const;

    // Oldest first, as their stored compact texts to be passed on as they are;
    // a broken record throws StoreError.
    void eachOrderText(const QString &businessId, const std::function<void(QByteArray)> &each) const;
    std::optional<Json> order(const QString &businessId, const QString &id) const;
    // `record` carries its "_id".
    void insert(const QString &businessId, const Json &record, qint64 createdMs);
    bool replace(const QString &businessId, const QString &id, const Json &record);

    // After the business's newest online order, whichever service stored it (see nextCreatedMs); inside a
    // WriteTransaction.
    qint64 nextCreatedMs(const QString &businessId, qint64 nowMs) const;

private:
    Store &m_store;
};

} // namespace svc
