#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/kotstore.h"

namespace svc {

class Router;
class Store;

// Kitchen order tickets, addressed by the kotId of their held order: create,
// append and read. An append is one transaction that adds its entries after
// the last ones, so tills appending to one ticket at once lose nothing.
// Scoped to the session's business like everything else.
class KotApi
{
public:
    static constexpr qsizetype kMaxEntries = 500;

    explicit KotApi(Store &store);

    void registerRoutes(Router &router);

    Reply create(const RequestContext &context, const Session &session);
    Reply append(const RequestContext &context, const Session &session);
    Reply get(const RequestContext &context, const Session &session);

private:
    KotStore m_tickets;
};

} // namespace svc
