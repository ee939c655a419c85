#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/partystore.h"

namespace svc {

class Router;
class Store;

// The signed-in business's customers and suppliers: the search the checkout's
// party field asks. Every query is scoped to the session's business.
class PartyApi
{
public:
    static constexpr int kDefaultLimit = 10;
    static constexpr int kMaxLimit = 50;
    static constexpr int kMaxQueryLength = 100;

    explicit PartyApi(Store &store);

    void registerRoutes(Router &router);

    Reply search(const RequestContext &context, const Session &session);

private:
    PartyStore m_parties;
};

} // namespace svc
