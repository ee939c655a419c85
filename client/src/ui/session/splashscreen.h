#pragma once

#include <chrono>
#include <functional>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;

#include <QCoro/QCoroTask>

// The first page of every run and the page of any route name the application
// does not know. It checks that this build is the latest version, resets the
// HTTP client's chain and, after a fixed wait, replaces itself with the home
// page when a session cookie is stored, else with the sign-in page. Only the
// first one may stay up for good: a later one, over the page that opened it,
// leads back to that page and says when its check failed.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kReplacementDelay{6000};
    // Opens a web address in the system's browser; false when it cannot.
    using UrlOpener = std::function<bool(const QUrl &)>;
    enum class Opening { first, later };

    explicit SplashScreen(Opening opening = Opening::first, QWidget *parent = nullptr);

    // The wait before the replacement; tests shorten it.
    static void setReplacementDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds replacementDelay();
    // Tests stand in for the browser; an empty opener restores the system's.
    static void setUrlOpener(UrlOpener opener);

    Opening opening() const { return m_opening; }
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
    void showCheckFailed();
    void goBack();

    const Opening m_opening;
    const QString m_appVersion;
    QLabel *m_checkFailed = nullptr;
    QString m_latestVersion;
    QPointer<QDialog> m_updateDialog;
};
