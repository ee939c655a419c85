#include "signedinshell.h"

#include "awaittask.h"
#include "core/net/apiv1service.h"
#include "core/session/authservice.h"
#include "screendriver.h"
#include "testservice.h"

namespace detail {

SignedInClient::SignedInClient(TestService &service, const QString &email, const QString &password)
{
    ScreenDriver::resetLocalState();
    service.resetClientSession();
    awaitTask(ApiV1Service::initCookiesManager());
    service.faults().clearFaults();
    user = awaitTask(AuthService().signInRequest(email, password));
}

} // namespace detail

SignedInShell::SignedInShell(TestService &service, const QString &email, const QString &password)
    : SignedInClient(service, email, password)
{
    // A test sees the requests of its own steps only: the sign-in's and the
    // splash's start-up check, sent as the window opened, are in and forgotten.
    service.settle();
    service.faults().clearRecorded();
}
