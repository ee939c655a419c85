#pragma once

#include <QTimeZone>

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/accountstore.h"
#include "store/documentstore.h"
#include "store/expensestore.h"
#include "store/productstore.h"

namespace svc {

class BodyWriter;
class Router;
class Store;

// The signed-in business's reports and the service's day:
// - GET "/report?type=<kind>&start_date=<UTC instant>&end_date=<wall-clock time>"
//   for kind "sale" and "saleReturn" (under "sales"), "purchase", "expense" and
//   "estimate" (under "estimates"): the records of the range, oldest first. The end
//   is read in the shop's zone and takes in the whole second it names.
// - GET "/report?type=report": the stock, every product by name, under "inventories".
// - GET "/current-date": the shop's current date and time under "date".
// Every read is one range read of an index scoped to the session's business, its
// records' stored texts written out while they are read.
class ReportApi
{
public:
    ReportApi(Store &store, const QTimeZone &shopZone);

    void registerRoutes(Router &router);

    Reply report(const RequestContext &context, const Session &session);
    Reply currentDate(const RequestContext &context, const Session &session);

private:
    // The whole reply, {"<replyKey>": [the documents]}, written while the documents are read.
    void writeDocuments(BodyWriter &out, const Session &session, const char *replyKey, DocumentKind kind, qint64 fromMs,
                        qint64 untilMs) const;
    // The business as a report's documents carry it: who made them and how it files its tax.
    Json businessOf(const Session &session) const;

    DocumentStore m_documents;
    ExpenseStore m_expenses;
    ProductStore m_products;
    AccountStore m_accounts;
    QTimeZone m_shopZone;
};

} // namespace svc
