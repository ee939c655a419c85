#include "core/kot/kotcubit.h"

KotCubit::KotCubit(QObject *parent)
    : StateCubit(parent)
{}

KotCubit &KotCubit::instance()
{
    // Never destroyed: screens may still hold connections while the process ends.
    static auto *cubit = new KotCubit;
    return *cubit;
}
