/*
 * Keeps a QNetworkCookieJar's cookies in a text file, one raw cookie per line. The constructor
 * vets the folder first and reads the file only if that succeeds. From then on an insertion or
 * deletion that succeeds rewrites the whole file through save(), including those the base class
 * makes while it handles a reply or an update. Two flags steer this: m_persistent turns save()
 * into a no-op when the folder was refused, and m_loading holds it back while load() feeds the
 * stored cookies through insertCookie().
 */
#include "core/net/persistcookiejar.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr auto kPrivateDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QNetworkCookie withoutExpiry(QNetworkCookie cookie)
{
    // An invalid date makes this a session cookie in Qt's terms, so toRawForm() writes no expiry
    // attribute for it either.
    cookie.setExpirationDate(QDateTime());
    return cookie;
}

QString userSuffix()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME", QStringLiteral("user"));
#endif
}

} // namespace

PersistCookieJar::PersistCookieJar(const QString &directory, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_directory(directory)
{
    // The order matters: a folder that fails the checks is not read either, so cookies someone
    // else put there do not enter the jar.
    m_persistent = prepareDirectory();
    if (m_persistent)
        load();
}

QString PersistCookieJar::defaultDirectory()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral(".korvanpos-cookies-") + userSuffix());
}

QString PersistCookieJar::filePath() const
{
    return QDir(m_directory).filePath(QStringLiteral("cookies.txt"));
}

bool PersistCookieJar::prepareDirectory()
{
    QFileInfo info(m_directory);
    if (!info.exists()) {
        if (!QDir().mkpath(m_directory)) {
            qWarning().noquote() << "Cookie folder could not be made:" << m_directory;
            return false;
        }
        // QFileInfo caches what it saw, so without this the new folder would still count as
        // missing in the checks below.
        info.refresh();
    }
    // A folder of another user, or a link planted in a shared temporary
    // folder, must not receive the session tokens.
    if (info.isSymLink() || !info.isDir()) {
        qWarning().noquote() << "Cookie folder is not a plain folder, keeping cookies in memory:" << m_directory;
        return false;
    }
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::getuid()) {
        qWarning().noquote() << "Cookie folder belongs to another user, keeping cookies in memory:" << m_directory;
        return false;
    }
#endif
    // This also tightens a folder that already existed, for example from 0755 to 0700.
    if (!QFile::setPermissions(m_directory, kPrivateDir)) {
        qWarning().noquote() << "Cookie folder could not be made private:" << m_directory;
        return false;
    }
    return true;
}

QList<QNetworkCookie> PersistCookieJar::loadForRequest(const QUrl &url) const
{
    return cookiesForUrl(url);
}

void PersistCookieJar::saveFromResponse(const QUrl &url, const QList<QNetworkCookie> &cookies)
{
    setCookiesFromUrl(cookies, url);
}

void PersistCookieJar::deleteAll()
{
    // Replacing the whole list bypasses insertCookie() and deleteCookie(), so nothing is written
    // unless save() is called here. The file stays, with no cookies in it.
    setAllCookies({});
    save();
}

bool PersistCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    const bool inserted = QNetworkCookieJar::insertCookie(withoutExpiry(cookie));
    if (inserted && !m_loading)
        save();
    return inserted;
}

bool PersistCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    // The base class deletes and inserts; both save.
    return QNetworkCookieJar::updateCookie(withoutExpiry(cookie));
}

bool PersistCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    const bool deleted = QNetworkCookieJar::deleteCookie(cookie);
    if (deleted && !m_loading)
        save();
    return deleted;
}

bool PersistCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    QList<QNetworkCookie> stripped;
    stripped.reserve(cookieList.size());
    for (const auto &cookie : cookieList)
        stripped.append(withoutExpiry(cookie));
    // The base class completes each cookie's domain and path from the URL, checks it and passes it
    // to insertCookie(), which does the saving.
    return QNetworkCookieJar::setCookiesFromUrl(stripped, url);
}

void PersistCookieJar::load()
{
    QFile file(filePath());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cookie file could not be read:" << file.fileName();
        return;
    }
    // Without the flag each cookie read would rewrite the file with only the cookies loaded so
    // far.
    m_loading = true;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // A stored line has no URL to take a domain from, so a cookie that names none is dropped.
        for (const auto &cookie : QNetworkCookie::parseCookies(line)) {
            if (!cookie.domain().isEmpty())
                insertCookie(cookie);
        }
    }
    m_loading = false;
}

void PersistCookieJar::save() const
{
    if (!m_persistent)
        return;
    // QSaveFile writes to a temporary file that replaces the old one in commit(). A failed write
    // makes commit() return false and leaves the old file intact, which is why the single writes
    // are not checked.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Cookie file could not be written:" << file.fileName();
        return;
    }
    // Set before the first cookie is written, so the contents are not exposed even briefly.
    file.setPermissions(kPrivateFile);
    for (const auto &cookie : allCookies()) {
        file.write(cookie.toRawForm(QNetworkCookie::Full));
        file.write("\n");
    }
    if (!file.commit()) {
        qWarning().noquote() << "Cookie file could not be written:" << file.fileName();
        return;
    }
    QFile::setPermissions(filePath(), kPrivateFile);
}
