/*
 * Seeds a new store through svc::seedDemo and checks what the seeding leaves behind. One test
 * fixes the shop's clock at awkward times of day and reads the tables directly, to show that the
 * newest rows fall no later than that clock while today still has entries. The other works through
 * the HTTP API: it logs in with the seeded password, looks at stock figures, sells a dish and
 * looks again. The tests share no state, since each run builds its own ServiceFixture and seeds it
 * before reading.
 */
#include <QDateTime>
#include <QHash>
#include <QTest>
#include <QTimeZone>

#include "servicefixture.h"
#include "seed/demoseed.h"

using namespace svctest;

namespace {

// At UTC+5:30 the shop's day differs from the UTC day until 05:30: 00:05 on the 17th is still
// 18:35 UTC on the 16th, so mixing up the two days shows.
const QByteArray kShopZone = QByteArrayLiteral("Asia/Kolkata");

// The tables whose rows carry the moment they were made.
const char *const kDatedTables[] = {"products",      "billing_orders", "qr_orders", "parties",
                                    "online_orders", "expenses",       "documents"};

// Column and table go into the SQL as text because identifiers can't be bound, so pass only
// literals. MAX over an empty table gives one row holding NULL, which reads as 0.
qint64 newestOf(ServiceFixture &fixture, const QString &column, const char *table)
{
    const auto rows = fixture.select(
        QStringLiteral("SELECT MAX(%1) AS newest FROM %2").arg(column, QLatin1String(table)));
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("newest")).toLongLong();
}

} // namespace

class TestDemoSeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the test by the _data suffix, so rename both together.
    void nothingIsDatedAfterNow_data();
    void nothingIsDatedAfterNow();
    void madeToOrderItemsKeepNoStock();
};

void TestDemoSeed::nothingIsDatedAfterNow_data()
{
    QTest::addColumn<QTime>("shopTime");
    // The tightest case: today's entries must fit in the 300,000 ms since midnight.
    QTest::newRow("just after midnight") << QTime(0, 5);
    QTest::newRow("before the day's first sale") << QTime(3, 37);
    QTest::newRow("a minute before the day's expense") << QTime(9, 44);
    QTest::newRow("late evening") << QTime(23, 59, 59);
}

void TestDemoSeed::nothingIsDatedAfterNow()
{
    QFETCH(QTime, shopTime);
    const QTimeZone zone(kShopZone);
    // The demo's clock is given, so the hour the suite runs at does not matter.
    const QDateTime now(QDate(2026, 12, 17), shopTime, zone);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 midnightMs = QDateTime(now.date(), QTime(0, 0), zone).toMSecsSinceEpoch();
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QString error;
    const auto seeded = svc::seedDemo(fixture.store(), &error, zone, now);
    QVERIFY2(seeded && seeded->created, qPrintable(error));

    for (const char *table : kDatedTables) {
        const qint64 newest = newestOf(fixture, QStringLiteral("created_ms"), table);
        // An empty table yields 0, which would pass the next check unnoticed.
        QVERIFY2(newest > 0, table);
        QVERIFY2(newest <= nowMs,
                 qPrintable(QStringLiteral("%1: %2").arg(
                     QLatin1String(table), QDateTime::fromMSecsSinceEpoch(newest, zone).toString(Qt::ISODateWithMs))));
    }
    // An expense's own date is the till's wall clock, read in the shop's zone.
    const qint64 latestExpense = newestOf(fixture, QStringLiteral("date_ms"), "expenses");
    QVERIFY2(latestExpense <= nowMs, qPrintable(QDateTime::fromMSecsSinceEpoch(latestExpense, zone).toString()));
    for (const auto &row : fixture.select(QStringLiteral("SELECT record FROM expenses"))) {
        const Json record = Json::parse(row.value(QStringLiteral("record")).toString().toStdString());
        const QDateTime date = QDateTime::fromString(jsonString(record["date"]), Qt::ISODateWithMs);
        // Qt parses an ISO string as local time only when it carries no Z or offset, so this
        // proves the record holds a bare wall clock.
        QVERIFY(date.isValid() && date.timeSpec() == Qt::LocalTime);
        // Rebuilt in the shop's zone, as the parsed value took the machine's: on a UTC host, 09:45
        // would otherwise count as 15:15 in the shop.
        QVERIFY2(QDateTime(date.date(), date.time(), zone) <= now, qPrintable(jsonString(record["date"])));
    }
    // Today still has its sales and its expense, on the shop's day.
    QVERIFY(newestOf(fixture, QStringLiteral("created_ms"), "documents") >= midnightMs);
    QVERIFY(latestExpense >= midnightMs);
}

void TestDemoSeed::madeToOrderItemsKeepNoStock()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QString error;
    const auto seeded = svc::seedDemo(fixture.store(), &error, QTimeZone(kShopZone));
    QVERIFY2(seeded && seeded->created, qPrintable(error));
    const Credentials owner = fixture.login(svc::kDemoEmail, seeded->password);
    QVERIFY(!owner.token.isEmpty());

    // The kitchen's dishes have no stock figure; the shelf's goods have theirs.
    QHash<QString, Json> byName;
    const HttpResult stock = fixture.apiGet("/report?type=report", owner);
    for (const Json &product : stock.json["inventories"])
        byName.insert(jsonString(product["name"]), product);
    // The contains check on the hash comes first because value() returns a null Json for a missing
    // name, which has no quantity either.
    for (const char *dish :
         {"Masala Dosa", "Veg Thali", "Filter Coffee", "Samosa (2 pcs)", "Breakfast Combo (Dosa + Coffee)"})
        QVERIFY2(byName.contains(QLatin1String(dish)) && !byName.value(QLatin1String(dish)).contains("quantity"), dish);
    // Shows that the report does give quantities, so their absence above means something.
    QVERIFY(byName.value(QStringLiteral("Tata Salt 1kg"))["quantity"].is_number());

    // A sale of one leaves it so.
    const Json dosa = byName.value(QStringLiteral("Masala Dosa"));
    const qint64 sales = fixture.apiGet("/salesNum", owner).json["numSales"].get<qint64>();
    // Two at 120 make the 240 paid in cash below.
    const Json line{{"price", 120},
                    {"quantity", 2},
                    {"product", dosa["_id"]},
                    {"saleCGST", dosa["saleCGST"]},
                    {"saleSGST", dosa["saleSGST"]},
                    {"baseSellingPrice", dosa["baseSellingPrice"]},
                    {"saleIGST", dosa["saleIGST"]},
                    {"discountAmt", "0"},
                    {"originalbaseSellingPrice", dosa["baseSellingPrice"]}};
    const HttpResult sale = fixture.api("POST", "/salesOrder/new",
                                        Json{{"kotId", ""},
                                             {"orderItems", Json::array({line})},
                                             {"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 240}}})},
                                             {"party", nullptr},
                                             {"invoiceNum", std::to_string(sales + 1)}},
                                        owner);
    QVERIFY2(sale.status == 201, sale.body.constData());
    const Json after = fixture.apiGet("/inventory/" + jsonString(dosa["_id"]).toLatin1(), owner).json["inventory"];
    // Confirms the reply is the dosa, since a missing quantity on something else would prove
    // nothing.
    QCOMPARE(jsonString(after["_id"]), jsonString(dosa["_id"]));
    QVERIFY2(!after.contains("quantity") || after["quantity"].is_null(), after.dump().c_str());
}

QTEST_GUILESS_MAIN(TestDemoSeed)
#include "tst_demoseed.moc"
