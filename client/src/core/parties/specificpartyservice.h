#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/models/party.h"
#include "core/net/apiresponse.h"

// One party's credit ledger on the service: the party with its balance, its
// entries, a new entry, a new amount for an entry and deleting one. The sales
// twin serves a customer's ledger, the purchase twin a supplier's; they differ
// only in the path and in the reader of the entries. Stateless; one request
// per call; failed requests throw ApiError, unreadable replies ModelReadError.
class SpecificPartyService
{
public:
    // GET "/party/sale/credit/<partyId>": the body's "data" object.
    QCoro::Task<Party> getCreditSaleParty(QString partyId) const;
    QCoro::Task<Party> getCreditPurchaseParty(QString partyId) const;

    // GET "/sales/credit-history/<partyId>": the body's "data" list, each entry
    // read with Order::fromMapForParty (a supplier's with Order::fromMap).
    QCoro::Task<QList<Order>> getSalesCreditHistory(QString partyId) const;
    QCoro::Task<QList<Order>> getpurchaseCreditHistory(QString partyId) const;

    // POST "/sales/credit-history/<entry.id>" with Party::toMap of the entry,
    // whose id is the party's.
    QCoro::Task<ApiResponse> updateSalesCredit(Party entry) const;
    QCoro::Task<ApiResponse> updatepurchasedCredit(Party entry) const;

    // PUT "/upd/salesOrder/<entryId>" with {"total": amount}.
    QCoro::Task<ApiResponse> updateSaleAmount(QString entryId, double amount) const;
    QCoro::Task<ApiResponse> updatepurchasedAmount(QString entryId, double amount) const;

    // DELETE "/salesOrder/<entryId>".
    QCoro::Task<ApiResponse> deletesaleAmount(QString entryId) const;
    QCoro::Task<ApiResponse> deletepurchaseAmount(QString entryId) const;
};
