/*
 * Sends GET, POST, PUT and DELETE requests through the shared HttpClient and sets up the cookies
 * that go with them. The request coroutines turn a path into a UTF-8 target and pass the body on;
 * idSegment and pathSegment prepare ids for use in such a path. The cookie directory and the jar
 * are process-wide: getCookieJar makes the jar when first needed, initCookiesManager installs it,
 * and a directory set later only affects the next jar made.
 */
#include "core/net/apiv1service.h"

#include "core/net/cookiemanager.h"
#include "core/net/custominterceptor.h"
#include "core/net/httpclient.h"
#include "core/net/persistcookiejar.h"

#include <QUrl>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

QString &cookieDirectory()
{
    // Built on the first call, so it is ready whatever order other statics are initialised in.
    static QString directory;
    return directory;
}

std::shared_ptr<PersistCookieJar> &processJar()
{
    static std::shared_ptr<PersistCookieJar> jar;
    return jar;
}

// Appends the parameters to a path that may already hold some: "/a?x=1" with q set to "b&c" gives
// "/a?x=1&q=b%26c". The path itself is not percent-encoded, so its variable parts must have been
// through pathSegment before.
QByteArray withQuery(const QString &path, const std::optional<ApiV1Service::QueryParameters> &parameters)
{
    QByteArray target = path.toUtf8();
    if (!parameters || parameters->isEmpty())
        return target;
    // Each value is encoded on its own: a "+" or "&" typed by the user stays itself.
    target += path.contains(QLatin1Char('?')) ? '&' : '?';
    bool first = true;
    for (const auto &[name, value] : *parameters) {
        if (!first)
            target += '&';
        first = false;
        target += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return target;
}

} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): read before the first suspension
QCoro::Task<ApiResponse> ApiV1Service::getRequest(const QString &path, std::optional<QueryParameters> queryParameters)
{
    co_return co_await HttpClient::instance().send("GET", withQuery(path, queryParameters), std::nullopt, std::nullopt);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): read before the first suspension
QCoro::Task<ApiResponse> ApiV1Service::getDocument(const QString &path, std::optional<QueryParameters> queryParameters)
{
    co_return co_await HttpClient::instance().send("GET", withQuery(path, queryParameters), std::nullopt, std::nullopt,
                                                   HttpClient::ReplyBody::Document);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): read before the first suspension
QCoro::Task<ApiResponse> ApiV1Service::postRequest(const QString &path, std::optional<Json> data,
                                                   std::optional<FormData> formData, Headers headers)
{
    // Form data wins when both bodies are given; `data` is then not sent.
    if (formData)
        co_return co_await HttpClient::instance().send("POST", path.toUtf8(), std::nullopt, std::move(formData),
                                                       HttpClient::ReplyBody::Tree, std::move(headers));
    co_return co_await HttpClient::instance().send("POST", path.toUtf8(), std::move(data), std::nullopt,
                                                   HttpClient::ReplyBody::Tree, std::move(headers));
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): read before the first suspension
QCoro::Task<ApiResponse> ApiV1Service::putRequest(const QString &path, Json data, Headers headers)
{
    co_return co_await HttpClient::instance().send("PUT", path.toUtf8(), std::move(data), std::nullopt,
                                                   HttpClient::ReplyBody::Tree, std::move(headers));
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): read before the first suspension
QCoro::Task<ApiResponse> ApiV1Service::deleteRequest(const QString &path, Headers headers)
{
    co_return co_await HttpClient::instance().send("DELETE", path.toUtf8(), std::nullopt, std::nullopt,
                                                   HttpClient::ReplyBody::Tree, std::move(headers));
}

QCoro::Task<std::shared_ptr<PersistCookieJar>> ApiV1Service::getCookieJar()
{
    // A reference to the static itself, so the jar assigned below is the one later calls find.
    auto &jar = processJar();
    if (!jar) {
        // An empty directory means none was chosen, and the jar's default is used.
        const QString directory = cookieDirectory().isEmpty() ? PersistCookieJar::defaultDirectory()
                                                              : cookieDirectory();
        jar = std::make_shared<PersistCookieJar>(directory);
    }
    // An explicit copy: g++ 12 moves from a reference named in co_return.
    std::shared_ptr<PersistCookieJar> shared = jar;
    co_return shared;
}

QCoro::Task<std::shared_ptr<PersistCookieJar>> ApiV1Service::initCookiesManager()
{
    auto &client = HttpClient::instance();
    // Cleared before the cookie manager and error interceptor are set, so running this again
    // starts from a clean client.
    client.clearInterceptors();
    auto jar = co_await getCookieJar();
    client.setCookieManager(std::make_shared<CookieManager>(jar));
    client.setErrorInterceptor(std::make_shared<CustomInterceptor>());
    co_return jar;
}

void ApiV1Service::intercept(std::shared_ptr<CookieManager> manager)
{
    HttpClient::instance().setCookieManager(std::move(manager));
}

void ApiV1Service::remIntercept()
{
    HttpClient::instance().removeCookieManager();
}

QString ApiV1Service::pathSegment(const QString &text)
{
    // The encoded bytes are plain ASCII, so Latin-1 loses nothing. A slash is encoded too: "a/b"
    // becomes "a%2Fb" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Picks the article by the first letter, compared in lower case only: "order" gives "an order id
// is required", "product" gives "a product id is required". `what` must not be null.
MissingIdError::MissingIdError(const char *what)
    : std::invalid_argument(std::string(std::strchr("aeiou", what[0]) ? "an " : "a ") + what + " id is required")
{}

QString MissingIdError::text() const
{
    QString sentence = QString::fromUtf8(what());
    // Index 0 exists because the message starts with "a" or "an".
    sentence[0] = sentence[0].toUpper();
    return sentence;
}

bool ApiV1Service::lacksId(const std::optional<QString> &id)
{
    // An unset id is treated as an empty one. The text "null" counts as lacking as well, since
    // that is what ReadFields::textForm makes of an absent value.
    const QString trimmed = id.value_or(QString()).trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("null");
}

QString ApiV1Service::idSegment(const QString &id, const char *what)
{
    // Throws before a path is built, so a request is not sent with an empty or "null" segment.
    if (lacksId(id))
        throw MissingIdError(what);
    return pathSegment(id);
}

void ApiV1Service::setCookieDirectory(const QString &directory)
{
    cookieDirectory() = directory;
    // Drops only this reference: whoever still shares the old jar keeps it, and the next
    // getCookieJar makes one in the new directory. The client gets that one when
    // initCookiesManager runs again.
    processJar().reset();
}
