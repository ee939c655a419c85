#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <variant>

#include "core/session/authservice.h"
#include "core/support/cubit.h"

struct AuthInitial
{};
struct AuthLoading
{};
struct SignInSucces
{};
struct AuthError
{};

using AuthState = std::variant<AuthInitial, AuthLoading, SignInSucces, AuthError>;

// State of the sign-in.
class AuthCubit : public StateCubit<AuthState>
{
    Q_OBJECT

public:
    explicit AuthCubit(QObject *parent = nullptr);

    // Completes once its final state (SignInSucces or AuthError) is out.
    // The saved account is recorded in the background after a success.
    QCoro::Task<> signIn(QString email, QString password);

    // Records the account among the saved accounts, password in the credential store.
    QCoro::Task<> saveAccount(QString email, QString password);

    AuthService authService;
};
