#pragma once

#include "core/support/navigatorkey.h"

#include <QString>

// Short messages and the blocking loader on whatever page is on top,
// reachable from services and state containers that have no screen.
class GlobalServices
{
public:
    GlobalServices() = default;
    GlobalServices(const GlobalServices &) = delete;
    GlobalServices &operator=(const GlobalServices &) = delete;

    NavigatorKey navigatorKey;

    void infoSnackBar(const QString &text);
    void errorSnackBar(const QString &text);
    void successSnackBar(const QString &text);
    // White on dark grey: the bar's default look.
    void snackBar(const QString &text);
    void showBottomSheetLoader();
    void closeBottomSheetLoader();

private:
    void show(SnackBarKind kind, const QString &text);
};
