/*
 * Declares the password page, whose private coroutine change() does the work from the button press
 * to the closing of the page.
 */
#pragma once

#include <optional>

#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/user.h"
#include "core/session/authservice.h"

class CustomButton;
class CustomTextField;

// Sets a new password for the signed-in account after checking it locally.
class ChangePassword : public QWidget
{
    Q_OBJECT

public:
    explicit ChangePassword(std::optional<User> user, QWidget *parent = nullptr);

    const std::optional<User> &user() const { return m_user; }

private:
    QCoro::Task<> change();
    void closePage();

    // When empty, the email field can be edited and no saved account is updated.
    const std::optional<User> m_user;
    AuthService m_authService;
    CustomTextField *m_current = nullptr;
    CustomTextField *m_new = nullptr;
    CustomTextField *m_repeated = nullptr;
    CustomButton *m_changeButton = nullptr;
    bool m_success = false;
    // True from the end of the local checks until the answer is handled; change() returns at once
    // while it is set.
    bool m_busy = false;
};
