#pragma once

#include "core/net/apiresponse.h"
#include "core/net/formdata.h"
#include "core/net/httpclient.h"

#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

class CookieManager;
class PersistCookieJar;

// A request that cannot go out: the record's id is missing. what() is
// "a <what> id is required".
class MissingIdError : public std::invalid_argument
{
public:
    explicit MissingIdError(const char *what);
    // The refusal as the screen says it: "A party id is required".
    QString text() const;
};

// The four requests relative to the API base, and the cookie side of the
// session. Stateless: every operation works on the one HttpClient.
class ApiV1Service
{
public:
    using QueryParameters = QList<QPair<QString, QString>>;
    using Headers = HttpClient::Headers;

    static QCoro::Task<ApiResponse> getRequest(const QString &path,
                                               std::optional<QueryParameters> queryParameters = std::nullopt);
    // The same, its successful JSON reply kept as a document for the readers
    // of long lists (`document` set, `data` null).
    static QCoro::Task<ApiResponse> getDocument(const QString &path,
                                                std::optional<QueryParameters> queryParameters = std::nullopt);
    // The form data wins when both are given.
    // `headers` go with the request as they stand (an "Idempotency-Key", an "If-Match").
    static QCoro::Task<ApiResponse> postRequest(const QString &path, std::optional<Json> data = std::nullopt,
                                                std::optional<FormData> formData = std::nullopt, Headers headers = {});
    static QCoro::Task<ApiResponse> putRequest(const QString &path, Json data, Headers headers = {});
    static QCoro::Task<ApiResponse> deleteRequest(const QString &path, Headers headers = {});

    // The process's persistent jar, opened on first use.
    static QCoro::Task<std::shared_ptr<PersistCookieJar>> getCookieJar();
    // Empties the chain, then installs a cookie manager over the jar and the error interceptor.
    static QCoro::Task<std::shared_ptr<PersistCookieJar>> initCookiesManager();
    static void intercept(std::shared_ptr<CookieManager> manager);
    static void remIntercept();

    // One path segment made from outside text (an id, a barcode), percent-encoded.
    static QString pathSegment(const QString &text);
    // The segment of a record's id. An empty id (or the text "null") would
    // name the collection instead: it throws MissingIdError saying
    // "a <what> id is required" before anything is sent.
    static QString idSegment(const QString &id, const char *what);
    // Whether idSegment refuses the id: empty, blank or the text "null".
    static bool lacksId(const std::optional<QString> &id);
    // Where the jar keeps its file; tests point it elsewhere before first use.
    static void setCookieDirectory(const QString &directory);
};
