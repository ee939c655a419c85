// The rows of a kitchen ticket since its last print, read from tickets the
// service stores, and the date-time label of a history row.
#include <QTest>

#include "awaittask.h"
#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/net/apiv1service.h"
#include "core/kot/kotprint.h"
#include "core/session/authservice.h"
#include "core/support/datetimetext.h"
#include "testjson.h"
#include "testservice.h"

namespace {

const QString kEmail = QStringLiteral("kitchen@table.test");
const QString kPassword = QStringLiteral("kitchen-pass-1");

} // namespace

class TestKotData : public QObject
{
    Q_OBJECT

private:
    // One service serves the whole run: initTestCase starts it, cleanupTestCase ends it, and
    // tickets stored by one data row are still there for the next.
    std::unique_ptr<TestService> m_service;
    // Counts stored tickets so that each gets an id of its own in the shared service; reusing an
    // id would mix the entries of two data rows.
    int m_tickets = 0;

    // Stores a ticket as another till sends it: the entries' numbers exactly as written.
    QString storeTicket(const QByteArray &entries)
    {
        // The counter fills the milliseconds, padded to three digits: the first ticket is
        // "2024-03-05 14:07:09.001".
        QString kotId = QStringLiteral("2024-03-05 14:07:09.%1").arg(++m_tickets, 3, 10, QLatin1Char('0'));
        Json items = Json::array();
        for (const Json &pair : TestJson::parse(entries)) {
            // All entries carry the same createdAt, so only their place in the array tells older
            // from newer.
            items.push_back(
                Json{{"name", pair.at(0)}, {"quantity", pair.at(1)}, {"createdAt", "2024-03-05 14:07:09.123"}});
        }
        const Json body{{"kotId", toStdString(kotId)}, {"item", items}};
        const ApiResponse reply = awaitTask(ApiV1Service::postRequest(QStringLiteral("/kot/new"), body));
        // QVERIFY returns without a value and so does not fit a function that returns the id. A
        // refusal is logged with its reply body, and the calling test goes on.
        if (!reply.succeeded())
            qWarning() << "ticket not stored" << reply.rawBody;
        return kotId;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A zone far from UTC, so a label converted between zones shows.
        qputenv("TZ", "Asia/Kolkata");
        // QtTest runs no test function if a check in here fails. The account has to exist before
        // the sign-in, and the sign-in has to succeed before tickets are posted.
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        m_service->createAccount(kEmail, kPassword);
        QVERIFY(awaitTask(AuthService().signInRequest(kEmail, kPassword)));
    }

    void cleanupTestCase() { m_service.reset(); }

    // Runs before every data row, so a canned reply set by unreadableTicketFails cannot reach the
    // next one.
    void init() { m_service->faults().clearFaults(); }

    void rowsSinceTheLastPrint_data()
    {
        // An entry named "Printed" with quantity 0.0 stands for a print.
        QTest::addColumn<QByteArray>("entries"); // oldest first: [name, quantity]
        QTest::addColumn<QByteArray>("rows");

        // After the print Paneer nets +1 and Naan -3. The 3 Naan from before the print do not
        // offset that, and a net below zero gives no row.
        QTest::newRow("netted after the print")
            << QByteArray(R"([["Paneer",2],["Naan",3],["Paneer",-1],["Printed",0.0],["Paneer",1],["Naan",-3]])")
            << QByteArray(R"([{"name":"Paneer","qty":1}])");
        // Read from the newest entry back, Paneer comes before Naan; its quantity is 2 - 1 = 1.
        QTest::newRow("never printed: all entries, newest name first")
            << QByteArray(R"([["Paneer",2],["Naan",3],["Paneer",-1]])")
            << QByteArray(R"([{"name":"Paneer","qty":1},{"name":"Naan","qty":3}])");
        // Cake nets 2 - 2 = 0 and is left out rather than listed with quantity 0.
        QTest::newRow("added and removed again")
            << QByteArray(R"([["Tea",1],["Printed",0.0],["Cake",2],["Cake",-2],["Tea",1]])")
            << QByteArray(R"([{"name":"Tea","qty":1}])");
        QTest::newRow("nothing since the print") << QByteArray(R"([["Tea",2],["Printed",0.0]])") << QByteArray("[]");
        QTest::newRow("a decrease alone")
            << QByteArray(R"([["Naan",2],["Printed",0.0],["Naan",-1]])") << QByteArray("[]");
        // The expected 4 leaves out the 2 between the prints; counting from the first print would
        // give 6.
        QTest::newRow("only the last print counts")
            << QByteArray(R"([["Tea",1],["Printed",0.0],["Tea",2],["Printed",0.0],["Tea",4]])")
            << QByteArray(R"([{"name":"Tea","qty":4}])");
        // The sum of whole numbers has to be written 3; 3.0 would fail the comparison.
        QTest::newRow("whole stays whole")
            << QByteArray(R"([["Tea",2],["Tea",1]])") << QByteArray(R"([{"name":"Tea","qty":3}])");
        QTest::newRow("a fraction makes a decimal")
            << QByteArray(R"([["Rice",1],["Rice",1.5]])") << QByteArray(R"([{"name":"Rice","qty":2.5}])");
        // Whole or decimal is settled per name: 2.0 stays 2.0 while Dal in the same ticket stays
        // 1.
        QTest::newRow("decimals as sent") << QByteArray(R"([["Juice",2.0],["Dal",1]])")
                                          << QByteArray(R"([{"name":"Dal","qty":1},{"name":"Juice","qty":2.0}])");
        QTest::newRow("names apart by case") << QByteArray(R"([["tea",1],["Tea",2]])")
                                             << QByteArray(R"([{"name":"Tea","qty":2},{"name":"tea","qty":1}])");
        QTest::newRow("empty ticket") << QByteArray("[]") << QByteArray("[]");
    }

    void rowsSinceTheLastPrint()
    {
        QFETCH(QByteArray, entries);
        QFETCH(QByteArray, rows);
        const QString kotId = storeTicket(entries);
        const std::vector<Json> got = awaitTask(getKotData(kotId));
        // Compared as written, so 1 and 1.0 differ.
        QCOMPARE(dumpJson(Json(got)), dumpJson(TestJson::parse(rows)));
    }

    // A refusal by the service must surface as ApiError, while a 200 reply whose body cannot be
    // read as a ticket must surface as ModelReadError.
    void unreadableTicketFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("apiError");
        QTest::newRow("refused") << 404 << QByteArray(R"({"message":"Resource not found. Invalid: _id"})") << true;
        QTest::newRow("no ticket in the reply") << 200 << QByteArray(R"({"success":true})") << false;
        // The text must raise an error, not turn into a quantity of 0.
        QTest::newRow("a quantity in words")
            << 200
            << QByteArray(
                   R"({"kot":{"kotId":"x","item":[{"name":"Tea","quantity":"two","createdAt":"2024-03-05 14:07:09.123"}]}})")
            << false;
        QTest::newRow("an entry without time")
            << 200 << QByteArray(R"({"kot":{"kotId":"x","item":[{"name":"Tea","quantity":2}]}})") << false;
    }

    void unreadableTicketFails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, apiError);
        // The stored ticket is a readable one, so the failure comes from the canned reply set next
        // and not from the ticket itself.
        const QString kotId = storeTicket(R"([["Tea",2]])");
        m_service->faults().respond(QStringLiteral("/kot/") + kotId, status, body, "GET");
        if (apiError)
            QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(getKotData(kotId)));
        else
            QVERIFY_THROWS_EXCEPTION(ModelReadError, awaitTask(getKotData(kotId)));
    }

    void historyDateLabel_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("label");
        // Day and month lose their leading zeros, the minutes keep theirs, and seconds are
        // dropped.
        QTest::newRow("afternoon") << "2024-03-05 14:07:09.123"
                                   << "5.3.2024 | 2:07 PM";
        // Hour 0 is written as 12 AM.
        QTest::newRow("just after midnight") << "2026-12-14 00:05:00.000"
                                             << "14.12.2026 | 12:05 AM";
        QTest::newRow("noon") << "2025-01-01 12:00:00.000"
                              << "1.1.2025 | 12:00 PM";
        // The time is cut to the minute, not rounded: one millisecond before noon still reads
        // 11:59 AM.
        QTest::newRow("before noon") << "2025-10-31 11:59:59.999"
                                     << "31.10.2025 | 11:59 AM";
        QTest::newRow("evening") << "2025-07-09 21:30:00.000"
                                 << "9.7.2025 | 9:30 PM";
        // A time another till wrote in UTC reads on the shop's clock (here 5:30 ahead).
        QTest::newRow("in UTC") << "2024-03-05T23:30:00.000Z"
                                << "6.3.2024 | 5:00 AM";
    }

    void historyDateLabel()
    {
        QFETCH(QString, stored);
        QFETCH(QString, label);
        // Both stored forms have to parse: a space between date and time without a zone, and the
        // "T" form ending in "Z".
        const std::optional<QDateTime> value = parseIsoDateTime(stored);
        QVERIFY(value);
        QCOMPARE(currentdate(*value), label);
    }

    void storedSizes_data()
    {
        QTest::addColumn<QString>("stored");
        // The enum travels as an int so that one column can also say "no size"; this needs -1 to
        // stay unused as a KotSize value.
        QTest::addColumn<int>("size"); // -1: none
        QTest::newRow("57mm") << "57mm" << int(KotSize::mm57);
        QTest::newRow("80mm") << "80mm" << int(KotSize::mm80);
        QTest::newRow("58mm is only a label") << "58mm" << -1;
        QTest::newRow("A4 is for bills") << "A4" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void storedSizes()
    {
        QFETCH(QString, stored);
        QFETCH(int, size);
        const std::optional<KotSize> read = kotSizeFromText(stored);
        QCOMPARE(read ? int(*read) : -1, size);
        // An accepted text must also come back unchanged, so a size that is read and saved again
        // keeps its stored form.
        if (read)
            QCOMPARE(kotSizeText(*read), stored);
    }
};

// Runs the tests under a QCoreApplication, with no display needed.
QTEST_GUILESS_MAIN(TestKotData)
#include "tst_kotdata.moc"
