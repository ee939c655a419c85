#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QTimeZone>

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/accountstore.h"
#include "store/billingstore.h"
#include "store/documentstore.h"
#include "store/partystore.h"
#include "store/productstore.h"

namespace svc {

class DocumentBody;
class Router;
class Store;
struct DocumentLine;

// Sales, sale returns, purchases and estimates: storing them with their stock
// changes, updating and converting an estimate, reading a sale or an estimate
// by its number, and the three document counters. Every query is scoped to the
// session's business; another business's product, party or document answers
// as an unknown one.
class DocumentApi
{
public:
    // `shopZone` reads the till's wall-clock times that come without a zone.
    explicit DocumentApi(Store &store, const QTimeZone &shopZone = QTimeZone::systemTimeZone());

    void registerRoutes(Router &router);

    Reply createSale(const RequestContext &context, const Session &session);
    Reply createSaleReturn(const RequestContext &context, const Session &session);
    Reply createPurchase(const RequestContext &context, const Session &session);
    Reply createEstimate(const RequestContext &context, const Session &session);
    Reply updateEstimate(const RequestContext &context, const Session &session);
    Reply convertEstimate(const RequestContext &context, const Session &session);
    Reply saleByNumber(const RequestContext &context, const Session &session);
    Reply estimateByNumber(const RequestContext &context, const Session &session);
    Reply counter(const Session &session, DocumentKind kind, const char *key);

private:
    // The key a till's Save sends with every try of its document ("Idempotency-Key"),
    // with what the request asks for.
    struct RequestKey
    {
        QString key;
        QString fingerprint;
    };

    // What a new document's record is made of, besides the service's own keys.
    struct NewDocument
    {
        DocumentKind kind = DocumentKind::Sale;
        QString number;
        QString kotId; // the held order a sale pays for, or empty
        Json lines; // with their product snapshots
        Json payments = Json::array();
        Json party; // the party's snapshot or null
        Json texts; // receiver texts, "kotId", "subUserName"
        double total = 0;
        QString createdAt; // the till's own time in UTC, or empty for the service's
    };

    // Inside the caller's transaction: stores the document and moves its stock.
    // None, with nothing written, when the number is already used for the kind.
    std::optional<Json> insertDocument(const Session &session, const NewDocument &document,
                                       const QList<DocumentLine> &lines, const QHash<QString, Json> &products);
    // The lines with each product's stored record in place of its id; `products`
    // gets the records by id. A product not of the business answers 400.
    Json snapshotLines(const Session &session, const QList<DocumentLine> &lines, QHash<QString, Json> *products) const;
    // The party's stored record, null without one; a party not of the business answers 400.
    Json partySnapshot(const Session &session, const std::optional<QString> &partyId) const;
    void moveStock(const Session &session, DocumentKind kind, const QList<DocumentLine> &lines,
                   const QHash<QString, Json> &products);
    // The name documents carry for who made them: the sub-user's, "NIL" for the owner.
    QString subUserName(const Session &session) const;
    Reply storeNew(const Session &session, DocumentKind kind, const DocumentBody &body,
                   const std::optional<RequestKey> &key, const char *replyKey, const QString &message);
    // The request's key, none without one; 400 for a key no till makes. `numberKey`
    // names the number, which a try numbered again changes.
    static std::optional<RequestKey> requestKeyOf(const RequestContext &context, const Json &body,
                                                  const char *numberKey);
    // The first store's answer when the business holds the key; 422 when it was
    // given for another document.
    std::optional<Reply> repeatOf(const Session &session, const std::optional<RequestKey> &key) const;
    // The sale stored for the held order, answered as it was when stored.
    std::optional<Reply> saleOfHeldOrder(const Session &session, const QString &kotId) const;
    // Inside the store's transaction: the key with what its store answers.
    void keepReply(const Session &session, const std::optional<RequestKey> &key, const Json &record, const Json &reply);
    // 409 for a number another till stored first, with the kind's counter as it stands.
    Reply numberTaken(const Session &session, DocumentKind kind, const QString &number) const;
    // The stored estimate of the business by its id, or NotFound.
    Json requireEstimate(const Session &session, const QString &id) const;
    // 409 when the estimate already became a sale.
    void refuseConverted(const Session &session, const Json &estimate) const;

    QTimeZone m_shopZone;
    DocumentStore m_documents;
    BillingStore m_heldOrders;
    ProductStore m_products;
    PartyStore m_parties;
    AccountStore m_accounts;
};

} // namespace svc
