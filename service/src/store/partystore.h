#pragma once

#include <optional>

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

class Store;

// One customer or supplier as stored: the looked-up columns beside the whole record.
struct PartyRow
{
    QString id;
    QString businessId;
    QString type; // "customer" or "supplier"
    QString name;
    QString phone;
    QString address;
    qint64 createdMs = 0;
    Json record;
};

// Customers and suppliers of one business at a time: every call takes the
// business id and never reaches another business's rows. Writes run inside the
// caller's WriteTransaction.
class PartyStore
{
public:
    static constexpr const char *kCustomer = "customer";
    static constexpr const char *kSupplier = "supplier";

    explicit PartyStore(Store &store);

    QSqlDatabase database() const;

    // A new party's row and record ("_id", "name", "phoneNumber", "address", "type",
    // "balance", "user", "createdAt", "updatedAt", "__v"), nothing owed yet.
    static PartyRow newParty(const QString &businessId, const QString &type, const QString &name, const QString &phone,
                             const QString &address, qint64 createdMs);

    std::optional<Json> find(const QString &businessId, const QString &id) const;
    // The stored party with its balance worked out from what is stored, in place of
    // the record's own "balance", to the paisa: a customer's is the credit of its
    // sales plus what it was given on credit, less what it paid; a supplier's the
    // same from its purchases. Positive: owed; negative: an advance.
    std::optional<Json> findWithBalance(const QString &businessId, const QString &id) const;
    // Every party of the type with its balance, by name.
    QList<Json> listWithBalances(const QString &businessId, const QString &type) const;
    // Parties of the type whose name or phone number holds `queryLower` (lowered),
    // literally; names starting with it first, then by name. Each with its balance.
    QList<Json> search(const QString &businessId, const QString &type, const QString &queryLower, int limit) const;

    void insert(const PartyRow &row);
    // The party's new name, phone number, address and record.
    void update(const PartyRow &row);
    bool remove(const QString &businessId, const QString &id);

    // After the business's newest party, whichever service stored it (see nextCreatedMs); inside a WriteTransaction.
    qint64 nextCreatedMs(const QString &businessId, qint64 nowMs) const;

private:
    Store &m_store;
};

} // namespace svc
