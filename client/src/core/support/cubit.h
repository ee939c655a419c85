#pragma once

#include <QObject>

#include <utility>

// A feature's state container: changed() follows every state, equal or not,
// and once closed (its screen is gone) the states that its running
// operations would still emit are dropped.
class Cubit : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void changed();

private:
    bool m_closed = false;
};

// The container's current state, usually a std::variant of its state structs;
// it starts as the default State.
template<typename State>
class StateCubit : public Cubit
{
public:
    using Cubit::Cubit;

    const State &state() const { return m_state; }

protected:
    void emitState(State state)
    {
        if (isClosed())
            return;
        m_state = std::move(state);
        Q_EMIT changed();
    }

private:
    State m_state{};
};
