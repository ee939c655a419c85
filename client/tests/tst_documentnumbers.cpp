/*
 * Checks, table by table, which number is printed on a receipt and in the header of an A4 document
 * for each order type. Both functions under test choose between the number stored in the order and
 * a counter passed in, and return an optional text that is empty when the number they need is
 * missing. The data slots feed rows to the slots of the same name, and the sales, purchases and
 * estimates counters have different values, so a row that took the wrong one shows it in the
 * result.
 */
#include <QTest>

#include <optional>

#include "core/documents/documentnumbers.h"

using Number = std::optional<qint64>;
using Text = std::optional<QString>;
// QTest keeps table cells by meta type, so these types must be declared before they can be used in
// addColumn and QFETCH.
Q_DECLARE_METATYPE(Number)
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(OrderType)

namespace {

// Builds an order in which only the two numbers are set; the other fields keep their defaults, so
// a result can depend on nothing else in the order.
Order withNumbers(Text invoiceNum, Text estimateNum = std::nullopt)
{
    Order order;
    order.invoiceNum = std::move(invoiceNum);
    order.estimateNum = std::move(estimateNum);
    return order;
}

} // namespace

class DocumentNumbersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receiptNumber_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<Text>("invoiceNum");
        QTest::addColumn<Number>("salesNum");
        QTest::addColumn<Number>("purchasesNum");
        QTest::addColumn<Text>("expected");

        QTest::newRow("new sale takes the sales counter")
            << OrderType::sale << Text() << Number(42) << Number(7) << Text("42");
        // The text "null" and an empty text count as no number at all, so both rows fall back to
        // the sales counter, 42.
        QTest::newRow("sale with null number")
            << OrderType::sale << Text("null") << Number(42) << Number(7) << Text("42");
        QTest::newRow("sale with empty number") << OrderType::sale << Text("") << Number(42) << Number(7) << Text("42");
        QTest::newRow("stored sale keeps its own number")
            << OrderType::sale << Text("17") << Number(42) << Number(7) << Text("17");
        // No number and no counter gives an empty optional, which is not the same as a present but
        // empty text.
        QTest::newRow("sale without its counter") << OrderType::sale << Text() << Number() << Number(7) << Text();
        QTest::newRow("stored sale needs no counter")
            << OrderType::sale << Text("17") << Number() << Number() << Text("17");
        // A purchase ignores the number in the order: "3" is stored, yet the result is the
        // purchases counter, 7.
        QTest::newRow("purchase takes the purchases counter")
            << OrderType::purchase << Text("3") << Number(42) << Number(7) << Text("7");
        QTest::newRow("estimate takes the purchases counter")
            << OrderType::estimate << Text() << Number(42) << Number(7) << Text("7");
        QTest::newRow("purchase without its counter")
            << OrderType::purchase << Text() << Number(42) << Number() << Text();
        QTest::newRow("sale return prints its own number")
            << OrderType::saleReturn << Text("1734567890123") << Number(42) << Number(7) << Text("1734567890123");
        // A sale return never borrows a counter. Without a number of its own it gives a present,
        // empty text, unlike the empty optional of a sale that lacks its counter.
        QTest::newRow("sale return not stored yet has none")
            << OrderType::saleReturn << Text() << Number(42) << Number(7) << Text("");
        QTest::newRow("sale return with null number")
            << OrderType::saleReturn << Text("null") << Number(42) << Number(7) << Text("");
    }

    void receiptNumber()
    {
        QFETCH(OrderType, type);
        QFETCH(Text, invoiceNum);
        QFETCH(Number, salesNum);
        QFETCH(Number, purchasesNum);
        QFETCH(Text, expected);
        // The leading :: is needed because the slot has the same name as the function and would
        // hide it.
        QCOMPARE(::receiptNumber(withNumbers(invoiceNum), type, salesNum, purchasesNum), expected);
    }

    void a4HeaderText_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<Text>("invoiceNum");
        QTest::addColumn<Text>("estimateNum");
        QTest::addColumn<bool>("convertToSale");
        QTest::addColumn<Text>("expected");

        QTest::newRow("new sale") << OrderType::sale << Text() << Text() << false << Text("Invoice No: 42");
        QTest::newRow("stored sale") << OrderType::sale << Text("17") << Text() << false << Text("Invoice No: 17");
        QTest::newRow("sale with null number")
            << OrderType::sale << Text("null") << Text() << false << Text("Invoice No: 42");
        QTest::newRow("purchase") << OrderType::purchase << Text("17") << Text() << false << Text("Invoice No: 7");
        QTest::newRow("new estimate") << OrderType::estimate << Text() << Text() << false << Text("Estimate No: 5");
        // The switch alone does not turn an estimate into a sale. With an empty estimate number it
        // is still a new estimate and takes the estimates counter, 5.
        QTest::newRow("new estimate, switch on")
            << OrderType::estimate << Text() << Text("") << true << Text("Estimate No: 5");
        // A stored estimate with the switch on is headed as the invoice it becomes, so its own "3"
        // gives way to the sales counter, 42.
        QTest::newRow("estimate being converted")
            << OrderType::estimate << Text() << Text("3") << true << Text("Invoice No: 42");
        QTest::newRow("stored estimate") << OrderType::estimate << Text() << Text("3") << false
                                         << Text("Estimate No: 3");
        QTest::newRow("sale return") << OrderType::saleReturn << Text("1734567890123") << Text() << false << Text("");
    }

    void a4HeaderText()
    {
        QFETCH(OrderType, type);
        QFETCH(Text, invoiceNum);
        QFETCH(Text, estimateNum);
        QFETCH(bool, convertToSale);
        QFETCH(Text, expected);
        // The counters are the same in all rows: 42 for sales, 7 for purchases and 5 for
        // estimates.
        QCOMPARE(::a4HeaderText(withNumbers(invoiceNum, estimateNum), type, convertToSale, 42, 7, 5), expected);
    }

    void a4HeaderTextWithoutItsCounter()
    {
        QCOMPARE(::a4HeaderText(Order{}, OrderType::sale, false, std::nullopt, 7, 5), Text());
        QCOMPARE(::a4HeaderText(Order{}, OrderType::estimate, false, 42, 7, std::nullopt), Text());
        // A conversion needs the sales counter, so the estimate's own number does not help when
        // that counter is missing.
        QCOMPARE(::a4HeaderText(withNumbers(Text(), Text("3")), OrderType::estimate, true, std::nullopt, 7, 5), Text());
        // A stored estimate that is not being converted prints its own number, so it can do
        // without both the sales and the estimates counter.
        QCOMPARE(
            ::a4HeaderText(withNumbers(Text(), Text("3")), OrderType::estimate, false, std::nullopt, 7, std::nullopt),
            Text("Estimate No: 3"));
    }
};

// No application object is created, as the functions under test only work on values.
QTEST_APPLESS_MAIN(DocumentNumbersTest)
#include "tst_documentnumbers.moc"
