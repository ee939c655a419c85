#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "core/models/user.h"
#include "core/net/apiresponse.h"

// The login session: sign-in, the two session cookies, sign-out and the
// password change. Stateless: any instance serves.
class AuthService
{
public:
    // Empties the jar, then signs in. None for a rejected login; throws
    // ApiError for a failed request, and ModelReadError or std::runtime_error
    // for a reply it cannot use, after clearing the cookies it had saved.
    QCoro::Task<std::optional<User>> signInRequest(QString email, QString password);

    // Stores "token" (and a non-empty "token_subuser") of a login or refresh
    // reply for the service's root URL and puts a cookie manager over the jar
    // on the client. Throws std::runtime_error when the body has no text "token".
    QCoro::Task<> saveCookie(ApiResponse reply);

    // Deletes every cookie of the jar (memory and file) and takes the cookie
    // manager off the client; the error interceptor stays.
    QCoro::Task<> clearCookies();

    QCoro::Task<> signOut();

    // The start of a run: installs the cookie manager over the persistent jar
    // and then the error interceptor, and tells whether the jar holds a cookie
    // for the service's root URL. The service is not asked whether that
    // stored session is still valid.
    QCoro::Task<bool> restoreSession();

    // True for a reply status up to 300. A rejected request throws ApiError
    // after the error interceptor has shown the service's message.
    QCoro::Task<bool> PasswordChangeRequest(QString oldPassword, QString newPassword, QString confirmPassword);
};
