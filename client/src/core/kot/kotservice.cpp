#include "core/kot/kotservice.h"

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apiv1service.h"

QCoro::Task<ApiResponse> KOTService::createKot(Kot kot)
{
    Json body = Json::object();
    body["kotId"] = toStdString(kot.kotId.value_or(QString()));
    body["item"] = kot.itemsToJson();
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/kot/new"), std::move(body));
}

QCoro::Task<ApiResponse> KOTService::updateKot(Kot kot)
{
    Json body = Json::object();
    body["item"] = kot.itemsToJson();
    const QString path = QStringLiteral("/kot/") + ApiV1Service::pathSegment(kot.kotId.value_or(QString()));
    co_return co_await ApiV1Service::putRequest(path, std::move(body));
}

QCoro::Task<Json> KOTService::getKot(QString kotId)
{
    const ApiResponse reply = co_await ApiV1Service::getRequest(QStringLiteral("/kot/")
                                                                + ApiV1Service::pathSegment(kotId));
    // Text that is not JSON is kept as a JSON string: only a decoded object will do.
    if (!reply.isJson || !reply.data.is_object())
        throw ModelReadError(QString(), QStringLiteral("the ticket reply is not an object"));
    co_return reply.data;
}

QCoro::Task<Kot> KOTService::getTicket(QString kotId)
{
    const Json body = co_await getKot(std::move(kotId));
    const auto ticket = body.find("kot");
    if (ticket == body.end())
        throw ModelReadError(QStringLiteral("kot"), QStringLiteral("missing"));
    co_return ReadFields::nested(QStringLiteral("kot"), [&] { return Kot::fromMap(*ticket); });
}
