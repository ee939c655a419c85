#pragma once

#include <QNetworkRequest>

class ApiError;
struct ApiResponse;

// One link of the HTTP client's chain: sees every request before it goes out,
// every reply (also an error reply) and every error before the caller does.
class Interceptor
{
public:
    virtual ~Interceptor() = default;
    virtual void onRequest(QNetworkRequest &request) { Q_UNUSED(request) }
    virtual void onResponse(const QUrl &url, const ApiResponse &reply)
    {
        Q_UNUSED(url)
        Q_UNUSED(reply)
    }
    virtual void onError(const ApiError &error) { Q_UNUSED(error) }
};
