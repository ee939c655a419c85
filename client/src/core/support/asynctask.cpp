#include "core/support/asynctask.h"

#include <QDebug>

#include <exception>

namespace {

QCoro::Task<> runGuarded(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qWarning().noquote() << what << "failed:" << error.what();
    } catch (...) {
        qWarning().noquote() << what << "failed with an unknown error";
    }
}

} // namespace

void fireAndForget(QCoro::Task<> task, const QString &what)
{
    // Destroying an unfinished task detaches it; the coroutine frees itself when done.
    runGuarded(std::move(task), what);
}
