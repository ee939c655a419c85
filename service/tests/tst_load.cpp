/*
 * Keeps 36 HTTP clients busy against one service and then compares their record of the answers
 * with what the database holds. Each client asks its own callback for the next request, sends it,
 * notes status and time, and asks again until the callback returns nothing. The callbacks share
 * one clock and one count of running password clients, which decide when the load ends. Setup must
 * come first, since all the tickets are made before a client starts, and storage is read only
 * after the last client has finished. A key made with each write ties an answer to its stored row.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMap>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "servicefixture.h"
#include "shopbodies.h"
#include "testaccounts.h"

using namespace svctest;

// A shop at its busiest: many tills sending kitchen tickets and new products while
// cashiers mistype their old passwords and others sign in, all at once. No request
// is answered 500, and every write the service acknowledged is stored exactly once.
//
// Bounded by counts, so that it stays short on a slow machine. POS_LOAD_SECONDS=30
// runs every client for that long instead and prints the figures (e.g. under
// `taskset -c 0,1`, a machine of two cores).
class TestLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesUnderMixedLoadAllLandOnce();
};

namespace {

constexpr int kAppenders = 20;
constexpr int kCreators = 8;
constexpr int kChangers = 4;
constexpr int kSigners = 4;
// At most 10, because ticketId puts the number in as a single digit of the seconds.
constexpr int kTickets = 4;
// When the run is bounded by counts: each password change and sign-in client sends
// this many, and the writers go on while they run (and at least kLeastWrites each).
constexpr int kHashingEach = 6;
constexpr int kLeastWrites = 5;

std::string ticketId(int ticket)
{
    return "2024-03-05 14:07:0" + std::to_string(ticket) + ".123456";
}

// The id holds a space and colons, so it is encoded to stay one path segment: ticket 3 becomes
// 2024-03-05%2014%3A07%3A03.123456.
QByteArray ticketPath(int ticket)
{
    return "/api/v1/kot/" + QUrl::toPercentEncoding(QString::fromStdString(ticketId(ticket)));
}

struct Request
{
    QByteArray method, path, body;
    Cookies cookies;
};

struct Sent
{
    QString key; // what the write stores, to find it afterwards; empty for no write
    // Stays 0 when the request ended without an HTTP answer, which the test later treats as a
    // failure.
    int status = 0;
    double ms = 0;
};

// One till on a connection of its own: sends its next request when the last one is
// answered, until `next` has none left.
class Client
{
public:
    using Next = std::function<std::optional<std::pair<Request, QString>>(int n)>;

    Client(quint16 port, QString kind, Next next)
        : m_port(port)
        , m_kind(std::move(kind))
        , m_next(std::move(next))
        , m_network(cookielessNetwork())
    {}

    // Calls `done` once, when the callback has no more requests. That happens before start returns
    // if the very first call yields nothing.
    void start(const std::function<void()> &done)
    {
        m_done = done;
        sendNext();
    }
    const QString &kind() const { return m_kind; }
    const QList<Sent> &sent() const { return m_sent; }

private:
    // The number passed to the callback is the count of answers so far, so it runs 0, 1, 2 without
    // gaps. A failed request counts too and is not sent again.
    void sendNext()
    {
        const auto next = m_next(int(m_sent.size()));
        if (!next) {
            m_done();
            return;
        }
        const auto &[request, key] = *next;
        QNetworkReply *reply = startRequest(*m_network, m_port, request.method, request.path, request.body,
                                            request.cookies);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        // The key is copied into the handler because `next`, which it refers to, is gone once
        // sendNext returns. The shared pointer keeps the clock alive until the answer comes.
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, key = key, clock] {
            m_sent.append(Sent{key, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                               double(clock->nsecsElapsed()) / 1e6});
            // The reply is still emitting its signal here, so it is deleted later from the event
            // loop and not on the spot.
            reply->deleteLater();
            sendNext();
        });
    }

    quint16 m_port;
    QString m_kind;
    Next m_next;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::function<void()> m_done;
    QList<Sent> m_sent;
};

// Takes the value at index share × size of the sorted list, with no interpolation. For 24 values,
// 0.5 gives index 12 and 0.99 gives 23, the largest; the cap keeps a share of 1 inside the list.
double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(share * double(values.size()))));
}

} // namespace

void TestLoad::writesUnderMixedLoadAllLandOnce()
{
    // Unset or not a number reads as 0, which selects the run bounded by counts.
    const int seconds = qEnvironmentVariableIntValue("POS_LOAD_SECONDS");
    // The real password cost: a hash inside a write would hold every other write.
    // A database file as a shop has, each commit synced.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    svc::ServiceOptions options = ServiceFixture::sharedOptions(folder);
    options.fastPasswordHashing = false;
    // Declared after the folder, so it is destroyed before the folder and its database file are
    // removed.
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());
    const Credentials owner = fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!owner.token.isEmpty());
    // The tickets start empty, so every entry found in them at the end must come from the load.
    for (int ticket = 0; ticket < kTickets; ++ticket) {
        QCOMPARE(
            fixture.api("POST", "/kot/new", Json{{"kotId", ticketId(ticket)}, {"item", Json::array()}}, owner).status,
            201);
    }

    QElapsedTimer run;
    run.start();
    // Needs no lock: the callbacks that change it all run on this thread, between answers.
    int hashingRunning = kChangers + kSigners;
    // True for n from 0 to 5 when bounded by counts. The refusal at n = 6 also lowers the running
    // count, which is right only because a client asks no more after being refused.
    const auto moreHashing = [&](int n) {
        const bool more = seconds > 0 ? run.elapsed() < seconds * 1000 : n < kHashingEach;
        if (!more)
            --hashingRunning;
        return more;
    };
    // Bounded by counts, a writer stops once it has five answers and the last password client is
    // done, so hashing overlaps with writes to its end.
    const auto moreWrites = [&](int n) {
        return seconds > 0 ? run.elapsed() < seconds * 1000 : n < kLeastWrites || hashingRunning > 0;
    };
    std::vector<std::unique_ptr<Client>> clients;
    clients.reserve(kAppenders);
    for (int a = 0; a < kAppenders; ++a) {
        // The client number is copied because the loop variable is gone when the callback runs.
        // The rest is captured by reference and outlives the event loop below.
        clients.push_back(std::make_unique<Client>(fixture.port(), QStringLiteral("KOT append"), [&, a](int n) {
            std::optional<std::pair<Request, QString>> next;
            if (!moreWrites(n))
                return next;
            // Client and request number make the name unique across the run, such as A7-2. With 20
            // clients on 4 tickets, five append to the same one; client 7 writes to ticket 3.
            const QString name = QStringLiteral("A%1-%2").arg(a).arg(n);
            const Json body{
                {"item",
                 Json::array({Json{
                     {"name", name.toStdString()}, {"quantity", 1.0}, {"createdAt", "2024-03-05 14:07:09.200"}}})}};
            next.emplace(
                Request{"PUT", ticketPath(a % kTickets), QByteArray::fromStdString(body.dump()), owner.cookies()},
                name);
            return next;
        }));
    }
    for (int c = 0; c < kCreators; ++c) {
        clients.push_back(std::make_unique<Client>(fixture.port(), QStringLiteral("product"), [&, c](int n) {
            std::optional<std::pair<Request, QString>> next;
            if (!moreWrites(n))
                return next;
            // Gives each client its own range, so client 2's request 7 is product 200007. Ranges
            // stay apart up to 100000 requests a client.
            const int product = c * 100000 + n;
            const Json body = Json::parse(productBody(product).toStdString());
            // The key is read back from the body itself, so it matches the bar code that was sent.
            next.emplace(Request{"POST", "/api/v1/inventory/new", productBody(product), owner.cookies()},
                         QString::fromStdString(body["barCode"].get<std::string>()));
            return next;
        }));
    }
    const QByteArray wrongChange = QByteArray::fromStdString(Json{
        {"oldPassword", "mistyped-password"},
        {"newPassword", "a-new-password"},
        {"confirmPassword", "a-new-password"}}.dump());
    for (int c = 0; c < kChangers; ++c) {
        clients.push_back(std::make_unique<Client>(fixture.port(), QStringLiteral("wrong old password"), [&](int n) {
            std::optional<std::pair<Request, QString>> next;
            // An empty key marks a request that stores nothing, and it is left out of the
            // comparison with the database.
            if (moreHashing(n))
                next.emplace(Request{"PUT", "/api/v1/password/update", wrongChange, owner.cookies()}, QString());
            return next;
        }));
    }
    const QByteArray signIn = QByteArray::fromStdString(
        Json{{"email", kOwnerEmail.toStdString()}, {"password", kOwnerPassword.toStdString()}}.dump());
    for (int s = 0; s < kSigners; ++s) {
        clients.push_back(std::make_unique<Client>(fixture.port(), QStringLiteral("sign-in"), [&](int n) {
            std::optional<std::pair<Request, QString>> next;
            if (moreHashing(n))
                next.emplace(Request{"POST", "/api/v1/login", signIn, {}}, QString());
            return next;
        }));
    }

    QEventLoop loop;
    int running = int(clients.size());
    for (const auto &client : clients)
        client->start([&] {
            if (--running == 0)
                loop.quit();
        });
    // A limit against a hang: 120 s when bounded by counts, 150 s for a 30 s run. Stopping this
    // way leaves `running` above 0, and the check after the loop fails.
    QTimer::singleShot((seconds + 120) * 1000, &loop, &QEventLoop::quit);
    // If every client had finished inside start, quit would have come before exec and had no
    // effect, so the loop is entered only while one is running.
    if (running > 0)
        loop.exec();
    QCOMPARE(running, 0);

    // What each kind got, and every write acknowledged.
    const QHash<QString, int> expected{{QStringLiteral("KOT append"), 200},
                                       {QStringLiteral("product"), 201},
                                       {QStringLiteral("wrong old password"), 400},
                                       {QStringLiteral("sign-in"), 200}};
    QMap<QString, QMap<int, int>> statuses;
    QMap<QString, QList<double>> latencies;
    QHash<QString, int> acknowledged; // key → times acknowledged
    QSet<QString> refused;
    for (const auto &client : clients) {
        for (const Sent &sent : client->sent()) {
            ++statuses[client->kind()][sent.status];
            latencies[client->kind()].append(sent.ms);
            if (sent.key.isEmpty())
                continue;
            if (sent.status == expected.value(client->kind()))
                ++acknowledged[sent.key];
            else
                refused.insert(sent.key);
        }
    }
    // Printed ahead of the checks, since a failing check returns from the test and the figures
    // would be lost.
    for (auto kind = statuses.cbegin(); kind != statuses.cend(); ++kind) {
        QStringList counts;
        for (auto status = kind->cbegin(); status != kind->cend(); ++status)
            counts.append(QStringLiteral("%1 × %2").arg(status.value()).arg(status.key()));
        qInfo("%s: %s; p50 %.1f ms, p99 %.1f ms", qPrintable(kind.key()), qPrintable(counts.join(QStringLiteral(", "))),
              percentile(latencies.value(kind.key()), 0.5), percentile(latencies.value(kind.key()), 0.99));
    }
    qInfo("in %lld ms", run.elapsed());
    for (auto kind = statuses.cbegin(); kind != statuses.cend(); ++kind) {
        QVERIFY2(!kind->contains(500), qPrintable(kind.key()));
        QVERIFY2(!kind->contains(0), qPrintable(kind.key() + QStringLiteral(": a request got no reply")));
        // A write may be refused as busy (503) on an overloaded machine, never otherwise.
        for (auto status = kind->cbegin(); status != kind->cend(); ++status) {
            QVERIFY2(status.key() == expected.value(kind.key()) || status.key() == 503,
                     qPrintable(QStringLiteral("%1 answered %2").arg(kind.key()).arg(status.key())));
        }
    }
    // Bounded by counts there are at most 36 requests open at a time, and even a busy answer is a
    // failure.
    if (seconds == 0) {
        for (auto kind = statuses.cbegin(); kind != statuses.cend(); ++kind)
            QVERIFY2(!kind->contains(503), qPrintable(kind.key() + QStringLiteral(" was refused as busy")));
    }

    // Every acknowledged entry and product stored once; nothing of a refused one.
    QHash<QString, int> stored;
    for (int ticket = 0; ticket < kTickets; ++ticket) {
        const HttpResult read = fixture.apiGet(
            "/kot/" + QUrl::toPercentEncoding(QString::fromStdString(ticketId(ticket))), owner);
        QCOMPARE(read.status, 200);
        for (const Json &item : read.json["kot"]["item"])
            ++stored[jsonString(item["name"])];
    }
    for (const QVariantMap &row : fixture.select(QStringLiteral("SELECT barcode FROM products")))
        ++stored[row.value(QStringLiteral("barcode")).toString()];
    for (auto it = acknowledged.cbegin(); it != acknowledged.cend(); ++it) {
        QVERIFY2(it.value() == 1, qPrintable(it.key() + QStringLiteral(" acknowledged twice")));
        QVERIFY2(stored.value(it.key()) == 1,
                 qPrintable(QStringLiteral("%1 stored %2 times").arg(it.key()).arg(stored.value(it.key()))));
    }
    for (const QString &key : std::as_const(refused))
        QVERIFY2(!stored.contains(key), qPrintable(key + QStringLiteral(" refused but stored")));
    // Each acknowledged key was found above, so equal sizes mean nothing else is stored. A run
    // with the least writes has 20 × 5 entries and 8 × 5 products, 140 keys.
    QCOMPARE(stored.size(), acknowledged.size());
}

// Runs without a display but with the application object that the event loop and network classes
// need.
QTEST_GUILESS_MAIN(TestLoad)
#include "tst_load.moc"
