/*
 * Loads the signed-in account and publishes it as HomeRender, or as HomeError with a sentence for
 * the user. The reply's sub-user is preferred over its business user. Failures are sorted by
 * exception type, and request errors further by kind and status. The outcome is held in a local
 * until the request is over, so that it can be dropped if the cubit is gone.
 */
#include "core/session/homecubit.h"

#include <QDebug>
#include <QPointer>

#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/session/userservice.h"

namespace {

// "subUser" when a sub-user is signed in, else the business.
const Json &signedInUser(const Json &body)
{
    // Static because a reference to it is returned. The other results point into body, which must
    // outlive their use.
    static const Json none;
    if (!body.is_object())
        return none;
    const auto subUser = body.find("subUser");
    // An empty text counts as no sub-user, and the business user is taken.
    if (subUser != body.end() && !(subUser->is_string() && subUser->get<std::string>().empty()))
        return *subUser;
    const auto user = body.find("user");
    return user != body.end() ? *user : none;
}

QString messageFor(const ApiError &error)
{
    switch (error.kind()) {
    case ApiError::Kind::ConnectTimeout:
    case ApiError::Kind::ReceiveTimeout:
    case ApiError::Kind::Transport:
        return QStringLiteral("Could not reach the service. Check the connection and try again.");
    case ApiError::Kind::Status:
        break;
    }
    // Tested before the service's own message, so an ended session reads the same whatever the
    // service wrote.
    if (error.statusCode() == 401 || error.statusCode() == 403)
        return QStringLiteral("Your session has ended. Please sign in again.");
    if (error.serviceMessage())
        return *error.serviceMessage();
    return QStringLiteral("Could not load your account (HTTP %1).").arg(error.statusCode());
}

} // namespace

HomeCubit::HomeCubit(QObject *parent)
    : StateCubit(parent)
{}

QCoro::Task<> HomeCubit::currentUser()
{
    // A retry clears the old error first, while an account already shown stays in place during a
    // reload.
    if (std::holds_alternative<HomeError>(state()))
        emitState(HomeInitial{});

    QPointer guard(this);
    // Success and each handler below fill this, so it holds a state when it is dereferenced at the
    // end.
    std::optional<HomeState> next;
    try {
        const ApiResponse reply = co_await UserService::me();
        next = HomeRender{User::fromMap(signedInUser(reply.data))};
    } catch (const ApiError &error) {
        qInfo() << "GET /me failed, status" << error.statusCode();
        next = HomeError{messageFor(error)};
    } catch (const ModelReadError &error) {
        qWarning().noquote() << "Current user could not be read:" << error.key() << error.problem();
        next = HomeError{QStringLiteral("The service sent an account that could not be read.")};
    } catch (const std::exception &error) {
        qWarning().noquote() << "Current user could not be loaded:" << error.what();
        next = HomeError{QStringLiteral("Could not load your account. Try again.")};
    }
    if (!guard)
        co_return;
    emitState(std::move(*next));
}
