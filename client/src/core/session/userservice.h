#pragma once

#include <QCoro/QCoroTask>

#include "core/net/apiresponse.h"

// The signed-in user and the refresh of the session cookies.
class UserService
{
public:
    // The reply of "/me". Every successful call also renews the cookies
    // through "/get-token"; when the first round fails it renews first and
    // asks once more, and that second failure reaches the caller.
    static QCoro::Task<ApiResponse> me();

    // Renews the session cookies when "/get-token" answers with success.
    static QCoro::Task<> getNewToken();
};
