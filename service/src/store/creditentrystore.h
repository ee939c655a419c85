#pragma once

#include <optional>

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

#include "store/documentstore.h"

namespace svc {

using Json = nlohmann::ordered_json;

class Store;

// One amount a party paid ("Settle") or was given on credit ("Credit") outside a
// document, with its whole record as the ledger shows it.
struct CreditEntryRow
{
    QString id;
    QString businessId;
    QString partyId;
    QString side; // kSale for a customer's ledger, kPurchase for a supplier's
    QString mode; // kCredit or kSettle
    double amount = 0;
    qint64 createdMs = 0;
    Json record;
};

// The ledger entries of one business at a time: every call takes the business
// id and never reaches another business's rows. Writes run inside the caller's
// WriteTransaction.
class CreditEntryStore
{
public:
    static constexpr const char *kSale = "sale";
    static constexpr const char *kPurchase = "purchase";
    static constexpr const char *kCredit = "Credit";
    static constexpr const char *kSettle = "Settle";

    explicit CreditEntryStore(Store &store);

    QSqlDatabase database() const;

    void insert(const CreditEntryRow &row);
    std::optional<CreditEntryRow> find(const QString &businessId, const QString &id) const;
    // The entry's new amount and record.
    void updateAmount(const QString &businessId, const QString &id, double amount, const Json &record);
    bool remove(const QString &businessId, const QString &id);
    void removeOfParty(const QString &businessId, const QString &partyId);
    // The party's entries, newest first.
    QList<StoredDocument> ofParty(const QString &businessId, const QString &partyId) const;

    // After the business's newest credit entry, whichever service stored it (see nextCreatedMs); inside a
    // WriteTransaction.
    qint64 nextCreatedMs(const QString &businessId, qint64 nowMs) const;

private:
    Store &m_store;
};

} // namespace svc
