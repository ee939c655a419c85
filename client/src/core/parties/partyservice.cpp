#include "core/parties/partyservice.h"

#include "core/net/apiv1service.h"

QCoro::Task<ApiResponse> PartyService::getSearch(QString searchQuery, QString type)
{
    ApiV1Service::QueryParameters parameters{
        {QStringLiteral("searchQuery"), searchQuery},
        {QStringLiteral("limit"), QString::number(kSearchLimit)},
        {QStringLiteral("type"), type},
    };
    co_return co_await ApiV1Service::getRequest(QStringLiteral("/party/search"), std::move(parameters));
}
