#pragma once

#include <any>
#include <chrono>
#include <memory>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "core/support/navigatorkey.h"

class MyApp;
class Navigator;
class QWidget;

// The real window over the application's route table, shown offscreen and
// opened on a plain base page in place of the splash, so a page under test
// has somewhere to close to. Every snack bar the window shows is recorded.
class ShellFixture
{
public:
    static const QString kBaseRoute;

    // Short snack bars by default, so a queue of them is seen within a test.
    explicit ShellFixture(std::chrono::milliseconds snackBarDuration = std::chrono::milliseconds(20));
    ~ShellFixture();

    MyApp &app() { return *m_app; }
    Navigator &navigator();
    QWidget *topPage();
    QStringList routeNames();
    // The argument the top route was opened with.
    std::any topArgument();

    // Pushes the route over whatever is on top; the page is shown on return.
    void open(const QString &name, std::any argument = {});

    QList<QPair<SnackBarKind, QString>> snackBars() const { return *m_shown; }
    bool shown(SnackBarKind kind, const QString &text) const;
    int count(const QString &text) const;

private:
    std::unique_ptr<MyApp> m_app;
    std::shared_ptr<QList<QPair<SnackBarKind, QString>>> m_shown;
};
