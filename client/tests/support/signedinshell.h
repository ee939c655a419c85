#pragma once

#include <optional>

#include <QString>

#include "core/models/user.h"
#include "shellfixture.h"

class TestService;

namespace detail {

// The client as a fresh start leaves it, signed in: built before the window.
struct SignedInClient
{
    SignedInClient(TestService &service, const QString &email, const QString &password);

    std::optional<User> user;
};

} // namespace detail

// The set-up of a screen test against the test service: the local state and
// the last test's client session gone, the service's faults cleared, the
// cookie manager and the error interceptor in place as the start screen
// leaves them, the client signed in to an account the service holds, then the
// real window on its plain base page; the requests recorded so far cleared.
class SignedInShell : private detail::SignedInClient, public ShellFixture
{
public:
    SignedInShell(TestService &service, const QString &email, const QString &password);

    // False when the service refused the sign-in; the window is there all the same.
    bool isSignedIn() const { return user.has_value(); }
    // The signed-in user; only when isSignedIn().
    const User &signedInUser() const { return *user; }
};
