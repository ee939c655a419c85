#pragma once

#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "core/support/navigatorkey.h"
#include "ui/app/routetable.h"

class GlobalServices;
class QStackedWidget;
class QWidget;
class SnackBarHost;

// What a route predicate sees of one entry on the stack.
struct RouteEntryInfo
{
    QString name;
    std::any argument;
    QWidget *page = nullptr;
};

// The stack of pages of the window. Each push gives a task that completes, from
// the event loop, with the value the page is popped with, or with nothing when
// the page is removed another way or the window closes. The page is shown before
// the task first suspends, so a caller that wants no result may drop the task.
// Awaiters guard their own owners: the task does not know who is waiting.
class Navigator : public QObject, public NavigatorContext
{
    Q_OBJECT

public:
    using RoutePredicate = std::function<bool(const RouteEntryInfo &)>;

    // The pseudo-route of the bottom-sheet loader on the stack.
    static const QString kBottomSheetLoaderRoute;

    Navigator(QStackedWidget *pages, SnackBarHost *snackBars, RouteTable routes, QObject *parent = nullptr);
    ~Navigator() override;

    // The navigator of the window, once the shell is built.
    static Navigator *of(GlobalServices &services);
    void attachTo(NavigatorKey &key);

    // The page is on the stack when these return; a route that cannot be
    // opened leaves the stack as it was and the task throws RouteError.
    QCoro::Task<std::any> pushNamed(QString name, std::any argument = {});
    QCoro::Task<std::any> pushReplacementNamed(QString name, std::any argument = {});
    // Removes entries from the top until the predicate holds (all of them if it
    // never does), then pushes.
    QCoro::Task<std::any> pushNamedAndRemoveUntil(QString name, std::any argument, RoutePredicate predicate);
    QCoro::Task<std::any> push(QWidget *page, QString name = {});

    // The bottom page stays: popping it would leave an empty window.
    void pop(std::any result = {});
    void popUntil(const RoutePredicate &predicate);

    bool canPop() const { return m_entries.size() > 1; }
    QWidget *topPage() const;
    QStringList routeNames() const;
    int depth() const { return static_cast<int>(m_entries.size()); }

    void showSnackBar(SnackBarKind kind, const QString &text) override;
    void showBottomSheetLoader() override;
    void closeBottomSheetLoader() override;

    // What Escape does on a page: its back button, when it shows one.
    bool goBack();

Q_SIGNALS:
    void topChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Completion;
    struct Entry
    {
        RouteEntryInfo info;
        QPointer<QWidget> widget;
        bool isLoader = false;
        std::shared_ptr<Completion> completion;
    };

    QWidget *buildPage(const QString &name, const std::any &argument) const;
    std::shared_ptr<Completion> pushEntry(QString name, std::any argument, QWidget *page, bool isLoader);
    void removeTop(std::any result);
    void showTop();
    void finishLater(std::shared_ptr<Completion> completion, std::any result);
    void deliverFinished();

    QStackedWidget *m_pages;
    QPointer<SnackBarHost> m_snackBars;
    RouteTable m_routes;
    std::vector<Entry> m_entries;
    std::vector<std::pair<std::shared_ptr<Completion>, std::any>> m_finished;
    NavigatorKey *m_key = nullptr;
};
