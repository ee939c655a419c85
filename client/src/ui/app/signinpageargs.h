#pragma once

#include <QString>

// Argument of "/sign-in" when a saved account needs its password typed again:
// the form opens with the account's e-mail and says what is missing.
struct SignInPageArgs
{
    QString email;
};
