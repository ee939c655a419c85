#pragma once

#include <QObject>
#include <QStringList>

#include "core/checkout/checkoutcubit.h"

// The names of the states a checkout container went through, in order.
class CheckoutStateLog
{
public:
    explicit CheckoutStateLog(CheckoutCubit &cubit)
    {
        QObject::connect(&cubit, &CheckoutCubit::changed, &cubit,
                         [this, &cubit] { m_names.append(name(cubit.state())); });
    }

    QStringList names() const { return m_names; }
    void clear() { m_names.clear(); }

    static QString name(const CheckoutState &state)
    {
        static const char *const names[] = {"Initial", "Loading", "Success", "Error"};
        return QString::fromLatin1(names[state.index()]);
    }

private:
    QStringList m_names;
};
