#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// Runs work started by a button or a timer without anyone awaiting it. Every
// exception is caught and logged, so an unexpected error never ends the process.
void fireAndForget(QCoro::Task<> task, const QString &what);
