/*
 * Runs a service inside the test process, on its own database and a free loopback port, and talks
 * to it over HTTP. Accounts are created directly through the service's account store; everything
 * else goes through startRequest() and awaitReplies(), or through a plain socket when a test needs
 * exact bytes. Requests go to m_requestPort, which is the service's own port until a fault rule
 * puts a proxy in front. Waiting is done in local event loops, which also drive the proxy.
 * selectRows() lets tests look at the stored rows themselves.
 */
#include "servicefixture.h"

#include <QEventLoop>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "store/sqlquery.h"
#include "testdatabase.h"

namespace svctest {

namespace {

// Tests choose every Cookie header themselves; nothing may be remembered between requests.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

Json parseJson(const QByteArray &body)
{
    // Text that is not JSON gives a null value instead of an exception, so a test can look at any
    // reply's json without parsing it first.
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

QByteArray toBytes(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

} // namespace

QByteArray HttpResult::header(const QByteArray &name) const
{
    const QList<QByteArray> values = headerValues(name);
    return values.isEmpty() ? QByteArray() : values.first();
}

QList<QByteArray> HttpResult::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

QByteArray HttpResult::setCookie(const QByteArray &name) const
{
    for (const QByteArray &cookie : headerValues("Set-Cookie")) {
        // Qt joins repeated Set-Cookie headers with newlines, so each line is one cookie. From
        // "token=abc; Path=/" the name "token" gives "abc"; the '=' in the comparison keeps it
        // from matching "token_subuser=...".
        for (const QByteArray &line : cookie.split('\n')) {
            const QByteArray pair = line.split(';').first().trimmed();
            if (pair.startsWith(QByteArray(name + '=')))
                return pair.mid(name.size() + 1);
        }
    }
    return {};
}

QString HttpResult::message() const
{
    if (!json.is_object() || !json.contains("message") || !json["message"].is_string())
        return {};
    return QString::fromStdString(json["message"].get<std::string>());
}

Cookies Credentials::cookies() const
{
    // An empty token sends no cookie at all, so default Credentials make an anonymous request.
    Cookies cookies;
    if (!token.isEmpty())
        cookies.append({"token", token});
    if (!subUserToken.isEmpty())
        cookies.append({"token_subuser", subUserToken});
    return cookies;
}

svc::ServiceOptions ServiceFixture::testOptions()
{
    svc::ServiceOptions options;
    options.database = testdatabase::fresh();
    options.fastPasswordHashing = true;
    return options;
}

svc::ServiceOptions ServiceFixture::sharedOptions(const QTemporaryDir &folder)
{
    svc::ServiceOptions options = testOptions();
    // The folder's path decides the database here; the other options are those of testOptions().
    options.database = testdatabase::shared(folder.path());
    return options;
}

ServiceFixture::ServiceFixture(svc::ServiceOptions options)
    : m_service(std::make_unique<svc::Service>(std::move(options)))
    , m_network(cookielessNetwork())
{
    QString error;
    // If the database does not open, nothing listens and the ports are left unset, so tests must
    // ask isReady() before they send anything.
    if (!m_service->open(&error)) {
        qWarning("Cannot open the service database: %s", qPrintable(error));
        return;
    }
    // Port 0 lets the system pick a free one, so several fixtures can run side by side.
    m_port = m_service->listen(QHostAddress::LocalHost, 0);
    m_requestPort = m_port;
}

ServiceFixture::~ServiceFixture() = default;

// The first call puts the proxy in front of the service, and it stays there: from then on every
// request of this fixture passes through it, and an empty rule just lets them all by. The proxy
// itself still needs m_port, the service's real port.
void ServiceFixture::setFaultRule(FaultRule rule)
{
    if (!m_proxy) {
        m_proxy = std::make_unique<FaultProxy>(m_port, m_service->limits());
        m_requestPort = m_proxy->port();
    }
    m_proxy->setRule(std::move(rule));
}

QString ServiceFixture::createBusiness(const QString &email, const QString &password, const QString &businessName)
{
    // Only the email, password and business name differ between businesses; the rest is fixed
    // filler. No HTTP request is made, so a fault rule cannot get in the way, and a failure gives
    // an empty id after a warning.
    svc::NewAccount account;
    account.email = email;
    account.password = password;
    account.businessName = businessName;
    account.name = QStringLiteral("Owner of ") + businessName;
    account.phone = 9800000001;
    account.address = QStringLiteral("1 Station Road, Nashik");
    account.taxFile = QStringLiteral("monthly");
    account.gstIn = QStringLiteral("27AAAAA0000A1Z5");
    account.dlNum = QStringLiteral("MH-NSK-1");
    QString error;
    const auto id = accounts().createAccount(account, &error);
    if (!id)
        qWarning("Cannot create account: %s", qPrintable(error));
    return id.value_or(QString());
}

QString ServiceFixture::createSubUser(const QString &email, const QString &password, const QString &businessEmail)
{
    svc::NewAccount account;
    account.email = email;
    account.password = password;
    account.name = QStringLiteral("Cashier");
    account.phone = 9800000002;
    // The owner's email, not an id, ties the cashier to the business, so callers create the
    // business first.
    account.subUserOf = businessEmail;
    QString error;
    const auto id = accounts().createAccount(account, &error);
    if (!id)
        qWarning("Cannot create sub-user: %s", qPrintable(error));
    return id.value_or(QString());
}

HttpResult ServiceFixture::request(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                                   const Cookies &cookies, int timeoutMs)
{
    return httpRequest(*m_network, m_requestPort, method, path, body, cookies, timeoutMs);
}

std::unique_ptr<QNetworkAccessManager> cookielessNetwork()
{
    auto network = std::make_unique<QNetworkAccessManager>();
    // The manager takes ownership of the jar and deletes it together with itself.
    network->setCookieJar(new NoCookieJar(network.get()));
    return network;
}

// Sends a request without waiting, so that several can be under way at once. The path has to be
// percent-encoded already, as strict parsing rejects anything else; segment() does that for a
// single part. The reply returned should go to awaitReplies(), which reads and deletes it.
QNetworkReply *startRequest(QNetworkAccessManager &network, quint16 port, const QByteArray &method,
                            const QByteArray &path, const QByteArray &body, const Cookies &cookies,
                            const Headers &headers)
{
    const QUrl url = QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(port) + path, QUrl::StrictMode);
    QNetworkRequest request(url);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!cookies.isEmpty()) {
        QByteArray header;
        for (const auto &[name, value] : cookies)
            header += (header.isEmpty() ? "" : "; ") + name + '=' + value;
        request.setRawHeader("Cookie", header);
    }
    // Set last, so a header given by the caller replaces the Content-Type or Cookie set above.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return network.sendCustomRequest(request, method, body);
}

// Waits for all the replies under one common time limit and returns the results in the order of
// the replies. It also disposes of them, so the pointers must not be used afterwards.
QList<HttpResult> awaitReplies(const QList<QNetworkReply *> &replies, int timeoutMs)
{
    QEventLoop loop;
    int pending = 0;
    for (QNetworkReply *reply : replies) {
        // A finished reply does not signal again; counting it would keep the loop waiting until
        // the timer ran out.
        if (reply->isFinished())
            continue;
        ++pending;
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
    }
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // With nothing pending no signal would end the loop, and the call would last the whole time
    // limit.
    if (pending > 0)
        loop.exec();

    QList<HttpResult> results;
    for (QNetworkReply *reply : replies) {
        HttpResult result;
        if (reply->isFinished()) {
            // Stays 0 when the connection failed before any HTTP status came; networkError then
            // tells why.
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.networkError = int(reply->error());
            result.headers = reply->rawHeaderPairs();
            result.body = reply->readAll();
            result.json = parseJson(result.body);
        } else {
            result.timedOut = true;
            // Aborting emits finished at once and so runs the lambda above, which is why it
            // happens while the loop and the counter still exist.
            reply->abort();
        }
        reply->disconnect(&loop);
        reply->deleteLater();
        results.append(result);
    }
    return results;
}

HttpResult httpRequest(QNetworkAccessManager &network, quint16 port, const QByteArray &method, const QByteArray &path,
                       const QByteArray &body, const Cookies &cookies, int timeoutMs)
{
    return awaitReplies({startRequest(network, port, method, path, body, cookies)}, timeoutMs).first();
}

HttpResult ServiceFixture::api(const QByteArray &method, const QByteArray &pathUnderApi, const Json &body,
                               const Credentials &credentials)
{
    // A null body sends no bytes and so no Content-Type either, which is different from sending an
    // empty object.
    return request(method, "/api/v1" + pathUnderApi, body.is_null() ? QByteArray() : toBytes(body),
                   credentials.cookies());
}

HttpResult ServiceFixture::apiWithHeaders(const QByteArray &method, const QByteArray &pathUnderApi,
                                          const QByteArray &body, const Headers &headers)
{
    // The body goes out exactly as given, so it may be broken JSON, and no cookies are added.
    return awaitReplies({startRequest(*m_network, m_requestPort, method, "/api/v1" + pathUnderApi, body, {}, headers)},
                        kHungMs)
        .first();
}

HttpResult ServiceFixture::apiGet(const QByteArray &pathUnderApi, const Credentials &credentials)
{
    return request("GET", "/api/v1" + pathUnderApi, {}, credentials.cookies());
}

Credentials ServiceFixture::login(const QString &email, const QString &password)
{
    const HttpResult reply = api("POST", "/login",
                                 Json{{"email", email.toStdString()}, {"password", password.toStdString()}});
    if (reply.status != 200 || !reply.json.is_object())
        return {};
    // A token missing from the reply becomes empty, and cookies() then leaves it out.
    return Credentials{QByteArray::fromStdString(reply.json.value("token", std::string())),
                       QByteArray::fromStdString(reply.json.value("token_subuser", std::string()))};
}

QByteArray ServiceFixture::rawExchange(const QByteArray &bytes, int timeoutMs)
{
    return rawExchangeFrom(QHostAddress(), bytes, timeoutMs);
}

// Sends the bytes untouched, which allows requests that Qt's HTTP client would never produce.
// Returns whatever came back by the time the reply was whole, the service closed the connection or
// the time was up; an empty result means no answer.
QByteArray ServiceFixture::rawExchangeFrom(const QHostAddress &source, const QByteArray &bytes, int timeoutMs)
{
    QTcpSocket socket;
    if (!source.isNull() && !socket.bind(source))
        qWarning("Cannot bind to %s: %s", qPrintable(source.toString()), qPrintable(socket.errorString()));
    socket.connectToHost(QHostAddress::LocalHost, m_requestPort);
    QByteArray received;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(bytes); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        received += socket.readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const HttpResult head = parseRawReply(received.left(headEnd + 4));
        const qsizetype length = head.header("Content-Length").toLongLong();
        // With the blank line at offset 100 and a Content-Length of 20, the reply is whole at 124
        // bytes. Without that header the length is 0 and the head alone ends the wait.
        if (received.size() >= headEnd + 4 + length)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    socket.abort();
    return received;
}

TwoBusinessFixture::TwoBusinessFixture(const BusinessAccount &first, const BusinessAccount &second,
                                       svc::ServiceOptions options)
    : fixture(std::move(options))
{
    // Each business is created before its cashier, who refers to it by email, and the logins come
    // after all the accounts. The second business's cashier gets an account but is not logged in
    // here.
    ownerId = fixture.createBusiness(first.email, first.password, first.businessName);
    if (!first.cashierEmail.isEmpty())
        cashierId = fixture.createSubUser(first.cashierEmail, first.cashierPassword, first.email);
    otherId = fixture.createBusiness(second.email, second.password, second.businessName);
    if (!second.cashierEmail.isEmpty())
        otherCashierId = fixture.createSubUser(second.cashierEmail, second.cashierPassword, second.email);
    owner = fixture.login(first.email, first.password);
    if (!first.cashierEmail.isEmpty())
        cashier = fixture.login(first.cashierEmail, first.cashierPassword);
    other = fixture.login(second.email, second.password);
}

bool TwoBusinessFixture::isReady() const
{
    // The first business must have a cashier to be ready; the second one's is not looked at.
    return fixture.isReady() && !ownerId.isEmpty() && !cashierId.isEmpty() && !otherId.isEmpty()
        && !owner.token.isEmpty() && !cashier.subUserToken.isEmpty() && !other.token.isEmpty();
}

QList<QVariantMap> ServiceFixture::select(const QString &sql, const QVariantList &values)
{
    return selectRows(store(), sql, values);
}

QList<QVariantMap> selectRows(const svc::Store &store, const QString &sql, const QVariantList &values)
{
    // Tests may read the database but not change it behind the service's back: any other statement
    // ends the test program.
    if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        qFatal("Only SELECT statements may be run by tests: %s", qPrintable(sql));
    QSqlQuery query = svc::preparedQuery(store.database(), sql);
    // Values fill the placeholders by position, so their order must be that of the statement.
    for (const QVariant &value : values)
        query.addBindValue(value);
    svc::execQuery(query);
    QList<QVariantMap> rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows.append(row);
    }
    return rows;
}

HttpResult parseRawReply(const QByteArray &raw)
{
    HttpResult result;
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Only complete silence counts as a timeout. A head that was cut off gives status 0 with
        // timedOut still false.
        result.timedOut = raw.isEmpty();
        return result;
    }
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    // "HTTP/1.1 404 Not Found" splits at the spaces, and its second part is the status.
    result.status = statusLine.size() >= 2 ? statusLine.at(1).toInt() : 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // Trimming also removes the carriage return left by splitting at the newline. Splitting at
        // the first colon keeps later ones in the value, and a line without a name is skipped.
        if (colon > 0)
            result.headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
    }
    result.body = raw.mid(headEnd + 4);
    result.json = parseJson(result.body);
    return result;
}

QString jsonString(const nlohmann::ordered_json &value)
{
    // A value of another type gives a marker instead of an exception, so a comparison in a test
    // fails and shows what was wrong.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QStringLiteral("<not text>");
}

QByteArray segment(const QString &value)
{
    // Also encodes slashes, so a value remains one part of the path: "a/b c" becomes "a%2Fb%20c".
    return QUrl::toPercentEncoding(value);
}

QByteArray segment(const std::string &value)
{
    return segment(QString::fromStdString(value));
}

// Needed for literals, which convert to QString and std::string alike and would make the call
// ambiguous.
QByteArray segment(const char *value)
{
    return segment(QString::fromUtf8(value));
}

} // namespace svctest
