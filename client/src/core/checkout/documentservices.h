#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/net/apiresponse.h"
#include "core/support/json.h"

// The key a Save makes for the document it stores, sent with every try of
// that document as its "Idempotency-Key": the service answers a try it has
// stored already with the document it stored, never with a second one. An
// empty key sends none.
using DocumentKey = QByteArray;
DocumentKey newDocumentKey();

// The calls that store and count business documents. Stateless; one body
// per call, keys in the service's order; failed requests throw ApiError,
// a reply body that is not an object throws ModelReadError, a line that
// cannot be written throws ModelWriteError. Numbers and ids from outside
// go into a path as one percent-encoded segment.
class SalesService
{
public:
    // POST "/salesOrder/new".
    static QCoro::Task<ApiResponse> createSalesOrder(Order order, QString invoiceNum, DocumentKey key = {});
    // GET "/salesNum": the body, with "numSales".
    static QCoro::Task<Json> getNumberOfSales();
    // GET "/salesOrder/<number>": the body, with "salesOrder".
    static QCoro::Task<Json> getSingleSaleOrder(QString number);
};

class SalesReturnService
{
public:
    // "/me" for the business's id, then POST "/salesOrder/return".
    static QCoro::Task<ApiResponse> createSalesReturnOrder(Order order, QString invoiceNum, QString grandTotal,
                                                           DocumentKey key = {});
};

class PurchaseService
{
public:
    // POST "/purchaseOrder/new".
    static QCoro::Task<ApiResponse> createPurchaseOrder(Order order, QString invoiceNum, DocumentKey key = {});
    // GET "/purchasesNum": the body, with "numPurchases".
    static QCoro::Task<Json> getNumberOfPurchases();
};

class EstimateService
{
public:
    // POST "/estimate/new".
    static QCoro::Task<ApiResponse> createEstimateOrder(Order order, QString estimateNum, DocumentKey key = {});
    // PUT "/estimate/<objectId>" with the estimate's own number.
    static QCoro::Task<ApiResponse> updateEstimateOrder(Order order);
    // POST "/estimate/<objectId>": payments, the new sale's number, the party.
    static QCoro::Task<ApiResponse> convertEstimateToSales(Order order, QString invoiceNum, DocumentKey key = {});
    // GET "/estimatesNum": the body, with "numEstimates".
    static QCoro::Task<Json> getNumberOfEstimates();
    // GET "/estimate/<number>": the body, with "estimate".
    static QCoro::Task<Json> getEstimate(QString number);
};
