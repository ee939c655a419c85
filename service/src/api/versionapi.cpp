/*
 * Serves the latest-version setting on a public route, asking the store for it on each request.
 */
#include "api/versionapi.h"

#include "http/router.h"
#include "store/store.h"

namespace svc {

VersionApi::VersionApi(Store &store)
    : m_store(store)
{}

void VersionApi::registerRoutes(Router &router)
{
    router.addPublic("GET", QStringLiteral("/version/latest/korvanPos"),
                     [this](const RequestContext &c) { return latest(c); });
}

Reply VersionApi::latest(const RequestContext &)
{
    // With no setting stored the reply still succeeds, carrying an empty version.
    const QString version = m_store.setting(kLatestVersionSetting).value_or(QString());
    return Reply::ok(Json{{"data", {{"version", version.toStdString()}}}});
}

} // namespace svc
