#include "core/orders/kotcubit.h"

KotCubit::KotCubit(QObject *parent)
    : QObject(parent)
{
}

KotCubit &KotCubit::instance()
{
    // Never destroyed: screens may still hold connections while the process ends.
    static auto *cubit = new KotCubit;
    return *cubit;
}

void KotCubit::emitState(const QList<KotModel> &state)
{
    if (m_closed)
        return;
    m_state = state;
    Q_EMIT changed();
}
