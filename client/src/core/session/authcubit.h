#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <variant>

#include "core/session/authservice.h"

struct AuthInitial {};
struct AuthLoading {};
struct SignInSucces {};
struct AuthError {};

using AuthState = std::variant<AuthInitial, AuthLoading, SignInSucces, AuthError>;

// State of the sign-in: changed() on every state, equal or not; after
// close() further states are dropped.
class AuthCubit : public QObject
{
    Q_OBJECT

public:
    explicit AuthCubit(QObject *parent = nullptr);

    const AuthState &state() const { return m_state; }

    // Completes once its final state (SignInSucces or AuthError) is out.
    // The saved account is recorded in the background after a success.
    QCoro::Task<> signIn(QString email, QString password);

    // Records the account among the saved accounts, password in the credential store.
    QCoro::Task<> saveAccount(QString email, QString password);

    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

    AuthService authService;

Q_SIGNALS:
    void changed();

private:
    void emitState(AuthState state);

    AuthState m_state = AuthInitial{};
    bool m_closed = false;
};
