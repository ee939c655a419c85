/*
 * Keeps the login session as cookies in a shared jar and attaches or detaches the cookie manager
 * that works over it. Sign-in clears the jar, posts the credentials, stores the tokens of the
 * reply and only then reads the user. restoreSession prepares the jar at the start of a run, and
 * signOut empties it locally without a request to the service.
 */
#include "core/session/authservice.h"

#include <QDebug>
#include <QNetworkCookie>

#include <exception>
#include <stdexcept>

#include "core/net/apiv1service.h"
#include "core/net/cookiemanager.h"
#include "core/net/httpclient.h"
#include "core/net/persistcookiejar.h"

namespace {

std::optional<QString> nonEmptyText(const Json &body, const char *key)
{
    if (!body.is_object())
        return std::nullopt;
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string())
        return std::nullopt;
    const QString text = toQString(found->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QCoro::Task<std::optional<User>> AuthService::signInRequest(QString email, QString password)
{
    // Clearing first means that a rejected or failed login also ends without the previous session.
    co_await clearCookies();

    Json body = Json::object();
    body["email"] = toStdString(email);
    body["password"] = toStdString(password);
    const ApiResponse reply = co_await ApiV1Service::postRequest(QStringLiteral("/login"), std::move(body));
    if (!reply.succeeded())
        co_return std::nullopt;

    // When the token is missing this throws before anything is stored, so that path needs no
    // clean-up.
    co_await saveCookie(reply);

    // The cookies are stored by now: a user that cannot be read must not
    // leave a session behind for the next start.
    std::exception_ptr failure;
    std::optional<User> user;
    try {
        const Json &data = reply.data;
        // A missing user is passed on as a null Json, so that a failure to read it takes the same
        // clean-up path below.
        user = User::fromMap(data.is_object() && data.contains("user") ? data["user"] : Json());
    } catch (...) {
        // A coroutine cannot co_await inside a catch handler, so the exception is kept here, the
        // cookies are cleared after the block, and it is then thrown on to the caller.
        failure = std::current_exception();
    }
    if (failure) {
        co_await clearCookies();
        std::rethrow_exception(failure);
    }
    co_return user;
}

QCoro::Task<> AuthService::saveCookie(ApiResponse reply)
{
    const auto token = reply.data.is_object() && reply.data.contains("token") && reply.data["token"].is_string()
        ? std::optional<QString>(toQString(reply.data["token"].get<std::string>()))
        : std::nullopt;
    // Checked before the jar is touched, so an unusable reply leaves the stored cookies as they
    // were.
    if (!token)
        throw std::runtime_error("the reply holds no session token");

    QList<QNetworkCookie> cookies{QNetworkCookie("token", token->toUtf8())};
    // An absent, empty or non-text sub-user token adds no cookie, and "token" is stored alone.
    if (const auto subUserToken = nonEmptyText(reply.data, "token_subuser"))
        cookies.append(QNetworkCookie("token_subuser", subUserToken->toUtf8()));

    auto jar = co_await ApiV1Service::getCookieJar();
    jar->saveFromResponse(HttpClient::instance().serviceRootUrl(), cookies);
    ApiV1Service::intercept(std::make_shared<CookieManager>(jar));
}

QCoro::Task<> AuthService::clearCookies()
{
    auto jar = co_await ApiV1Service::getCookieJar();
    jar->deleteAll();
    ApiV1Service::remIntercept();
}

QCoro::Task<> AuthService::signOut()
{
    co_await clearCookies();
}

QCoro::Task<bool> AuthService::restoreSession()
{
    const auto jar = co_await ApiV1Service::initCookiesManager();
    // A cookie of any name counts here, not just "token".
    co_return !jar->loadForRequest(HttpClient::instance().serviceRootUrl()).isEmpty();
}

QCoro::Task<bool> AuthService::PasswordChangeRequest(QString oldPassword, QString newPassword, QString confirmPassword)
{
    Json body = Json::object();
    body["oldPassword"] = toStdString(oldPassword);
    body["newPassword"] = toStdString(newPassword);
    body["confirmPassword"] = toStdString(confirmPassword);
    const ApiResponse reply = co_await ApiV1Service::putRequest(QStringLiteral("/password/update"), std::move(body));
    co_return reply.succeeded();
}
