#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/party.h"
#include "core/net/apiresponse.h"
#include "core/parties/partyinput.h"

// Parties on the service. Stateless; one request per call; failed requests
// throw ApiError, unreadable replies ModelReadError.
class PartyService
{
public:
    static constexpr int kSearchLimit = 10;

    // GET "/party/sale/credit": the customers with their balances, from the body's "data".
    static QCoro::Task<QList<Party>> getCreditSaleParties();
    // GET "/party/purchase/credit": the suppliers, the same way.
    static QCoro::Task<QList<Party>> getCreditPurchaseParties();

    // GET "/party/search" with searchQuery (as typed), limit and type
    // ("customer" or "supplier"); the body's "allParty" lists the parties.
    static QCoro::Task<ApiResponse> getSearch(QString searchQuery, QString type);

    // POST "/party/new" with the input (its id "").
    static QCoro::Task<ApiResponse> createParty(PartyInput input);
    // PUT "/update/party/<id>" with the input, its id also in the body.
    static QCoro::Task<ApiResponse> updateParty(PartyInput input);
    // DELETE "/del/party/<id>".
    static QCoro::Task<ApiResponse> deleteParty(Party party);

    // The parties of the reply's list under `key` ("data", "allParty"); throws
    // ModelReadError when it is missing or one element cannot be read.
    static QList<Party> partiesIn(const JsonDocument *body, const char *key);
};

// The suggestions of a party type-ahead field for the typed text: none for a
// text that reads as a whole number once trimmed (a phone number or an
// amount, never a name), none for an empty text, otherwise the service's
// search for the text as typed among the parties of the type. Any failure is
// logged and gives none.
QCoro::Task<QList<Party>> searchParties(QString text, QString type);
