#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/session/pinservice.h"

class HomeCubit;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
struct User;

// The hub after sign-in: greets the signed-in user, opens the menu cards,
// the two invoice tiles and the drawer. While the user loads it shows only a
// progress indicator; when loading fails it says so and offers to try again
// or to sign in again.
class HomePage : public QWidget
{
    Q_OBJECT

public:
    explicit HomePage(QWidget *parent = nullptr);
    ~HomePage() override;

    HomeCubit *homeCubit() const { return m_homeCubit; }
    bool isDrawerOpen() const;
    void openDrawer();
    void closeDrawer();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void init();
    void onStateChanged();
    QWidget *buildLoading();
    QWidget *buildError();
    QWidget *buildRender();
    QWidget *buildDrawer();
    void showUser(const User &user);
    void placeDrawer();

    QCoro::Task<> openPreferences();
    QCoro::Task<> changePassword();
    static QCoro::Task<> logout();

    HomeCubit *m_homeCubit;
    PinService pinService;
    bool m_guardRunning = false;

    QStackedWidget *m_states;
    QLabel *m_errorMessage = nullptr;
    QLabel *m_greeting = nullptr;
    QLabel *m_accountName = nullptr;
    QLabel *m_accountEmail = nullptr;
    QWidget *m_scrim = nullptr;
    QWidget *m_drawer = nullptr;
};
