#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class Navigator;
class QWidget;

// Opens a route by its name over the home page, once a run: the first time the
// home page comes up, after a sign-in or at start with a stored session. It is
// how the pages that no other page opens ("set-pin", "/onlineorder_list") are
// reached on a desktop: the route named on the command line.
class RouteOpener : public QObject
{
    Q_OBJECT

public:
    // The routes that open by name, with no page before them to give an argument.
    static QStringList openableNames();
    // Why `name` cannot be opened by name, or none when it can.
    static std::optional<QString> refusal(const QString &name);

    RouteOpener(Navigator *navigator, QString name, QObject *parent = nullptr);

private:
    void onTopChanged();
    QCoro::Task<> open(QPointer<QWidget> home);

    QPointer<Navigator> m_navigator;
    const QString m_name;
    bool m_started = false;
};
