/*
 * Sends ticket requests under "/kot/" and unpacks their replies. The two writers share
 * batchHeaders, so a batch's key travels as a header while its entries travel in the body. The
 * readers are layered: getTicket calls getKot, which calls readKot, and readKot alone sends the
 * request and checks the reply's shape.
 */
#include "core/kot/kotservice.h"

#include <QUuid>

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apiv1service.h"
#include "core/net/revisiontag.h"

namespace {

// An empty key adds no header, so a default KotBatch goes out without an "Idempotency-Key".
ApiV1Service::Headers batchHeaders(const KotBatch &batch)
{
    ApiV1Service::Headers headers;
    if (!batch.key.isEmpty())
        headers.append({QByteArrayLiteral("Idempotency-Key"), batch.key.toLatin1()});
    return headers;
}

} // namespace

QCoro::Task<ApiResponse> KOTService::createKot(Kot kot, KotBatch batch)
{
    Json body = Json::object();
    body["kotId"] = toStdString(kot.kotId.value_or(QString()));
    body["item"] = kot.itemsToJson();
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/kot/new"), std::move(body), std::nullopt,
                                                 batchHeaders(batch));
}

QCoro::Task<ApiResponse> KOTService::updateKot(Kot kot, KotBatch batch)
{
    Json body = Json::object();
    body["item"] = kot.itemsToJson();
    // The test is for presence, not value: a print placed after 0 entries still sends "after" as
    // 0.
    if (batch.after)
        body["after"] = *batch.after;
    const QString path = QStringLiteral("/kot/") + ApiV1Service::pathSegment(kot.kotId.value_or(QString()));
    co_return co_await ApiV1Service::putRequest(path, std::move(body), batchHeaders(batch));
}

QString KOTService::newBatchKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<Json> KOTService::getKot(QString kotId)
{
    KotRead read = co_await readKot(std::move(kotId));
    co_return std::move(read.body);
}

QCoro::Task<KotRead> KOTService::readKot(QString kotId)
{
    ApiResponse reply = co_await ApiV1Service::getRequest(QStringLiteral("/kot/") + ApiV1Service::pathSegment(kotId));
    // Text that is not JSON is kept as a JSON string: only a decoded object will do.
    if (!reply.isJson || !reply.data.is_object())
        throw ModelReadError(QString(), QStringLiteral("the ticket reply is not an object"));
    // Just the data is moved out, so the headers of the same reply can still be read for the tag.
    co_return KotRead{std::move(reply.data), revisionFromTag(reply.header("ETag"))};
}

QCoro::Task<Kot> KOTService::getTicket(QString kotId)
{
    const Json body = co_await getKot(std::move(kotId));
    const auto ticket = body.find("kot");
    // readKot has already refused a body that is no object, so what remains to catch here is an
    // object without "kot".
    if (ticket == body.end())
        throw ModelReadError(QStringLiteral("kot"), QStringLiteral("missing"));
    co_return ReadFields::nested(QStringLiteral("kot"), [&] { return Kot::fromMap(*ticket); });
}
