#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <variant>

#include "core/models/user.h"

struct HomeInitial {};
struct HomeRender {
    User user;
};
// Loading the user failed; the screen offers currentUser() again and the sign-in.
struct HomeError {
    QString message;
};

using HomeState = std::variant<HomeInitial, HomeRender, HomeError>;

// The signed-in user of the home screen: changed() on every state, equal or
// not; after close() further states are dropped.
class HomeCubit : public QObject
{
    Q_OBJECT

public:
    explicit HomeCubit(QObject *parent = nullptr);

    const HomeState &state() const { return m_state; }

    // Loads the user ("subUser" when present and not an empty text, else
    // "user") and emits HomeRender, or HomeError when that fails. A retry
    // after HomeError emits HomeInitial first.
    QCoro::Task<> currentUser();

    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void changed();

private:
    void emitState(HomeState state);

    HomeState m_state = HomeInitial{};
    bool m_closed = false;
};
