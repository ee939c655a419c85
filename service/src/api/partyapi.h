#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/creditentrystore.h"
#include "store/partystore.h"

namespace svc {

class Router;
class Store;

// The signed-in business's customers and suppliers: the lists with their
// balances, one party with its balance, the search the checkout's party field
// asks, and creating, changing and deleting a party. Every query is scoped to
// the session's business.
class PartyApi
{
public:
    static constexpr int kDefaultLimit = 10;
    static constexpr int kMaxLimit = 50;
    static constexpr int kMaxQueryLength = 100;
    static constexpr int kPhoneDigits = 10;

    explicit PartyApi(Store &store);

    void registerRoutes(Router &router);

    Reply search(const RequestContext &context, const Session &session);
    Reply list(const Session &session, const QString &type);
    Reply withBalance(const RequestContext &context, const Session &session, const QString &type);
    Reply create(const RequestContext &context, const Session &session);
    Reply update(const RequestContext &context, const Session &session);
    Reply remove(const RequestContext &context, const Session &session);

private:
    PartyStore m_parties;
    CreditEntryStore m_entries;
};

} // namespace svc
