/*
 * Fetches the signed-in user and renews the session cookies around that request, with one more
 * round when the first fails.
 */
#include "core/session/userservice.h"

#include <QDebug>

#include <exception>
#include <optional>

#include "core/net/apiv1service.h"
#include "core/session/authservice.h"

QCoro::Task<ApiResponse> UserService::me()
{
    std::optional<ApiResponse> first;
    try {
        first = co_await ApiV1Service::getRequest(QStringLiteral("/me"));
        co_await getNewToken();
    } catch (const std::exception &) {
        // An expired token that "/get-token" can still renew: renew, then ask once more.
        qInfo() << "GET /me: first attempt failed, renewing the session";
        // When getNewToken() threw, first already holds a reply; clearing it sends that case to
        // the second round too.
        first.reset();
    }
    if (first) {
        ApiResponse reply = std::move(*first);
        co_return reply;
    }
    // Stands after the handler because C++ allows no co_await inside a catch block.
    co_await getNewToken();
    ApiResponse second = co_await ApiV1Service::getRequest(QStringLiteral("/me"));
    co_return second;
}

QCoro::Task<> UserService::getNewToken()
{
    const ApiResponse reply = co_await ApiV1Service::getRequest(QStringLiteral("/get-token"));
    if (reply.succeeded())
        co_await AuthService().saveCookie(reply);
}
