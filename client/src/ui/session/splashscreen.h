#pragma once

#include <chrono>
#include <functional>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

// The first page of every run and the page of any route name the application
// does not know. It checks that this build is the latest version, resets the
// HTTP client's chain and, after a fixed wait, replaces itself with the home
// page when a session cookie is stored, else with the sign-in page.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kReplacementDelay{6000};
    // Opens a web address in the system's browser; false when it cannot.
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit SplashScreen(QWidget *parent = nullptr);

    // The wait before the replacement; tests shorten it.
    static void setReplacementDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds replacementDelay();
    // Tests stand in for the browser; an empty opener restores the system's.
    static void setUrlOpener(UrlOpener opener);

    QString appVersion() const { return m_appVersion; }
    QString latestVersion() const { return m_latestVersion; }
    // The update dialog once it is up.
    QDialog *updateDialog() const { return m_updateDialog; }

private:
    QCoro::Task<> checkForUpdates();
    QCoro::Task<> authStatus();
    void alertUpdate();
    void launchUrl();
    void replaceSelf(bool hasSession);

    const QString m_appVersion;
    QString m_latestVersion;
    QPointer<QDialog> m_updateDialog;
};
