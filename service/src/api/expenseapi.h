#pragma once

#include <QTimeZone>

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/expensestore.h"

namespace svc {

class Router;
class Store;

// The signed-in business's expenses: listed newest first by their date, read
// one by one, recorded, changed and deleted. Every query is scoped to the
// session's business; another business's expense answers as an unknown one.
class ExpenseApi
{
public:
    // A date without a zone is read in `localZone`, the shop's.
    ExpenseApi(Store &store, const QTimeZone &localZone);

    void registerRoutes(Router &router);

    Reply list(const RequestContext &context, const Session &session);
    Reply byId(const RequestContext &context, const Session &session);
    Reply create(const RequestContext &context, const Session &session);
    Reply update(const RequestContext &context, const Session &session);
    Reply remove(const RequestContext &context, const Session &session);

private:
    Json requireExpense(const Session &session, const QString &id) const;

    ExpenseStore m_expenses;
    QTimeZone m_localZone;
};

} // namespace svc
