/*
 * Asks the service for the latest version and unwraps the nested reply step by step, giving none
 * at the first level that does not fit.
 */
#include "core/session/versionservice.h"

#include "core/net/apiresponse.h"
#include "core/net/apiv1service.h"

namespace {
const QString kVersionPath = QStringLiteral("/version/latest/korvanPos");
} // namespace

QCoro::Task<std::optional<QString>> VersionService::latestVersion()
{
    const ApiResponse reply = co_await ApiV1Service::getRequest(kVersionPath);
    // The object test must precede find(), whose result is compared with end() before it is
    // dereferenced.
    if (reply.statusCode != 200 || !reply.isJson || !reply.data.is_object())
        co_return std::nullopt;
    const auto data = reply.data.find("data");
    if (data == reply.data.end() || !data->is_object())
        co_return std::nullopt;
    const auto version = data->find("version");
    if (version == data->end() || !version->is_string())
        co_return std::nullopt;
    co_return toQString(version->get<std::string>());
}
