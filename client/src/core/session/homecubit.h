#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <variant>

#include "core/models/user.h"
#include "core/support/cubit.h"

struct HomeInitial
{};
struct HomeRender
{
    User user;
};
// Loading the user failed; the screen offers currentUser() again and the sign-in.
struct HomeError
{
    QString message;
};

using HomeState = std::variant<HomeInitial, HomeRender, HomeError>;

// The signed-in user of the home screen.
class HomeCubit : public StateCubit<HomeState>
{
    Q_OBJECT

public:
    explicit HomeCubit(QObject *parent = nullptr);

    // Loads the user ("subUser" when present and not an empty text, else
    // "user") and emits HomeRender, or HomeError when that fails. A retry
    // after HomeError emits HomeInitial first.
    QCoro::Task<> currentUser();
};
