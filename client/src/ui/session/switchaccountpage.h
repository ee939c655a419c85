#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

class AuthCubit;
class QVBoxLayout;

// The accounts that signed in on this computer; a tap signs the current
// session out and the chosen account in with its stored password.
class SwitchAccountPage : public QWidget
{
    Q_OBJECT

public:
    explicit SwitchAccountPage(QWidget *parent = nullptr);
    ~SwitchAccountPage() override;

    QStringList accounts() const { return m_accounts; }
    AuthCubit *authCubit() const { return m_authCubit; }

private:
    void getAccounts();
    QCoro::Task<> chooseAccount(QString email);
    QCoro::Task<> LogIn(QString email, QString password);
    void reopenOverSignIn();

    AuthCubit *m_authCubit;
    QStringList m_accounts;
    QVBoxLayout *m_rows;
    bool m_switching = false;
};
