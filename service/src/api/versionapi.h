#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"

namespace svc {

class Router;
class Store;

inline const QString kLatestVersionSetting = QStringLiteral("latestVersion");

// The newest client version, so tills can offer an update; needs no sign-in.
class VersionApi
{
public:
    explicit VersionApi(Store &store);

    void registerRoutes(Router &router);
    Reply latest(const RequestContext &context);

private:
    Store &m_store;
};

} // namespace svc
