/*
 * Runs the real service in the test process behind a proxy that asks the fault layer about each
 * request. The client's origin is the proxy's port, so its requests pass through
 * FaultLayer::handle(), which records them, runs a waiting action and picks a scripted reply or an
 * empty one. Accounts and products are written straight into the service's store and so leave no
 * recorded request. Construction goes from service to proxy to client session, and the destructor
 * takes them down in an order that lets requests under way finish.
 */
#include "testservice.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "api/productbody.h"
#include "awaittask.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "sntpresponder.h"
#include "store/productstore.h"
#include "store/writetransaction.h"

namespace {
const QString kApiPrefix = QStringLiteral("/api/v1");
// Marks the copy of a request that storeThenDrop() hands on to the service.
const QByteArray kHandedOnHeader = QByteArrayLiteral("X-Test-Handed-On");
// The request TestService::settle() sends: answered by the fault layer, never recorded.
const QString kSettlePath = QStringLiteral("/test-settle");

// Rules and recorded requests use the path without the prefix: "/api/v1/products" becomes
// "/products", and a path without it stays whole.
QString belowApi(const QString &path)
{
    return path.startsWith(kApiPrefix) ? path.mid(kApiPrefix.size()) : path;
}
} // namespace

// Rules go in at the front and handle() takes the first match, so the newest rule for a path hides
// older ones. An empty method matches every method.
void FaultLayer::respond(const QString &path, int status, const QByteArray &body, const QByteArray &method,
                         const QByteArray &contentType)
{
    svctest::FaultReply reply;
    reply.kind = svctest::FaultReply::Kind::Respond;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    m_faults.prepend({path, method, reply});
}

void FaultLayer::respondTimes(const QString &path, int times, int status, const QByteArray &body,
                              const QByteArray &method, const QByteArray &contentType)
{
    respond(path, status, body, method, contentType);
    // respond() has just put its rule at the front, so first() is that rule. With 2 times, the
    // first match leaves 1 and the second removes the rule, after which an older rule for the path
    // applies again. A count of 0 is not counted down, so that rule stays until clearFaults().
    m_faults.first().remaining = times;
}

void FaultLayer::hang(const QString &path, const QByteArray &method)
{
    svctest::FaultReply reply;
    reply.kind = svctest::FaultReply::Kind::Hang;
    m_faults.prepend({path, method, reply});
}

// Defaulted here, where QNetworkAccessManager is a complete type, which deleting the owned manager
// needs.
FaultLayer::FaultLayer() = default;
FaultLayer::~FaultLayer() = default;

// The last field makes handle() send a copy of the request to the service, while the client itself
// is given the Hang reply.
void FaultLayer::storeThenDrop(const QString &path, const QByteArray &method, int times)
{
    svctest::FaultReply reply;
    reply.kind = svctest::FaultReply::Kind::Hang;
    m_faults.prepend({path, method, reply, times, true});
}

void FaultLayer::dropReply(const QString &path, const QByteArray &method, int times)
{
    svctest::FaultReply reply;
    reply.kind = svctest::FaultReply::Kind::DropReply;
    m_faults.prepend({path, method, reply, times});
}

void FaultLayer::handOn(const svc::IncomingRequest &request)
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    // The path and query are joined as they were received and parsed as already encoded, so
    // escapes such as %2F are not encoded a second time.
    QByteArray target = m_origin.toString(QUrl::FullyEncoded).toLatin1() + request.rawPath;
    if (request.hasQuery)
        target += '?' + request.query;
    QNetworkRequest copy(QUrl::fromEncoded(target));
    for (const auto &[name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        // These three belong to the client's connection; Qt's network code sets its own for the
        // new one.
        if (lower != "host" && lower != "content-length" && lower != "connection")
            copy.setRawHeader(name, value);
    }
    copy.setRawHeader(kHandedOnHeader, "1");
    QNetworkReply *reply = m_network->sendCustomRequest(copy, request.method, request.body);
    // Counted when the copy has finished, whether it succeeded or failed, and not when it is sent.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        ++m_droppedReplies;
        reply->deleteLater();
    });
}

void FaultLayer::whenRequested(const QString &path, const QByteArray &method, std::function<void()> action)
{
    // Added at the end, so watches for the same path fire in the order they were set, unlike
    // faults, where the newest wins.
    m_watches.append({path, method, std::move(action)});
}

void FaultLayer::clearFaults()
{
    // Drops the actions still waiting as well; the recorded requests stay until clearRecorded().
    m_faults.clear();
    m_watches.clear();
}

void FaultLayer::clearRecorded()
{
    m_requests.clear();
}

QList<RecordedRequest> FaultLayer::requests() const
{
    return m_requests;
}

QList<RecordedRequest> FaultLayer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const auto &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

// Records the request, then runs at most one watch, then applies at most one fault. As the watch
// comes before the search for a fault, a rule its action sets already applies to this same
// request.
svctest::FaultReply FaultLayer::handle(const svc::IncomingRequest &request)
{
    // A handed-on copy is neither recorded nor matched, so it cannot be counted twice or handed on
    // again.
    if (!request.header(kHandedOnHeader).isEmpty())
        return {};
    // Answered before the recording, so settle() leaves no trace in requests() and uses up no
    // watch or fault.
    if (belowApi(request.path) == kSettlePath) {
        svctest::FaultReply reply;
        reply.kind = svctest::FaultReply::Kind::Respond;
        reply.body = "{}";
        return reply;
    }
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = belowApi(request.path);
    recorded.rawPath = request.rawPath;
    recorded.query = request.query;
    recorded.hasQuery = request.hasQuery;
    recorded.cookieHeaders = request.headerValues("Cookie");
    recorded.contentType = request.header("Content-Type");
    recorded.idempotencyKey = request.header("Idempotency-Key");
    recorded.body = request.body;
    m_requests.append(recorded);

    for (auto watch = m_watches.begin(); watch != m_watches.end(); ++watch) {
        if (watch->path != recorded.path || (!watch->method.isEmpty() && watch->method != request.method))
            continue;
        // The action is moved out and its entry erased before the call, because it may itself call
        // whenRequested() or clearFaults() and change the list. The iterator is no longer valid
        // after that, hence the break.
        const std::function<void()> action = std::move(watch->action);
        m_watches.erase(watch);
        action();
        break;
    }

    for (auto fault = m_faults.begin(); fault != m_faults.end(); ++fault) {
        if (fault->path != recorded.path || (!fault->method.isEmpty() && fault->method != request.method))
            continue;
        // Copied out first, since the rule may be erased just below.
        svctest::FaultReply reply = fault->reply;
        const bool handOnRequest = fault->handOn;
        if (fault->remaining > 0 && --fault->remaining == 0)
            m_faults.erase(fault);
        if (handOnRequest)
            handOn(request);
        return reply;
    }
    return {};
}

std::optional<svc::Account> TestStoreAccess::accountByEmail(const QString &email) const
{
    return svc::AccountStore(m_store).accountByEmail(email);
}

void TestStoreAccess::updatePassword(const QString &accountId, const QString &newPassword)
{
    svc::AccountStore(m_store).updatePassword(accountId, newPassword);
}

namespace {

// Each service's cookie folder outlives it until the process ends: a request of
// a finished test that still stores a cookie (a late token refresh on a busy
// machine) then writes into its own old folder, never into the next test's, and
// never into one that is gone.
QString freshCookieDirectory()
{
    static QTemporaryDir root;
    static int made = 0;
    return root.filePath(QStringLiteral("cookies-%1").arg(++made));
}

} // namespace

TestService::TestService()
    : TestService(QTimeZone::systemTimeZone())
{}

// A step that fails leaves its reason in m_error and ends the set-up there, so the client session
// is pointed at this service only when both the service and the proxy listen.
TestService::TestService(const QTimeZone &shopZone)
    : m_cookieDir(freshCookieDirectory())
{
    keepNetworkTimeOffline();
    svc::ServiceOptions options;
    options.database = QStringLiteral(":memory:");
    options.fastPasswordHashing = true;
    options.timeZone = shopZone;
    m_service = std::make_unique<svc::Service>(options);
    if (!m_service->open(&m_error))
        return;
    // Port 0 asks the system for a free port, so test programs running side by side do not
    // collide.
    const quint16 servicePort = m_service->listen(QHostAddress::LocalHost, 0);
    if (servicePort == 0) {
        m_error = QStringLiteral("the service could not listen on 127.0.0.1");
        return;
    }
    m_proxy = std::make_unique<svctest::FaultProxy>(servicePort, m_service->limits());
    m_proxy->setRule([this](const svc::IncomingRequest &request) { return m_faults.handle(request); });
    m_port = m_proxy->port();
    if (m_port == 0) {
        m_error = QStringLiteral("the fault proxy could not listen on 127.0.0.1");
        return;
    }
    // What storeThenDrop() hands on goes to the service itself, past the proxy.
    QUrl serviceOrigin = origin();
    serviceOrigin.setPort(servicePort);
    m_faults.setServiceOrigin(serviceOrigin);
    resetClientSession();
}

TestService::~TestService()
{
    // The waits here are bounded and their results ignored, so a stuck request delays the teardown
    // but does not stop it. The proxy goes before the service it was set up in front of.
    HttpClient::instance().clearInterceptors();
    // A request still being answered when the service goes would have its
    // connection closed under it, and the client's network thread would try it
    // again, perhaps while the process is ending: let those answers go out first.
    if (m_service)
        (void)QTest::qWaitFor([this] { return m_service->requestsInProgress() == 0; }, kHungMs);
    // A request the client queued just now still goes out on the client's network
    // thread: with the service gone it fails at once, and it must do so while the
    // process still runs (a connection started as the process ends crashes Qt).
    m_proxy.reset();
    m_service.reset();
    (void)QTest::qWaitFor([] { return HttpClient::requestsUnderWay() == 0; }, kHungMs);
}

void TestService::settle()
{
    // Waits for one full round trip through the client's HTTP chain. A failure is only logged, so
    // the test goes on.
    try {
        (void)awaitTask(ApiV1Service::getRequest(kSettlePath), kHungMs);
    } catch (const std::exception &error) {
        qWarning("the settling request failed: %s", error.what());
    }
}

QUrl TestService::origin() const
{
    // Uses the proxy's port, not the service's own, so that whatever is sent to this origin meets
    // the fault layer.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

QString TestService::createAccount(const QString &email, const QString &password, const QString &businessName,
                                   const QString &name, const QString &subUserOf)
{
    svc::NewAccount account;
    account.email = email;
    account.password = password;
    account.businessName = businessName;
    account.name = name;
    account.phone = 9876543210;
    account.subUserOf = subUserOf;
    QString error;
    const auto id = svc::AccountStore(m_service->store()).createAccount(account, &error);
    // An account that cannot be made, such as one the store refuses, ends the whole test program.
    if (!id)
        qFatal("test account could not be made: %s", qPrintable(error));
    return *id;
}

// Builds the product as a JSON record, lets ProductBody turn it into a row, and inserts that row
// for the business. Absent values get defaults: a quantity of 0, available as true and a null
// name.
void TestService::addProduct(const QString &businessId, const Product &product)
{
    if (!product.id)
        qFatal("a product without an id cannot be added to the catalogue");
    Json record{{"_id", product.id->toStdString()},
                {"name", product.name ? Json(product.name->toStdString()) : Json()},
                {"sellingPrice", product.sellingPrice},
                {"purchasePrice", product.purchasePrice},
                {"quantity", product.quantity.value_or(0)},
                {"available", product.available.value_or(true)},
                {"user", businessId.toStdString()},
                {"createdAt", "2024-03-01T10:00:00.000Z"},
                {"__v", 0}};
    // Holds pointers to the product's own optional texts, so nothing is copied until a text turns
    // out to be set. A text that is not set leaves its key out of the record, where a missing name
    // is written as null.
    const std::pair<const char *, const std::optional<QString> *> texts[] = {
        {"GSTRate", &product.gstRate},
        {"saleSGST", &product.saleSGST},
        {"saleCGST", &product.saleCGST},
        {"saleIGST", &product.saleIGST},
        {"baseSellingPrice", &product.baseSellingPrice},
        {"purchaseSGST", &product.purchaseSGST},
        {"purchaseCGST", &product.purchaseCGST},
        {"purchaseIGST", &product.purchaseIGST},
        {"basePurchasePrice", &product.basePurchasePrice}};
    for (const auto &[key, text] : texts) {
        if (*text)
            record[key] = (*text)->toStdString();
    }
    svc::ProductStore products(m_service->store());
    // Opened before nextCreatedMs() is asked, so choosing the creation moment and inserting the
    // row that uses it fall into one transaction.
    svc::WriteTransaction transaction(products.database());
    svc::ProductRow row = svc::ProductBody::row(businessId, svc::ProductBody::canonical(record));
    if (row.nameLower.isNull())
        row.nameLower = QStringLiteral(""); // a made-up product may have no name; the column needs a text
    // Replaces any moment taken from the record's fixed "createdAt", which is the same for each
    // product added here.
    row.createdMs = products.nextCreatedMs(businessId, QDateTime::currentMSecsSinceEpoch());
    products.insert(row);
    transaction.commit();
}

void TestService::resetClientSession()
{
    auto &client = HttpClient::instance();
    client.setServiceOrigin(origin());
    client.clearInterceptors();
    // The interceptors are gone after this and are not put back here; SignedInClient calls
    // initCookiesManager() next, before it signs in.
    ApiV1Service::setCookieDirectory(m_cookieDir);
}
