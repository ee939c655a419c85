/*
 * Writes the account straight into the service's store, then signs in over the client's own
 * AuthService and blocks until that ends.
 */
#include "signedinclient.h"

#include <stdexcept>

#include "awaittask.h"
#include "core/session/authservice.h"
#include "testservice.h"

User signInNewAccount(TestService &service, const QString &email, const QString &password)
{
    service.createAccount(email, password);
    AuthService auth;
    const auto user = awaitTask(auth.signInRequest(email, password));
    if (!user)
        throw std::runtime_error("the test service refused the sign-in");
    return *user;
}
