// The counters a print reads for its number: in order, plus one before the
// document is stored, kept in the checkout's counters, and the reading
// stopped at the first counter that yields nothing.
#include <memory>
#include <optional>

#include <QStringList>
#include <QTest>

#include "awaittask.h"
#include "core/checkout/printnumbers.h"

using Number = std::optional<qint64>;
using Text = std::optional<QString>;
// Qt Test keeps column values in QVariant, so these types must be known to the meta-type system
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Number)
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(OrderType)

namespace {

// A coroutine that finishes without suspending. The name and value are taken by value, so they
// live in the coroutine frame, while the log is a bare pointer that must outlive the call. QCoro
// tasks start when called, so the log shows the order in which the counters were asked.
QCoro::Task<Number> answer(QStringList *log, QString name, Number value)
{
    log->append(name);
    co_return value;
}

// Counter reads that answer at once with the given values and log each read.
struct FakeCounters
{
    // An empty optional here plays a counter that yields nothing.
    Number sales;
    Number purchases;
    Number estimates;
    QStringList read;

    // The readers hold a pointer to this object, so the fake must stay in place until the print
    // number has been worked out. Values are captured when reads() is called, and later changes to
    // the three fields do not reach readers already handed out.
    PrintNumbers::CounterReads reads()
    {
        const auto reader = [this](const QString &name, Number value) -> PrintNumbers::CounterRead {
            // Captures name and value by copy because the parameters of the outer lambda are gone
            // by the time this one runs.
            return [this, name, value] { return answer(&read, name, value); };
        };
        // Filled by position, so the order must match the fields of CounterReads. The names given
        // here are the ones the tests expect in the read log.
        return {reader(QStringLiteral("sales"), sales), reader(QStringLiteral("purchases"), purchases),
                reader(QStringLiteral("estimates"), estimates)};
    }
};

// The order is left empty because the expected numbers follow from the type, the stored flag and
// the counters alone. The third field is false throughout these tests.
PrintNumbers::NumberedDocument document(OrderType type, bool stored)
{
    return {std::make_shared<const Order>(), type, false, stored};
}

} // namespace

class TestPrintNumbers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The type decides only which number reaches the header. The three kept values move together:
    // before the store 41, 7 and 3 become 42, 8 and 4 even when a purchase is printed, and after
    // the store they are kept as read.
    void a4TakesTheNextNumbersBeforeTheStore_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<Text>("header");
        QTest::addColumn<Number>("keptSales");
        QTest::addColumn<Number>("keptPurchases");
        QTest::addColumn<Number>("keptEstimates");

        // Counters stand at 41 sales, 7 purchases, 3 estimates.
        QTest::newRow("sale before the store")
            << OrderType::sale << false << Text("Invoice No: 42") << Number(42) << Number(8) << Number(4);
        QTest::newRow("sale after the store")
            << OrderType::sale << true << Text("Invoice No: 41") << Number(41) << Number(7) << Number(3);
        QTest::newRow("purchase before the store")
            << OrderType::purchase << false << Text("Invoice No: 8") << Number(42) << Number(8) << Number(4);
        // An estimate uses the third counter, 3 + 1 = 4, and its own wording in the header.
        QTest::newRow("estimate before the store")
            << OrderType::estimate << false << Text("Estimate No: 4") << Number(42) << Number(8) << Number(4);
    }

    void a4TakesTheNextNumbersBeforeTheStore()
    {
        QFETCH(OrderType, type);
        QFETCH(bool, stored);
        QFETCH(Text, header);
        QFETCH(Number, keptSales);
        QFETCH(Number, keptPurchases);
        QFETCH(Number, keptEstimates);
        FakeCounters fake{41, 7, 3, {}};
        const auto counters = std::make_shared<CheckoutCounters>();

        // This has to come first, since awaiting the task is what fills both the read log and the
        // counters compared below.
        QCOMPARE(awaitTask(PrintNumbers::forA4(fake.reads(), counters, document(type, stored))), header);
        QCOMPARE(fake.read, QStringList({"sales", "purchases", "estimates"}));
        QCOMPARE(counters->salesNum, keptSales);
        QCOMPARE(counters->purchasesNum, keptPurchases);
        QCOMPARE(counters->estimatesNum, keptEstimates);
    }

    void aStoredNumberStandsForTheCounters()
    {
        FakeCounters fake{41, 7, 3, {}};
        const auto counters = std::make_shared<CheckoutCounters>();
        // The stored number differs from all the counters, so the source of the result is plain. A
        // sale would otherwise give 41 and a purchase 7, yet both print 40. The receipt returns
        // the bare number, while the A4 text puts "Invoice No: " in front.
        counters->storedNumber = QStringLiteral("40");

        QCOMPARE(awaitTask(PrintNumbers::forReceipt(fake.reads(), counters, document(OrderType::sale, true))),
                 Text("40"));
        QCOMPARE(awaitTask(PrintNumbers::forA4(fake.reads(), counters, document(OrderType::purchase, true))),
                 Text("Invoice No: 40"));
    }

    void theReceiptReadsNoEstimates()
    {
        FakeCounters fake{41, 7, 3, {}};
        const auto counters = std::make_shared<CheckoutCounters>();

        // A purchase not yet stored takes 7 + 1 = 8, without the words an A4 header has.
        QCOMPARE(awaitTask(PrintNumbers::forReceipt(fake.reads(), counters, document(OrderType::purchase, false))),
                 Text("8"));
        QCOMPARE(fake.read, QStringList({"sales", "purchases"}));
        // The estimates counter stays empty and not zero, which shows that it was not read.
        QCOMPARE(counters->estimatesNum, Number());
    }

    void theFirstUnreadCounterStopsTheReading_data()
    {
        QTest::addColumn<bool>("a4");
        QTest::addColumn<Number>("sales");
        QTest::addColumn<Number>("purchases");
        QTest::addColumn<QStringList>("read");

        // The expected log ends with the counter that yielded nothing: that one is asked, the ones
        // after it are not.
        QTest::newRow("a4, no sales counter") << true << Number() << Number(7) << QStringList({"sales"});
        QTest::newRow("a4, no purchases counter")
            << true << Number(41) << Number() << QStringList({"sales", "purchases"});
        QTest::newRow("receipt, no sales counter") << false << Number() << Number(7) << QStringList({"sales"});
        QTest::newRow("receipt, no purchases counter")
            << false << Number(41) << Number() << QStringList({"sales", "purchases"});
    }

    void theFirstUnreadCounterStopsTheReading()
    {
        QFETCH(bool, a4);
        QFETCH(Number, sales);
        QFETCH(Number, purchases);
        QFETCH(QStringList, read);
        FakeCounters fake{sales, purchases, 3, {}};
        const auto counters = std::make_shared<CheckoutCounters>();
        // A sale needs only the sales counter for its own number. In the rows where sales is 41
        // and purchases is empty, the result must still be empty, so one missing counter costs the
        // whole number.
        const PrintNumbers::NumberedDocument sale = document(OrderType::sale, false);

        // Only the chosen branch is evaluated, so a single task runs and the read log holds the
        // reads of one document.
        const Text number = awaitTask(a4 ? PrintNumbers::forA4(fake.reads(), counters, sale)
                                         : PrintNumbers::forReceipt(fake.reads(), counters, sale));
        QCOMPARE(number, Text());
        QCOMPARE(fake.read, read);
        QCOMPARE(counters->estimatesNum, Number());
    }

    void anEstimateCounterNotReadGivesNoA4Number()
    {
        // The sales number would be 42 by now, but A4 also needs the estimates counter. All three
        // are asked, the last yields nothing, and the header is empty.
        FakeCounters fake{41, 7, std::nullopt, {}};
        const auto counters = std::make_shared<CheckoutCounters>();

        QCOMPARE(awaitTask(PrintNumbers::forA4(fake.reads(), counters, document(OrderType::sale, false))), Text());
        QCOMPARE(fake.read, QStringList({"sales", "purchases", "estimates"}));
    }
};

QTEST_GUILESS_MAIN(TestPrintNumbers)
#include "tst_printnumbers.moc"
