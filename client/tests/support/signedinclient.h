#pragma once

#include <QString>

#include "core/models/user.h"

class TestService;

// Makes a business account in the test service and signs the client in with
// it through AuthService, so requests carry its session cookies. Throws when
// the service refuses the sign-in.
User signInNewAccount(TestService &service, const QString &email, const QString &password);
