#pragma once

#include <optional>

#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/party.h"
#include "core/parties/specificpartyservice.h"
#include "core/parties/specificpartystate.h"
#include "core/support/cubit.h"

// One party's credit ledger: its entries and balance, and recording, changing
// and deleting entries. The sales names serve a customer's ledger, the
// purchase names a supplier's. After every change the ledger is read again.
class SpecificPartyCubit : public StateCubit<SpecificPartyState>
{
    Q_OBJECT

public:
    explicit SpecificPartyCubit(QObject *parent = nullptr);

    // The first load, once per container: the entries, then the party; a failure
    // gives SpecificPartyError "Error fetching parties". Never throws.
    QCoro::Task<> getInitialCreditHistory(QString partyId);
    QCoro::Task<> getInitialpurchasedHistory(QString partyId);

    // Reads the ledger again; a failure gives "Error fetching parties". Never throws.
    QCoro::Task<> reload(QString partyId, bool supplier);

    // Sends a new entry (its id is the party's) and reads the ledger again. True
    // once the service stored it; a refusing status gives "Error updating party"
    // and false. A request the HTTP client refuses reaches the caller.
    QCoro::Task<bool> updateCreditHistory(Party entry);
    QCoro::Task<bool> updatepurchaseHistory(Party entry);

    // The entry's new amount, then the ledger again; as above.
    QCoro::Task<bool> updateAmountCustomer(QString entryId, double amount, QString partyId);
    QCoro::Task<bool> updateAmountSupplier(QString entryId, double amount, QString partyId);

    // Deletes the entry and reads the ledger again. A refusing status gives
    // SpecificPartyError with the service's "message" and stops; a request the
    // HTTP client refuses gives its message, and the ledger is read again.
    QCoro::Task<> deleteCustomerExpense(QString entryId, QString partyId);
    QCoro::Task<> deleteSupplierExpense(QString entryId, QString partyId);

    // The party as the first load read it.
    const std::optional<Party> &partyDetails() const { return m_partyDetails; }

    // Newest first by the instant of createdAt; entries of one instant keep their order.
    static void sort(QList<Order> &entries);

private:
    QCoro::Task<> firstLoad(QString partyId, bool supplier);
    QCoro::Task<bool> addEntry(Party entry, bool supplier);
    QCoro::Task<bool> changeAmount(QString entryId, double amount, QString partyId, bool supplier);
    QCoro::Task<> deleteEntry(QString entryId, QString partyId, bool supplier);

    const SpecificPartyService m_service{};
    std::optional<Party> m_partyDetails;
    bool m_firstLoadStarted = false;
};
