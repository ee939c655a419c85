#pragma once

#include "core/net/interceptor.h"

#include <memory>

class PersistCookieJar;

// Adds the jar's cookies for the request URL as the one Cookie header of the
// request, and stores the cookies that a reply sets.
class CookieManager : public Interceptor
{
public:
    explicit CookieManager(std::shared_ptr<PersistCookieJar> jar);

    const std::shared_ptr<PersistCookieJar> &jar() const { return m_jar; }

    void onRequest(QNetworkRequest &request) override;
    void onResponse(const QUrl &url, const ApiResponse &reply) override;

private:
    std::shared_ptr<PersistCookieJar> m_jar;
};
