#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "core/net/apiresponse.h"
#include "core/kot/kot.h"
#include "core/support/json.h"

// Kitchen order tickets: create one, append entries to one, read one.
// Failed requests throw ApiError; the kotId is one percent-encoded path segment.
class KOTService
{
public:
    KOTService() = delete;

    // POST with "kotId" and "item".
    static QCoro::Task<ApiResponse> createKot(Kot kot);
    // PUT with "item" only: the service appends these entries to the ticket.
    static QCoro::Task<ApiResponse> updateKot(Kot kot);
    // The reply's body; the ticket is under its "kot". A body that is no
    // object throws ModelReadError.
    static QCoro::Task<Json> getKot(QString kotId);
    // The ticket under the reply's "kot", read as a whole with Kot::fromMap;
    // a reply without one, or a ticket that does not read, throws ModelReadError.
    static QCoro::Task<Kot> getTicket(QString kotId);
};
