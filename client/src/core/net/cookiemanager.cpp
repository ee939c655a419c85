/*
 * Moves cookies between the shared jar and the exchange: HttpClient::send calls onRequest before
 * sending and onResponse for a whole reply, refusals included.
 */
#include "core/net/cookiemanager.h"

#include "core/net/apiresponse.h"
#include "core/net/persistcookiejar.h"

#include <QNetworkCookie>

CookieManager::CookieManager(std::shared_ptr<PersistCookieJar> jar)
    : m_jar(std::move(jar))
{}

void CookieManager::onRequest(QNetworkRequest &request)
{
    const auto cookies = m_jar->loadForRequest(request.url());
    if (cookies.isEmpty())
        return;
    QByteArray header;
    for (const auto &cookie : cookies) {
        if (!header.isEmpty())
            header += "; ";
        header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    // Replaces a "Cookie" among the caller's own headers, which send sets earlier.
    request.setRawHeader("Cookie", header);
}

void CookieManager::onResponse(const QUrl &url, const ApiResponse &reply)
{
    QList<QNetworkCookie> cookies;
    for (const auto &[name, value] : reply.headers) {
        // Qt joins repeated Set-Cookie headers with newlines, so one value can yield several
        // cookies.
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            cookies += QNetworkCookie::parseCookies(value);
    }
    if (!cookies.isEmpty())
        m_jar->saveFromResponse(url, cookies);
}
