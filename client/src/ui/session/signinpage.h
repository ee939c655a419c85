#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "ui/app/signinpageargs.h"

class AuthCubit;
class CustomButton;
class CustomTextField;
class Picture;
class QCheckBox;
class QStackedWidget;

// Sign-in with e-mail and password. While the request runs the form gives way
// to a progress indicator; a failure brings the form back empty, a success
// replaces every page with the home page.
class SignInPage : public QWidget
{
    Q_OBJECT

public:
    explicit SignInPage(const std::optional<SignInPageArgs> &args = std::nullopt, QWidget *parent = nullptr);
    ~SignInPage() override;

    AuthCubit *authCubit() const { return m_authCubit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildForm(const std::optional<SignInPageArgs> &args);
    void login();
    void onStateChanged();
    void clearFields();
    void paintRememberMe();

    AuthCubit *m_authCubit;
    QString email;
    QString password;
    bool rememberMe = false;

    QWidget *m_formArea;
    QStackedWidget *m_formStack;
    CustomTextField *m_emailField = nullptr;
    CustomTextField *m_passwordField = nullptr;
    QCheckBox *m_rememberMe = nullptr;
    CustomButton *m_login = nullptr;
    Picture *m_image;
};
