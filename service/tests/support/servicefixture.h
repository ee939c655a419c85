#pragma once

#include <memory>
#include <string>

#include <QByteArray>
#include <QHostAddress>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include "faultproxy.h"
#include "service.h"
#include "store/accountstore.h"
#include "store/sessionstore.h"
#include "waitbounds.h"

namespace svctest {

using Json = nlohmann::ordered_json;

struct HttpResult
{
    int status = 0;
    bool timedOut = false;
    // How the transfer ended: a connection closed before the whole reply was read
    // leaves its error here, whatever status came first.
    int networkError = 0; // QNetworkReply::NetworkError
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Json json; // null when the body is not JSON

    QByteArray header(const QByteArray &name) const;
    QList<QByteArray> headerValues(const QByteArray &name) const;
    // Value of a Set-Cookie of that name, or a null QByteArray when none was set.
    QByteArray setCookie(const QByteArray &name) const;
    QString message() const;
};

using Cookies = QList<QPair<QByteArray, QByteArray>>;
using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Credentials
{
    QByteArray token;
    QByteArray subUserToken;
    Cookies cookies() const;
};

// A service on 127.0.0.1 with a fresh database (in memory, or a new PostgreSQL
// database when the suite runs on PostgreSQL) and cheap password hashing.
class ServiceFixture
{
public:
    static svc::ServiceOptions testOptions();
    // Options of a fresh database that several services may open at once: a file
    // in `folder` on SQLite.
    static svc::ServiceOptions sharedOptions(const QTemporaryDir &folder);

    explicit ServiceFixture(svc::ServiceOptions options = testOptions());
    ~ServiceFixture();

    bool isReady() const { return m_port != 0; }
    svc::Service &service() { return *m_service; }
    svc::Store &store() { return m_service->store(); }
    svc::AccountStore accounts() { return svc::AccountStore(store()); }
    svc::SessionStore sessions() { return svc::SessionStore(store()); }
    // Rows of a SELECT on the service's database, to check what was stored.
    QList<QVariantMap> select(const QString &sql, const QVariantList &values = {});
    quint16 port() const { return m_port; }
    // Puts a fault proxy in front of the service: from now on the fixture's own
    // requests (request(), api(), rawExchange()) go through it, and `rule` sees each.
    void setFaultRule(FaultRule rule);

    // The new account's id, or an empty text (with a warning) when it could not be created.
    QString createBusiness(const QString &email, const QString &password,
                           const QString &businessName = QStringLiteral("Test Stores"));
    QString createSubUser(const QString &email, const QString &password, const QString &businessEmail);

    // `path` is the percent-encoded path after the host, including "/api/v1".
    HttpResult request(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                       const Cookies &cookies = {}, int timeoutMs = kHungMs);
    HttpResult api(const QByteArray &method, const QByteArray &pathUnderApi, const Json &body,
                   const Credentials &credentials = {});
    HttpResult apiGet(const QByteArray &pathUnderApi, const Credentials &credentials = {});
    // Without cookies, with these request headers: what a customer's phone sends.
    HttpResult apiWithHeaders(const QByteArray &method, const QByteArray &pathUnderApi, const QByteArray &body,
                              const Headers &headers);

    // Signs in and returns the tokens of the reply; empty tokens when sign-in failed.
    Credentials login(const QString &email, const QString &password);

    // Sends bytes as they are on a fresh connection and returns what came back until
    // one full reply was read or the timeout passed.
    QByteArray rawExchange(const QByteArray &bytes, int timeoutMs = kHungMs);
    // The same from a connection bound to `source` (any of 127.0.0.0/8 on loopback):
    // a till on another address.
    QByteArray rawExchangeFrom(const QHostAddress &source, const QByteArray &bytes, int timeoutMs = kHungMs);

private:
    std::unique_ptr<svc::Service> m_service;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<FaultProxy> m_proxy;
    quint16 m_port = 0;
    quint16 m_requestPort = 0; // the proxy's once there is one
};

// One business of a two-business world: its owner and, when cashierEmail is
// set, a cashier (a sub-user of it).
struct BusinessAccount
{
    QString email, password, businessName;
    QString cashierEmail, cashierPassword;
};

// Two businesses on one service, both owners signed in, and the first
// business's cashier too: the world in which a test shows that one business
// never sees or changes the other's records.
class TwoBusinessFixture
{
public:
    TwoBusinessFixture(const BusinessAccount &first, const BusinessAccount &second,
                       svc::ServiceOptions options = ServiceFixture::testOptions());

    bool isReady() const;

    ServiceFixture fixture;
    QString ownerId, cashierId, otherId, otherCashierId;
    Credentials owner, cashier, other;
};

// Puts one HTTP request to 127.0.0.1:port in flight; see awaitReplies().
QNetworkReply *startRequest(QNetworkAccessManager &network, quint16 port, const QByteArray &method,
                            const QByteArray &path, const QByteArray &body = {}, const Cookies &cookies = {},
                            const Headers &headers = {});
// Waits until every reply finished or timeoutMs passed, and gives what each
// brought (timedOut for those still running, which are aborted).
QList<HttpResult> awaitReplies(const QList<QNetworkReply *> &replies, int timeoutMs);

// One HTTP request to 127.0.0.1:port through `network`, waiting at most timeoutMs.
HttpResult httpRequest(QNetworkAccessManager &network, quint16 port, const QByteArray &method, const QByteArray &path,
                       const QByteArray &body = {}, const Cookies &cookies = {}, int timeoutMs = kHungMs);
// A network manager that never keeps or adds cookies on its own.
std::unique_ptr<QNetworkAccessManager> cookielessNetwork();

// Rows of a SELECT, each column by name; anything but a SELECT is refused.
QList<QVariantMap> selectRows(const svc::Store &store, const QString &sql, const QVariantList &values = {});

// Status and parsed JSON body of a raw HTTP reply.
HttpResult parseRawReply(const QByteArray &raw);

// A JSON text as QString, or "<not text>" for any other value.
QString jsonString(const nlohmann::ordered_json &value);

// A value as one percent-encoded path segment: a "/" in it stays inside the segment.
QByteArray segment(const QString &value);
QByteArray segment(const std::string &value);
QByteArray segment(const char *value);

} // namespace svctest

// Compares JSON values by their text, which also shows both in a failure.
#define COMPARE_JSON(actual, expected) \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))
