#pragma once

#include <QList>

#include "core/kot/kotmodel.h"
#include "core/support/cubit.h"

// The app-wide KOT state container: a list of KotModel, empty when made.
class KotCubit : public StateCubit<QList<KotModel>>
{
    Q_OBJECT

public:
    // Made on first use and kept for the rest of the process.
    static KotCubit &instance();

    // Anyone may set the list.
    using StateCubit::emitState;

private:
    explicit KotCubit(QObject *parent = nullptr);
};
