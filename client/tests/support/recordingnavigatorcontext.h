#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "core/support/navigatorkey.h"

// Stands in for the shell in tests without a window: keeps what would have been shown.
class RecordingNavigatorContext : public NavigatorContext
{
public:
    RecordingNavigatorContext();
    ~RecordingNavigatorContext() override;

    void showSnackBar(SnackBarKind kind, const QString &text) override { snackBars.append({kind, text}); }
    void showBottomSheetLoader() override { ++loaders; }

    QList<QPair<SnackBarKind, QString>> snackBars;
    int loaders = 0;
};
