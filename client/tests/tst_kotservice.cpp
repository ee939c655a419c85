// Reading a kitchen order ticket: the reply must be an object to be read at all,
// and the ticket under its "kot" must read as a whole.
#include <QTest>

#include "awaittask.h"
#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/kot/kot.h"
#include "core/kot/kotservice.h"
#include "testjson.h"
#include "testservice.h"

// Runs the two ticket reads of KOTService against a local TestService whose answers are scripted
// per path through faults(). getKot hands back the whole reply as JSON, while getTicket goes on to
// read the reply's "kot" into a Kot. Failures come in two kinds: a reply that arrives but cannot
// be read throws ModelReadError, and a refused request throws ApiError. Each test scripts its
// answer first and calls afterwards, because the call is given nothing but the ticket id.
class TestKotService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;

    // The id keeps its space and colons unescaped here. The same text scripts the answer and finds
    // the recorded requests, so it must match the id passed to the calls.
    static QString kotPath() { return QStringLiteral("/kot/2024-03-05 14:07:09.123456"); }

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init() before every test function and every data row, so scripted answers
        // and recorded requests start empty. The request counts of exactly 1 depend on that.
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    }

    void cleanup() { m_service.reset(); }

    void bodyThatIsNoObjectFailsTheRead_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");

        // The list holds a well-formed ticket, so it is the outer array alone that makes the read
        // fail.
        QTest::newRow("list") << QByteArray(R"([{"kot":{"item":[]}}])") << QByteArray("application/json");
        QTest::newRow("text") << QByteArray(R"("kot")") << QByteArray("application/json");
        QTest::newRow("malformed json") << QByteArray(R"({"kot":{"item":[)") << QByteArray("application/json");
        QTest::newRow("plain words") << QByteArray("kot") << QByteArray("text/plain");
        QTest::newRow("empty") << QByteArray() << QByteArray("application/json");
        QTest::newRow("number") << QByteArray("42") << QByteArray("application/json");
    }

    void bodyThatIsNoObjectFailsTheRead()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        m_service->faults().respond(kotPath(), 200, body, "GET", contentType);
        QVERIFY_THROWS_EXCEPTION(ModelReadError,
                                 awaitTask(KOTService::getKot(QStringLiteral("2024-03-05 14:07:09.123456"))));
        // One request shows that a body that cannot be read is not asked for again.
        QCOMPARE(m_service->faults().requestsTo(kotPath()).size(), 1);
    }

    void objectBodyIsGivenAsSent()
    {
        m_service->faults().respond(kotPath(), 200,
                                    R"({"kot":{"_id":"k1","kotId":"2024-03-05 14:07:09.123456","item":)"
                                    R"([{"name":"Tea","quantity":2,"createdAt":"2024-03-05 14:07:09.123"}]},"__v":0})",
                                    "GET");
        const Json body = awaitTask(KOTService::getKot(QStringLiteral("2024-03-05 14:07:09.123456")));
        // Fields outside the ticket model, such as "__v", must come through as well, so the whole
        // body is compared.
        COMPARE_JSON(
            body,
            TestJson::parse(R"({"kot":{"_id":"k1","kotId":"2024-03-05 14:07:09.123456","item":)"
                            R"([{"name":"Tea","quantity":2,"createdAt":"2024-03-05 14:07:09.123"}]},"__v":0})"));
        const Kot kot = Kot::fromMap(body.at("kot"));
        QCOMPARE(kot.item.size(), 1);
        // The quantity is sent as the integer 2 and read as a floating-point number.
        QCOMPARE(kot.item[0].quantity, 2.0);
    }

    void refusedReadIsTheClientsError()
    {
        // The body is a proper JSON object, which would pass as a reply, so the error has to come
        // from the status 404.
        m_service->faults().respond(kotPath(), 404, R"({"message":"Resource not found. Invalid: _id"})", "GET");
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(KOTService::getKot(QStringLiteral("2024-03-05 14:07:09.123456"))));
    }

    void ticketIsReadAsAKot()
    {
        m_service->faults().respond(
            kotPath(), 200,
            R"({"kot":{"_id":"k1","kotId":"2024-03-05 14:07:09.123456","item":[)"
            R"({"name":"Paneer Tikka","quantity":2,"createdAt":"2024-03-05 14:07:09.123"},)"
            R"({"name":"Printed","quantity":0.0,"createdAt":"2024-03-05 14:09:00.000"},)"
            R"({"name":"Paneer Tikka","quantity":-1.0,"createdAt":"2024-03-05 14:12:30.500"}]},"__v":0})",
            "GET");
        const Kot kot = awaitTask(KOTService::getTicket(QStringLiteral("2024-03-05 14:07:09.123456")));
        QCOMPARE(m_service->faults().requestsTo(kotPath()).size(), 1);
        QCOMPARE(kot.id, QStringLiteral("k1"));
        QCOMPARE(kot.kotId, QStringLiteral("2024-03-05 14:07:09.123456"));
        QCOMPARE(kot.item.size(), 3);
        QCOMPARE(kot.item[0].name, QStringLiteral("Paneer Tikka"));
        QCOMPARE(kot.item[0].quantity, 2.0);
        // The text carries no zone and is read as local time; its ".123" becomes 123 milliseconds.
        QCOMPARE(kot.item[0].createdAt, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
        QCOMPARE(kot.item[1].name, QStringLiteral("Printed"));
        QCOMPARE(kot.item[2].quantity, -1.0);
    }

    void ticketThatDoesNotReadFails_data()
    {
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("no ticket") << QByteArray(R"({"message":"ok"})");
        QTest::newRow("ticket null") << QByteArray(R"({"kot":null})");
        QTest::newRow("entries not a list") << QByteArray(R"({"kot":{"kotId":"K1","item":{}}})");
        // One entry lacking a field fails the whole ticket; the entry is not skipped or given a
        // default.
        QTest::newRow("entry without quantity")
            << QByteArray(R"({"kot":{"kotId":"K1","item":[{"name":"Tea","createdAt":"2024-03-05 14:07:09.123"}]}})");
    }

    void ticketThatDoesNotReadFails()
    {
        QFETCH(QByteArray, body);
        m_service->faults().respond(kotPath(), 200, body, "GET");
        // A plain try block is used because the text of the error is checked too, not just its
        // type.
        try {
            awaitTask(KOTService::getTicket(QStringLiteral("2024-03-05 14:07:09.123456")));
            QFAIL("a ticket that does not read was read");
        } catch (const ModelReadError &error) {
            // The message names the ticket as what could not be read.
            QVERIFY2(QByteArray(error.what()).contains("kot"), error.what());
        }
    }

    void refusedTicketIsTheClientsError()
    {
        m_service->faults().respond(kotPath(), 404, R"({"message":"Resource not found. Invalid: _id"})", "GET");
        QVERIFY_THROWS_EXCEPTION(ApiError,
                                 awaitTask(KOTService::getTicket(QStringLiteral("2024-03-05 14:07:09.123456"))));
    }
};

QTEST_GUILESS_MAIN(TestKotService)
#include "tst_kotservice.moc"
