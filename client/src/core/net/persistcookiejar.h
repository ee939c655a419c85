#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>

// The session's cookie jar, kept in a file so the session survives a restart.
// Cookies never expire by date: an expiry is dropped when a cookie comes in
// and when the file is read. The folder is readable by the user only.
class PersistCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    // `directory` is created 0700 when missing; the jar file inside is 0600.
    explicit PersistCookieJar(const QString &directory, QObject *parent = nullptr);

    // The default folder: under the temporary folder, one per user.
    static QString defaultDirectory();

    QString directory() const { return m_directory; }
    QString filePath() const;
    // False when the folder could not be made private; the jar then keeps
    // its cookies in memory only.
    bool isPersistent() const { return m_persistent; }

    using QNetworkCookieJar::allCookies;
    QList<QNetworkCookie> loadForRequest(const QUrl &url) const;
    void saveFromResponse(const QUrl &url, const QList<QNetworkCookie> &cookies);
    void deleteAll();

    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;

private:
    bool prepareDirectory();
    void load();
    void save() const;

    QString m_directory;
    bool m_persistent = false;
    bool m_loading = false;
};
