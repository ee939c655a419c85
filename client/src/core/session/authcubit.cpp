/*
 * Runs a sign-in as a sequence of states: AuthLoading first, then SignInSucces or AuthError. A
 * standard exception from the service is logged and, like an empty result, ends in AuthError.
 * Saving the account is started without being awaited, so the success state does not wait for it.
 */
#include "core/session/authcubit.h"

#include <QDebug>
#include <QPointer>

#include "core/net/apierror.h"
#include "core/session/savedaccounts.h"
#include "core/support/asynctask.h"

AuthCubit::AuthCubit(QObject *parent)
    : StateCubit(parent)
{}

QCoro::Task<> AuthCubit::signIn(QString email, QString password)
{
    emitState(AuthLoading{});
    QPointer guard(this);
    std::optional<User> user;
    try {
        user = co_await authService.signInRequest(email, password);
    } catch (const ApiError &error) {
        // The error interceptor has shown the service's message, if any.
        qInfo() << "POST /login failed, status" << error.statusCode();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Sign-in reply could not be used:" << error.what();
    }
    // The cubit may be destroyed while the request is under way; no state may be emitted then.
    if (!guard)
        co_return;
    if (!user) {
        emitState(AuthError{});
        co_return;
    }
    fireAndForget(saveAccount(email, password), QStringLiteral("Saving the signed-in account"));
    emitState(SignInSucces{});
}

QCoro::Task<> AuthCubit::saveAccount(QString email, QString password)
{
    // Touches nothing of the container: it may be gone before this ends.
    co_await SavedAccounts::record(std::move(email), std::move(password));
}
