/*
 * Checks VersionService::latestVersion against scripted replies from a TestService. A test
 * registers a status and body for the version path, awaits the call, and compares the result; the
 * table-driven test then also looks at the request the service recorded. A reply without a usable
 * version ends as an empty result, while a refused request ends as a thrown ApiError.
 */
#include <QTest>

#include "awaittask.h"
#include "core/net/apierror.h"
#include "core/session/versionservice.h"
#include "testservice.h"

namespace {
const QString kVersionPath = QStringLiteral("/version/latest/korvanPos");
} // namespace

class TestVersionService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init before each data row, so the service starts fresh and the count of
        // one request in latestVersion cannot include another row's.
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    }

    void cleanup() { m_service.reset(); }

    void latestVersion_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version"); // "none" for no version

        QTest::newRow("ok") << 200 << QByteArray(R"({"data":{"version":"1.0.3"}})") << "1.0.3";
        // The blanks around the version survive, and the unrelated key beside "data" does not
        // matter.
        QTest::newRow("kept as sent") << 200 << QByteArray(R"({"data":{"version":" 1.0.30 "},"x":1})") << " 1.0.30 ";
        // The body is as good as in the "ok" row; the status 201 alone makes the result empty.
        QTest::newRow("created, not ok") << 201 << QByteArray(R"({"data":{"version":"1.0.3"}})") << "none";
        QTest::newRow("no content") << 204 << QByteArray() << "none";
        QTest::newRow("no data") << 200 << QByteArray(R"({"version":"1.0.3"})") << "none";
        QTest::newRow("data not an object") << 200 << QByteArray(R"({"data":"1.0.3"})") << "none";
        QTest::newRow("version not text") << 200 << QByteArray(R"({"data":{"version":103}})") << "none";
        QTest::newRow("list") << 200 << QByteArray(R"([{"data":{"version":"1.0.3"}}])") << "none";
        QTest::newRow("not json") << 200 << QByteArray("1.0.3") << "none";
    }

    void latestVersion()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        m_service->faults().respond(kVersionPath, status, body, "GET");
        const auto latest = awaitTask(VersionService::latestVersion());
        // An empty result is turned into the word "none", which lets one text column describe both
        // outcomes.
        QCOMPARE(latest.value_or(QStringLiteral("none")), version);
        const auto sent = m_service->faults().requestsTo(kVersionPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QVERIFY(!sent[0].hasQuery);
    }

    void refusedRequestIsTheClientsError()
    {
        m_service->faults().respond(kVersionPath, 500, R"({"message":"down"})", "GET");
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(VersionService::latestVersion()));
    }
};

QTEST_GUILESS_MAIN(TestVersionService)
#include "tst_versionservice.moc"
