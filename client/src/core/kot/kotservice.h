#pragma once

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

#include "core/net/apiresponse.h"
#include "core/kot/kot.h"
#include "core/support/json.h"

// What goes with one batch of entries besides them.
struct KotBatch
{
    // The batch's own identity ("Idempotency-Key"): the same with every try of
    // the batch, so the service records it once however often it arrives.
    QString key{};
    // Where a print's "Printed" entry stands: right after the ticket's first
    // `after` entries, the revision of the ticket the print read.
    std::optional<qint64> after{};
};

// A ticket's reply and the ticket's revision (its ETag): how many entries it
// had taken in when it was read.
struct KotRead
{
    Json body;
    std::optional<qint64> revision;
};

// Kitchen order tickets: create one, append entries to one, read one.
// Failed requests throw ApiError; the kotId is one percent-encoded path segment.
class KOTService
{
public:
    KOTService() = delete;

    // POST with "kotId" and "item".
    static QCoro::Task<ApiResponse> createKot(Kot kot, KotBatch batch = {});
    // PUT with "item" only (and "after" when the batch says): the service
    // appends these entries to the ticket.
    static QCoro::Task<ApiResponse> updateKot(Kot kot, KotBatch batch = {});
    // A new batch identity.
    static QString newBatchKey();
    // The reply's body; the ticket is under its "kot". A body that is no
    // object throws ModelReadError.
    static QCoro::Task<Json> getKot(QString kotId);
    // getKot with the ticket's revision.
    static QCoro::Task<KotRead> readKot(QString kotId);
    // The ticket under the reply's "kot", read as a whole with Kot::fromMap;
    // a reply without one, or a ticket that does not read, throws ModelReadError.
    static QCoro::Task<Kot> getTicket(QString kotId);
};
