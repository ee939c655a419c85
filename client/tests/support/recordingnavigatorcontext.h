#pragma once

#include <any>
#include <memory>

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include "core/support/navigatorkey.h"
#include "ui/app/routetable.h"

class Navigator;
class QStackedWidget;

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

// A real navigator over a window of its own, for screens that open routes.
// Each route added with route<T>() takes only an argument of exactly type T,
// checked as the application's route table checks it; it opens a blank page
// and keeps what it was opened with.
class RecordingNavigator
{
public:
    struct Opened
    {
        QString name;
        std::any argument;
    };

    RecordingNavigator();
    ~RecordingNavigator();

    template<typename T>
    RecordingNavigator &route(const QString &name);
    // Builds the navigator over the routes added so far and makes it the one
    // screens find; `page` becomes its first page.
    void start(QWidget *page, const QString &name);

    Navigator &navigator() { return *m_navigator; }
    QStackedWidget *window() const { return m_pages.get(); }

    QList<Opened> opened;

private:
    RouteTable m_routes;
    std::unique_ptr<QStackedWidget> m_pages;
    std::unique_ptr<Navigator> m_navigator;
};

template<typename T>
RecordingNavigator &RecordingNavigator::route(const QString &name)
{
    m_routes.add<T>(name, ArgumentRule::Required, [this, name](const T &argument) {
        opened.append({name, std::any(argument)});
        auto *page = new QWidget;
        page->setObjectName(name);
        return page;
    });
    return *this;
}
