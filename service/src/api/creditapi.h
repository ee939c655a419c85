#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/accountstore.h"
#include "store/creditentrystore.h"
#include "store/documentstore.h"
#include "store/partystore.h"

namespace svc {

class Router;
class Store;

// One party's credit ledger: its sales (or purchases) on credit and the amounts
// it paid or was given, newest first; recording such an amount, changing it and
// deleting it. A customer's ledger is under the sales paths, a supplier's under
// the purchase paths. Every query is scoped to the session's business.
class CreditApi
{
public:
    // Which ledger a path names.
    struct Side
    {
        const char *name; // CreditEntryStore::kSale or kPurchase
        const char *partyType; // PartyStore::kCustomer or kSupplier
        DocumentKind documentKind;
    };
    static const Side kSales;
    static const Side kPurchases;

    explicit CreditApi(Store &store);

    void registerRoutes(Router &router);

    Reply history(const RequestContext &context, const Session &session, const Side &side);
    Reply addEntry(const RequestContext &context, const Session &session, const Side &side);
    Reply updateEntry(const RequestContext &context, const Session &session, const Side &side);
    Reply removeEntry(const RequestContext &context, const Session &session, const Side &side);

private:
    // The party of the path with its stored record, or NotFound.
    Json requireParty(const Session &session, const QString &id, const Side &side) const;
    // The entry of the path, or NotFound; a document of the ledger answers 400.
    CreditEntryRow requireEntry(const Session &session, const QString &id, const Side &side) const;
    // The party's balance after the change, for the reply.
    Json balanceOf(const Session &session, const QString &partyId) const;
    QString subUserName(const Session &session) const;

    PartyStore m_parties;
    CreditEntryStore m_entries;
    DocumentStore m_documents;
    AccountStore m_accounts;
};

} // namespace svc
