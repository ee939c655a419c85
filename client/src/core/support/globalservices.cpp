/*
 * Passes each message, tagged with its bar kind, through show() to the context held by
 * navigatorKey, and hands loader requests straight to that context.
 */
#include "core/support/globalservices.h"

void GlobalServices::infoSnackBar(const QString &text)
{
    show(SnackBarKind::Info, text);
}

void GlobalServices::errorSnackBar(const QString &text)
{
    show(SnackBarKind::Error, text);
}

void GlobalServices::successSnackBar(const QString &text)
{
    show(SnackBarKind::Success, text);
}

void GlobalServices::snackBar(const QString &text)
{
    show(SnackBarKind::Plain, text);
}

void GlobalServices::showBottomSheetLoader()
{
    // Looked up afresh on every call, since the shell can attach or detach in between; with none
    // attached the request is dropped, not queued.
    if (auto *context = navigatorKey.currentContext())
        context->showBottomSheetLoader();
}

void GlobalServices::closeBottomSheetLoader()
{
    if (auto *context = navigatorKey.currentContext())
        context->closeBottomSheetLoader();
}

void GlobalServices::show(SnackBarKind kind, const QString &text)
{
    if (auto *context = navigatorKey.currentContext())
        context->showSnackBar(kind, text);
}
