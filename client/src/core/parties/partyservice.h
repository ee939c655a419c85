#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "core/net/apiresponse.h"

// Parties on the service. Stateless; one request per call; failed requests throw ApiError.
class PartyService
{
public:
    static constexpr int kSearchLimit = 10;

    // GET "/party/search" with searchQuery (as typed), limit and type
    // ("customer" or "supplier"); the body's "allParty" lists the parties.
    static QCoro::Task<ApiResponse> getSearch(QString searchQuery, QString type);
};
