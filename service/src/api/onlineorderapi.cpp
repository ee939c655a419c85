/*
 * Shows a business its online orders and lets its tills accept or reject what is still pending in
 * one of them. Both decisions take the same path through settle, which loads the order, changes
 * its items, stores the whole order and commits inside one WriteTransaction. The session's
 * business id goes into each store call, so an order is looked up only within that business.
 */
#include "api/onlineorderapi.h"

#include "http/httperror.h"
#include "http/recordlist.h"
#include "http/router.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

const QString kOrderNotFound = QStringLiteral("Online order not found");
const QString kNotPending = QStringLiteral("This order has no pending items");

} // namespace

OnlineOrderApi::OnlineOrderApi(Store &store)
    : m_orders(store)
{}

void OnlineOrderApi::registerRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/myorders"),
               [this](const RequestContext &c, const Session &s) { return list(c, s); });
    // The tills accept and reject with a GET.
    router.add("GET", QStringLiteral("/myorders/acceptall/<id>"),
               [this](const RequestContext &c, const Session &s) { return acceptAll(c, s); });
    router.add("GET", QStringLiteral("/myorders/rejectall/<id>"),
               [this](const RequestContext &c, const Session &s) { return rejectAll(c, s); });
}

Reply OnlineOrderApi::list(const RequestContext &, const Session &session)
{
    return recordArrayReply(
        [this, businessId = session.businessId](const auto &each) { m_orders.eachOrderText(businessId, each); });
}

Reply OnlineOrderApi::acceptAll(const RequestContext &context, const Session &session)
{
    return settle(context, session, onlinestatus::confirmed);
}

Reply OnlineOrderApi::rejectAll(const RequestContext &context, const Session &session)
{
    return settle(context, session, onlinestatus::rejected);
}

Reply OnlineOrderApi::settle(const RequestContext &context, const Session &session, const char *status)
{
    const QString id = context.param(QStringLiteral("id"));
    WriteTransaction transaction(m_orders.database());
    std::optional<Json> order = m_orders.order(session.businessId, id);
    if (!order)
        throw NotFound(kOrderNotFound);
    int changed = 0;
    Json &items = (*order)["items"];
    if (items.is_array()) {
        // Only pending items move, so in an order with one rejected and two pending items
        // accepting changes two. The is_object test comes first because value() throws on anything
        // but a map.
        for (Json &item : items) {
            if (item.is_object() && item.value("status", Json()) == onlinestatus::pending) {
                item["status"] = status;
                ++changed;
            }
        }
    }
    // Accepting twice, or accepting what was rejected, changes nothing and says so.
    if (changed == 0)
        throw HttpError(409, kNotPending);
    // A version of 4 becomes 5; a missing or non-integer one starts at 1.
    const Json version = order->value("__v", Json());
    (*order)["__v"] = version.is_number_integer() ? version.get<qint64>() + 1 : 1;
    m_orders.replace(session.businessId, id, *order);
    transaction.commit();
    // The single order goes out as a list of one.
    return Reply::ok(Json::array({*order}));
}

} // namespace svc
