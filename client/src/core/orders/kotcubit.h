#pragma once

#include <QList>
#include <QObject>

#include "core/orders/kotmodel.h"

// The app-wide KOT state container: a list of KotModel, empty when made.
class KotCubit : public QObject
{
    Q_OBJECT

public:
    // Made on first use and kept for the rest of the process.
    static KotCubit &instance();

    const QList<KotModel> &state() const { return m_state; }

    // Replaces the state and notifies, equal or not; dropped after close().
    void emitState(const QList<KotModel> &state);

    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void changed();

private:
    explicit KotCubit(QObject *parent = nullptr);

    QList<KotModel> m_state;
    bool m_closed = false;
};
