/*
 * Runs the expense store against a database holding two businesses and compares what comes back
 * with hand-worked lists and numbers. A test builds its own Shops, checks isReady() and then
 * stores rows with chosen dates and creation times, so the expected order does not hang on the
 * real clock. Rows of the second business are placed where a query that ignored the business would
 * pick them up. The slots ending in _data supply the rows for the test of the same name. One test
 * leaves the store's methods aside and reads the database's query plan instead.
 */
#include <QDateTime>
#include <QSqlQuery>
#include <QTest>

#include "servicefixture.h"
#include "store/credentials.h"
#include "store/expensestore.h"
#include "store/sqlquery.h"
#include "store/writetransaction.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// The texts end in Z, which makes Qt read them as UTC; without it they would be taken as local
// time and the ranges would shift with the machine's time zone. "1970-01-01T00:00:01.000Z" gives
// 1000.
qint64 utcMs(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODateWithMs).toMSecsSinceEpoch();
}

struct Shops : TwoBusinessFixture
{
    Shops()
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness)
    {}

    // Stored directly, `createdMs` given, so that ties on the date are decided by it.
    QString add(const QString &businessId, const QString &header, const char *dateUtc, qint64 createdMs)
    {
        svc::ExpenseStore store(fixture.store());
        svc::ExpenseRow row;
        row.id = svc::credentials::newId();
        row.businessId = businessId;
        row.dateMs = utcMs(QString::fromLatin1(dateUtc));
        row.createdMs = createdMs;
        row.record = Json{
            {"_id", row.id.toStdString()}, {"header", header.toStdString()}, {"amount", 10}, {"date", dateUtc}};
        // Committed before the id is returned, so a store opened afterwards by the test reads the
        // row.
        svc::WriteTransaction transaction(store.database());
        store.insert(row);
        transaction.commit();
        return row.id;
    }
};

// Keeps the order of the records, so comparing the result checks the sorting as well as which rows
// came back.
QStringList headersOf(const QList<Json> &records)
{
    QStringList headers;
    for (const Json &record : records)
        headers.append(jsonString(record["header"]));
    return headers;
}

} // namespace

class TestExpenseStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rangeReadsOneBusinessByDate_data();
    void rangeReadsOneBusinessByDate();
    void rangeReadUsesTheDateIndex();
    void newestFirstBreaksTiesByStoringOrder();
    void newRowIsTimedByTheClock_data();
    void newRowIsTimedByTheClock();
    void replaceAndRemoveStayInTheirBusiness();
};

// The expected lists refer to the rows stored in the test below: Wages on 1 May, Milk, Tea and
// Rent on 2 May, Diesel on 3 May.
void TestExpenseStore::rangeReadsOneBusinessByDate_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("headers");

    QTest::newRow("one day") << "2024-05-02T00:00:00.000Z"
                             << "2024-05-02T23:59:59.999Z" << QStringList{"Milk", "Tea", "Rent"};
    // Both ends belong to the range.
    QTest::newRow("ends included") << "2024-05-01T18:30:00.000Z"
                                   << "2024-05-03T09:15:00.000Z"
                                   << QStringList{"Wages", "Milk", "Tea", "Rent", "Diesel"};
    // Each end moves inwards by one millisecond from the row above, which drops exactly Wages
    // (18:30:00.000) and Diesel (09:15:00.000).
    QTest::newRow("a millisecond inside") << "2024-05-01T18:30:00.001Z"
                                          << "2024-05-03T09:14:59.999Z" << QStringList{"Milk", "Tea", "Rent"};
    QTest::newRow("nothing then") << "2023-01-01T00:00:00.000Z"
                                  << "2023-12-31T23:59:59.999Z" << QStringList{};
    // The start lies after the end: the answer is an empty list, not an error.
    QTest::newRow("an empty range") << "2024-05-03T00:00:00.000Z"
                                    << "2024-05-02T00:00:00.000Z" << QStringList{};
}

void TestExpenseStore::rangeReadsOneBusinessByDate()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, headers);
    Shops shops;
    QVERIFY(shops.isReady());
    // Stored out of date order; "Milk" and "Tea" share a date and keep their storing order.
    shops.add(shops.ownerId, QStringLiteral("Rent"), "2024-05-02T20:00:00.000Z", 5);
    shops.add(shops.ownerId, QStringLiteral("Milk"), "2024-05-02T06:00:00.000Z", 3);
    shops.add(shops.ownerId, QStringLiteral("Wages"), "2024-05-01T18:30:00.000Z", 1);
    shops.add(shops.ownerId, QStringLiteral("Diesel"), "2024-05-03T09:15:00.000Z", 2);
    shops.add(shops.ownerId, QStringLiteral("Tea"), "2024-05-02T06:00:00.000Z", 4);
    // Dated inside the "one day" range, so it would show up there if the read were not limited to
    // one business.
    shops.add(shops.otherId, QStringLiteral("Other shop's rent"), "2024-05-02T10:00:00.000Z", 6);

    const svc::ExpenseStore store(shops.fixture.store());
    QCOMPARE(headersOf(store.inRange(shops.ownerId, utcMs(from), utcMs(to))), headers);
}

// Asks the database how it would run a range read, to show that one index both finds the rows and
// delivers them in order. The statement is written out here, so it has to be kept in step with the
// store's range query by hand.
void TestExpenseStore::rangeReadUsesTheDateIndex()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const QSqlDatabase db = shops.fixture.store().database();
    // Anything but the SQLite driver is treated as PostgreSQL.
    const bool postgres = db.driverName() != QLatin1String("QSQLITE");
    // One fixed business, then a range on the first sort column: an index over business_id,
    // date_ms, created_ms and id in that sequence can serve both the filter and the order.
    const QString select = QStringLiteral("SELECT record FROM expenses WHERE business_id = ? AND date_ms >= ?"
                                          " AND date_ms <= ? ORDER BY date_ms, created_ms, id");
    if (postgres) {
        // A handful of rows reads quicker in full: ask whether the index can serve
        // the range in its order at all.
        QSqlQuery settings(db);
        QVERIFY(settings.exec(QStringLiteral("SET enable_seqscan = off")));
        QVERIFY(settings.exec(QStringLiteral("SET enable_bitmapscan = off")));
    }
    QSqlQuery plan(db);
    if (postgres) {
        // PostgreSQL cannot prepare an EXPLAIN: the test's own id and numbers go in as text.
        QVERIFY(plan.exec(
            QStringLiteral("EXPLAIN ")
            + QString(select)
                  .replace(QStringLiteral("business_id = ?"), QStringLiteral("business_id = '%1'").arg(shops.ownerId))
                  .replace(QStringLiteral("date_ms >= ?"), QStringLiteral("date_ms >= 0"))
                  .replace(QStringLiteral("date_ms <= ?"), QStringLiteral("date_ms <= 1"))));
    } else {
        plan = svc::preparedQuery(db, QStringLiteral("EXPLAIN QUERY PLAN ") + select);
        plan.addBindValue(shops.ownerId);
        // EXPLAIN QUERY PLAN describes the statement without running it, so 0 and 1 only fill the
        // two date placeholders.
        plan.addBindValue(0);
        plan.addBindValue(1);
        svc::execQuery(plan);
    }
    // PostgreSQL returns the plan as lines of text in one column, SQLite as rows whose "detail"
    // column names the step. Joined, they can be searched at once and shown whole on failure.
    QStringList steps;
    while (plan.next())
        steps.append(postgres ? plan.value(0).toString() : plan.value(QStringLiteral("detail")).toString());
    const QString detail = steps.join(QLatin1Char('\n'));
    if (postgres) {
        QVERIFY2(detail.contains(QLatin1String("Index Scan using expenses_date")), qPrintable(detail));
        // A sorting node would mean that the index found the rows but did not give their order.
        QVERIFY2(!detail.contains(QLatin1String("Sort")), qPrintable(detail));
    } else {
        QVERIFY2(detail.contains(QLatin1String("USING INDEX expenses_date")), qPrintable(detail));
        // The index gives the order: no sorting step.
        QVERIFY2(!detail.contains(QLatin1String("TEMP B-TREE")), qPrintable(detail));
    }
    if (postgres) {
        // The settings belong to the session, not to the query object, so they last on this
        // connection until they are reset.
        QSqlQuery settings(db);
        QVERIFY(settings.exec(QStringLiteral("RESET enable_seqscan")));
        QVERIFY(settings.exec(QStringLiteral("RESET enable_bitmapscan")));
    }
}

// The tie goes the other way round than in a range read: on equal dates the row stored later comes
// first.
void TestExpenseStore::newestFirstBreaksTiesByStoringOrder()
{
    Shops shops;
    QVERIFY(shops.isReady());
    shops.add(shops.ownerId, QStringLiteral("Older"), "2024-04-30T10:00:00.000Z", 1);
    shops.add(shops.ownerId, QStringLiteral("Same date, stored first"), "2024-05-01T10:00:00.000Z", 2);
    shops.add(shops.ownerId, QStringLiteral("Same date, stored later"), "2024-05-01T10:00:00.000Z", 3);
    // Has the lowest creation time of all and is still expected first: the date decides before the
    // creation time does.
    shops.add(shops.ownerId, QStringLiteral("Newest"), "2024-05-04T10:00:00.000Z", 0);
    // Newer than every row of the first business, so it would head that list if the businesses
    // were mixed.
    shops.add(shops.otherId, QStringLiteral("Other shop"), "2024-05-05T10:00:00.000Z", 4);

    const svc::ExpenseStore store(shops.fixture.store());
    QCOMPARE(headersOf(store.newestFirst(shops.ownerId)),
             (QStringList{"Newest", "Same date, stored later", "Same date, stored first", "Older"}));
    QCOMPARE(headersOf(store.newestFirst(shops.otherId)), QStringList{"Other shop"});
}

void TestExpenseStore::newRowIsTimedByTheClock_data()
{
    // Both numbers are offsets from the test's "now". The rows expect the later of now and one
    // past the newest row, but no more than kCreatedLeadMs ahead: newest at +40 gives 41, newest
    // an hour ago gives 0.
    QTest::addColumn<bool>("hasNewest");
    QTest::addColumn<qint64>("newestAfterNow"); // ms; negative: before now
    QTest::addColumn<qint64>("expectedAfterNow");

    QTest::newRow("first row") << false << qint64(0) << qint64(0);
    QTest::newRow("newest long ago") << true << qint64(-3600 * 1000) << qint64(0);
    QTest::newRow("newest in the same millisecond") << true << qint64(0) << qint64(1);
    QTest::newRow("rows stored within the same milliseconds") << true << qint64(40) << qint64(41);
    // One past the newest lands exactly on the limit, the last case in which the limit changes
    // nothing.
    QTest::newRow("newest at the end of the lead") << true << svc::kCreatedLeadMs - 1 << svc::kCreatedLeadMs;
    // A row dated six hours ahead (a clock set wrong, or an old demo shop) does
    // not carry the next one with it.
    QTest::newRow("newest hours ahead") << true << qint64(6 * 3600 * 1000) << svc::kCreatedLeadMs;
}

void TestExpenseStore::newRowIsTimedByTheClock()
{
    QFETCH(bool, hasNewest);
    QFETCH(qint64, newestAfterNow);
    QFETCH(qint64, expectedAfterNow);
    Shops shops;
    QVERIFY(shops.isReady());
    // Handed to nextCreatedMs() as the current time, so the result does not depend on when the
    // test runs.
    const qint64 now = utcMs(QStringLiteral("2024-05-02T22:07:00.000Z"));
    if (hasNewest)
        shops.add(shops.ownerId, QStringLiteral("Newest"), "2024-05-02T10:00:00.000Z", now + newestAfterNow);
    // The other shop's rows do not count.
    shops.add(shops.otherId, QStringLiteral("Other shop"), "2024-05-02T10:00:00.000Z", now + 24 * 3600 * 1000);

    const svc::ExpenseStore store(shops.fixture.store());
    QCOMPARE(store.nextCreatedMs(shops.ownerId, now) - now, expectedAfterNow);
}

// An id alone must not be enough to change or read a row; the business has to match too. The first
// half tries with the wrong business, the second repeats it with the right one.
void TestExpenseStore::replaceAndRemoveStayInTheirBusiness()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const QString id = shops.add(shops.ownerId, QStringLiteral("Rent"), "2024-05-02T20:00:00.000Z", 1);
    svc::ExpenseStore store(shops.fixture.store());

    svc::ExpenseRow row;
    row.id = id;
    row.businessId = shops.otherId;
    row.dateMs = utcMs(QStringLiteral("2024-06-01T00:00:00.000Z"));
    row.record = Json{{"_id", id.toStdString()}, {"header", "Taken over"}, {"amount", 1}};
    // The refused calls must also leave no trace, hence the last check that the owner's row still
    // reads "Rent".
    QVERIFY(!store.replace(row));
    QVERIFY(!store.remove(shops.otherId, id));
    QVERIFY(!store.find(shops.otherId, id));
    QCOMPARE(jsonString((*store.find(shops.ownerId, id))["header"]), QStringLiteral("Rent"));

    // The date set above, 1 June, stays in the row, so this replace changes the date as well as
    // the header.
    row.businessId = shops.ownerId;
    row.record["header"] = "Shop rent";
    QVERIFY(store.replace(row));
    // The new date moves it in a range read.
    QCOMPARE(headersOf(store.inRange(shops.ownerId, utcMs(QStringLiteral("2024-06-01T00:00:00.000Z")),
                                     utcMs(QStringLiteral("2024-06-01T00:00:00.000Z")))),
             QStringList{"Shop rent"});
    QVERIFY(store.remove(shops.ownerId, id));
    QVERIFY(!store.find(shops.ownerId, id));
    // Removing a row that is already gone reports false.
    QVERIFY(!store.remove(shops.ownerId, id));
}

QTEST_GUILESS_MAIN(TestExpenseStore)
#include "tst_expensestore.moc"
