/*
 * Records, in order, the name of the cubit's state at each change and the text of each failure
 * message. The connections live as long as the cubit and write into this object, so the log must
 * outlast the cubit's signals.
 */
#pragma once

#include <QObject>
#include <QStringList>

#include "core/checkout/checkoutcubit.h"

// The names of the states a checkout container went through, in order, and
// the messages it gave its screen.
class CheckoutStateLog
{
public:
    explicit CheckoutStateLog(CheckoutCubit &cubit)
    {
        QObject::connect(&cubit, &CheckoutCubit::changed, &cubit,
                         [this, &cubit] { m_names.append(name(cubit.state())); });
        QObject::connect(&cubit, &CheckoutCubit::failureMessage, &cubit,
                         [this](const QString &message) { m_messages.append(message); });
    }

    QStringList names() const { return m_names; }
    QStringList messages() const { return m_messages; }
    void clear()
    {
        m_names.clear();
        m_messages.clear();
    }

    static QString name(const CheckoutState &state)
    {
        // Indexed by the state variant's position, so the order must follow its alternatives:
        // index 2 gives "Success".
        static const char *const names[] = {"Initial", "Loading", "Success", "Error"};
        return QString::fromLatin1(names[state.index()]);
    }

private:
    QStringList m_names;
    QStringList m_messages;
};
