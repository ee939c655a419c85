/*
 * Checks how orders and their lines are read from JSON and written back as request bodies. For
 * reading, an order is flattened into one line of text and compared whole; for writing, the dumped
 * JSON is compared character by character, so key order and number format count too. The last test
 * joins the two by writing a copy of an order and reading it back. Tables that test writing hold
 * functions instead of finished values, so each body is built inside its test, where a failure can
 * be caught.
 */
#include <functional>

#include <QStringList>
#include <QTest>

#include "core/models/modelreaderror.h"
#include "core/models/modelwriteerror.h"
#include "core/models/order.h"
#include "core/support/datetimetext.h"
#include "testjson.h"

using JsonBuilder = std::function<Json()>;
using OrderBuilder = std::function<Order()>;
// Lets the data tables hold functions as columns, which QTest stores as QVariant.
Q_DECLARE_METATYPE(JsonBuilder)
Q_DECLARE_METATYPE(OrderBuilder)

using TestJson::dumped;
using TestJson::parse;

namespace {

// The quotes keep three cases apart that would otherwise look alike: no text (none), an empty text
// ("") and the text "null".
QString shown(const std::optional<QString> &text)
{
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("none");
}

QString shown(const std::optional<bool> &flag)
{
    return flag ? (*flag ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none");
}

// Shows a fixed time as text and a time filled in by the reader as "now". An order without a
// usable creation time gets the current time, which no table could hold.
QString shownTime(const std::optional<QDateTime> &time)
{
    if (!time)
        return QStringLiteral("none");
    // "Now" is whatever the reader saw as the current local time.
    if (time->timeSpec() == Qt::LocalTime && qAbs(time->secsTo(QDateTime::currentDateTime())) < 5)
        return QStringLiteral("now");
    // The zone stays visible: a UTC time ends in Z and a local one doesn't, so mixing them up
    // fails the comparison.
    return dateTimeText(*time, DateTimeSeparator::T);
}

// Shows the fields of a line in a fixed order, but of the product only its id, selling price and
// two marks. The marks are left out when not set, which shows that a copied product has lost them.
QString shownLine(const OrderItemInput &line)
{
    QString product = QStringLiteral("none");
    if (line.product) {
        product = shown(line.product->id) + QLatin1Char('/') + QString::number(line.product->sellingPrice)
            + (line.product->available ? QStringLiteral("/available") : QString())
            + (line.product->expiryDate ? QStringLiteral("/expiry") : QString());
    }
    // The texts are filled in by one call, so a percent sign inside one of them can't be taken for
    // a later place. Numbers appear in short form, 110 and not 110.0, so number formats are
    // checked only in the tests for writing.
    return QStringLiteral("[%1 x %2 %3 cgst=%4 sgst=%5 base=%6 igst=%7 discount=%8]")
        .arg(line.price)
        .arg(line.quantity)
        .arg(product, line.saleCGST, line.saleSGST, line.baseSellingPrice, line.saleIGST, shown(line.discountAmt));
}

// Every field of an order on one line, so a table row checks a whole read.
QString summary(const Order &order)
{
    QStringList lines;
    for (const auto &line : order.orderItems)
        lines.append(shownLine(line));
    QStringList modes;
    // An unset list gives no rows here. It is told apart further down, where unset shows as "none"
    // and an empty list as nothing after "pay=".
    for (const auto &mode : order.modeOfPayment.value_or(std::vector<Json>{}))
        modes.append(dumped(mode));
    return QStringList{
        QStringLiteral("id=") + shown(order.id),
        QStringLiteral("kotId=") + shown(order.kotId),
        QStringLiteral("objectId=") + shown(order.objectId),
        QStringLiteral("items=") + lines.join(QString()),
        QStringLiteral("total=") + shown(order.total),
        QStringLiteral("pay=") + (order.modeOfPayment ? modes.join(QLatin1Char(',')) : QStringLiteral("none")),
        QStringLiteral("party=") + (order.party ? shown(order.party->name) : QStringLiteral("none")),
        QStringLiteral("user=")
            + (order.user ? shown(order.user->id) + QLatin1Char('/') + shown(order.user->name) + QLatin1Char('/')
                       + shown(order.user->businessName)
                          : QStringLiteral("none")),
        QStringLiteral("createdAt=") + shownTime(order.createdAt),
        QStringLiteral("receiver=") + shown(order.reciverName) + QLatin1Char('/') + shown(order.businessName)
            + QLatin1Char('/') + shown(order.businessAddress) + QLatin1Char('/') + shown(order.gst),
        QStringLiteral("invoice=") + shown(order.invoiceNum),
        QStringLiteral("estimate=") + shown(order.estimateNum),
        QStringLiteral("table=") + shown(order.tableNo),
        QStringLiteral("ready=") + shown(order.orderReady),
        QStringLiteral("by=") + shown(order.userName) + QLatin1Char('/') + shown(order.subUserName),
    }
        .join(QLatin1Char(' '));
}

const char *const kProduct =
    R"({"_id":"p-tea","name":"Masala Tea","sellingPrice":120,"quantity":48,"purchasePrice":"95.50",)"
    R"("createdAt":"2024-01-15T10:00:00.000Z","__v":0,"GSTRate":"5","saleSGST":"2.86","saleCGST":"2.86",)"
    R"("saleIGST":"5.71","baseSellingPrice":"114.29","available":true,"expiryDate":"2025-06-30T00:00:00.000Z"})";

// A full sale with kinds mixed on purpose: the price is a text, one GST value is a number and so
// is the table. It has both "_id" and "id", which have to end up in different fields.
QString saleDocument()
{
    return QStringLiteral(
               R"({"_id":"65b2c0ffee","userName":"Ravi","subUserName":null,"orderReady":false,"kotId":"2024-03-05 10:20:30.123",)"
               R"("orderItems":[{"_id":"l1","price":"110","quantity":2,"product":%1,"saleCGST":"2.62","saleSGST":"2.62",)"
               R"("baseSellingPrice":"104.76","saleIGST":5.24,"discountAmt":"20","originalbaseSellingPrice":"114.29"}],)"
               R"("modeOfPayment":[{"mode":"Cash","amount":200},{"mode":"UPI","amount":"0"}],"id":"-1",)"
               R"("party":{"_id":"c1","name":"Anil Traders","createdAt":"2024-01-01T00:00:00Z","balance":"150.5"},)"
               R"("user":{"_id":"u1","businessName":"Korvan Stores","taxFile":"monthly","address":{"city":"Pune"}},)"
               R"("invoiceNum":"112","estimateNum":null,"createdAt":"2024-03-05T04:50:30.123Z","total":"220.00",)"
               R"("businessName":"","businessAddress":null,"reciverName":"Anil","gst":"27ABCDE1234F1Z5","tableNo":7})")
        .arg(QString::fromLatin1(kProduct));
}

// Selling price 118 and purchase price 80 differ, so a body shows which of them it used. The IGST
// holds the text "null", which the writers have to turn into "0". Passing QString() as cgst gives
// a text that is set but empty.
Product product(const QString &base, const std::optional<QString> &cgst = QStringLiteral("9.00"))
{
    return Product{
        .name = QStringLiteral("Tea"),
        .sellingPrice = 118,
        .id = QStringLiteral("p1"),
        .createdAt = QDateTime(QDate(2024, 1, 15), QTime(10, 0), Qt::UTC),
        .purchasePrice = 80,
        .saleSGST = QStringLiteral("9.00"),
        .saleCGST = cgst,
        .saleIGST = QStringLiteral("null"),
        .baseSellingPrice = base,
    };
}

// Sets only the quantity, product and discount. Price and GST texts keep their defaults, so the
// values written for them have to come from the product.
OrderItemInput line(std::optional<Product> item, double quantity, std::optional<QString> discount = std::nullopt)
{
    return OrderItemInput{.quantity = quantity, .product = std::move(item), .discountAmt = std::move(discount)};
}

// The product() above as it is written into a held line. Most unset fields are written as null,
// whole prices keep their ".0" and the time has a blank in place of the T. IGST, availability and
// expiry date aren't written at all.
const char *const kCopiedProduct =
    R"({"name":"Tea","sellingPrice":118.0,"barCode":null,"image":null,"quantity":null,"user":null,"hsn":null,)"
    R"("_id":"p1","purchasePrice":80.0,"createdAt":"2024-01-15 10:00:00.000Z","__v":null,"saleSGST":"9.00",)"
    R"("saleCGST":"9.00","baseSellingPrice":"90.00","sellerName":null,"batchNumber":null,"quantityToBeSold":null})";

// Hands over both forms of the reader, one for a map and one for an element. The credit ledger has
// a pair of its own with other rules, chosen by forParty.
Order readOrder(const QString &json, bool forParty = false)
{
    if (forParty)
        return TestJson::readAs(json, &Order::fromMapForParty, &Order::fromElementForParty);
    return TestJson::readAs(json, &Order::fromMap, &Order::fromElement);
}

} // namespace

class TestOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest treats rows added here as global data, and runs the tests once for each of them.
    void initTestCase_data() { TestJson::addSources(); }

    void readsOrders_data()
    {
        QTest::addColumn<bool>("forParty");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // The line keeps its own price of 110 although the product costs 120. A null isn't read
        // alike everywhere: the estimate number becomes the text "null", the address an empty
        // text.
        QTest::newRow("sale document")
            << false << saleDocument()
            << R"(id="-1" kotId="2024-03-05 10:20:30.123" objectId="65b2c0ffee" )"
               R"(items=[110 x 2 "p-tea"/120/available/expiry cgst=2.62 sgst=2.62 base=104.76 igst=5.24 discount="20"] )"
               R"(total="220.00" pay={"mode":"Cash","amount":200},{"mode":"UPI","amount":"0"} party="Anil Traders" )"
               R"(user="u1"/"Korvan Stores"/none createdAt=2024-03-05T04:50:30.123Z receiver="Anil"/""/""/"27ABCDE1234F1Z5" )"
               R"(invoice="112" estimate="null" table="7" ready=false by="Ravi"/none)";
        // The least a sale can be. It shows what each missing field turns into: the text "null",
        // an empty text, nothing at all, false or the current time.
        QTest::newRow("only an empty line list")
            << false << R"({"orderItems":[]})"
            << R"(id=none kotId="null" objectId="null" items= total="null" pay= party=none user=none createdAt=now )"
               R"(receiver=""/""/""/"" invoice=none estimate="null" table="null" ready=false by=none/none)";
        // A party or product given as a bare id is read as missing, not refused. The same goes for
        // a creation time holding the text "null", which becomes the current time.
        QTest::newRow("held order: party as id, user null, createdAt text null, line without GST texts")
            << false
            << R"({"kotId":"2024-03-05 10:20:30.123","tableNo":"A1","orderReady":true,"party":"c1","user":null,"createdAt":"null",)"
               R"("orderItems":[{"price":120,"quantity":1.5,"product":"p-tea"}],"modeOfPayment":null})"
            << R"(id=none kotId="2024-03-05 10:20:30.123" objectId="null" items=[120 x 1.5 none cgst=null sgst=null base=null igst=null discount="0"] )"
               R"(total="null" pay= party=none user=none createdAt=now receiver=""/""/""/"" invoice=none estimate="null" )"
               R"(table="A1" ready=true by=none/none)";
        // Payment rows have to survive untouched. A repeated key keeps its first place but takes
        // the last value, so amount 2.0 becomes 3 and still comes first. The large number is 2^64
        // - 1, which a double or a signed integer couldn't hold exactly.
        QTest::newRow("payment rows as sent: key order, number kinds, the last of a repeated key")
            << false
            << R"({"orderItems":[],"modeOfPayment":[{"amount":2.0,"mode":"Cash","amount":3},{"mode":"UPI","amount":18446744073709551615},)"
               R"({"mode":"Card","amount":-0.0,"note":{"z":1,"a":null}}]})"
            << R"(id=none kotId="null" objectId="null" items= total="null" )"
               R"(pay={"amount":3,"mode":"Cash"},{"mode":"UPI","amount":18446744073709551615},{"mode":"Card","amount":-0.0,"note":{"z":1,"a":null}} )"
               R"(party=none user=none createdAt=now receiver=""/""/""/"" invoice=none estimate="null" table="null" ready=false by=none/none)";
        // The ledger reader leaves out much of what was sent, such as the kot id and invoice
        // number, and gives the table as "-1". The party is malformed on purpose: this reader
        // doesn't look at it, so it doesn't fail.
        QTest::newRow("credit-ledger entry")
            << true
            << R"({"_id":"e1","orderItems":[],"total":450,"createdAt":"2024-03-05 09:00:00","kotId":"k","tableNo":"3",)"
               R"("party":{"bad":true},"invoiceNum":5,"user":{"_id":"u1","businessName":"Korvan Stores"}})"
            << R"(id=none kotId=none objectId="e1" items= total="450" pay= party=none user="u1"/"Korvan Stores"/none )"
               R"(createdAt=2024-03-05T09:00:00.000 receiver=none/none/none/none invoice=none estimate=none table="-1" )"
               R"(ready=false by=none/none)";
    }
    void readsOrders()
    {
        QFETCH(bool, forParty);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(summary(readOrder(json, forParty)), expected);
    }

    void refusesMalformedOrders_data()
    {
        QTest::addColumn<bool>("forParty");
        QTest::addColumn<QString>("json");
        // The place of the faulty value, with list positions counted from 0.
        QTest::addColumn<QString>("key");
        // Puts the faulty line second, after a good one, so the key has to say orderItems[1]. A
        // reader that always named the first line would fail.
        const auto lineWith = [](const char *fields) {
            return QStringLiteral(R"({"orderItems":[{"price":1},{%1}]})").arg(QLatin1String(fields));
        };
        QTest::newRow("no line list") << false << R"({"kotId":"k"})"
                                      << "orderItems";
        QTest::newRow("line list null") << true << R"({"orderItems":null})"
                                        << "orderItems";
        QTest::newRow("line list an object") << false << R"({"orderItems":{"price":1}})"
                                             << "orderItems";
        // Unlike a product or party, a line can't be given as a bare id.
        QTest::newRow("line an id text") << false << R"({"orderItems":["l1"]})"
                                         << "orderItems[0]";
        QTest::newRow("line without price") << false << lineWith(R"("quantity":2)") << "orderItems[1].price";
        QTest::newRow("price null") << false << lineWith(R"("price":null)") << "orderItems[1].price";
        QTest::newRow("price not numeric") << false << lineWith(R"("price":"12a")") << "orderItems[1].price";
        // A quantity has to be a number, although a price may also come as a text such as "110".
        QTest::newRow("quantity as text")
            << false << lineWith(R"("price":1,"quantity":"2")") << "orderItems[1].quantity";
        QTest::newRow("original base not numeric") << false << lineWith(R"("price":1,"originalbaseSellingPrice":"x")")
                                                   << "orderItems[1].originalbaseSellingPrice";
        // The key leads through the line into the product, down to the missing member.
        QTest::newRow("product without createdAt")
            << false << lineWith(R"("price":1,"product":{"name":"Tea"})") << "orderItems[1].product.createdAt";
        QTest::newRow("party without createdAt") << false << R"({"orderItems":[],"party":{"name":"Anil"}})"
                                                 << "party.createdAt";
        QTest::newRow("user name a number") << false << R"({"orderItems":[],"user":{"businessName":5}})"
                                            << "user.businessName";
        QTest::newRow("userName a number") << false << R"({"orderItems":[],"userName":5})"
                                           << "userName";
        // "id" has to be a text. That differs from "_id", for which the general reader also takes
        // a number.
        QTest::newRow("id a number") << false << R"({"orderItems":[],"id":-1})"
                                     << "id";
        QTest::newRow("invoice number a number") << false << R"({"orderItems":[],"invoiceNum":112})"
                                                 << "invoiceNum";
        QTest::newRow("ready as text") << false << R"({"orderItems":[],"orderReady":"true"})"
                                       << "orderReady";
        QTest::newRow("payment list an object") << false << R"({"orderItems":[],"modeOfPayment":{"mode":"Cash"}})"
                                                << "modeOfPayment";
        QTest::newRow("payment row a text") << false << R"({"orderItems":[],"modeOfPayment":["Cash"]})"
                                            << "modeOfPayment[0]";
        QTest::newRow("createdAt unparsable") << false << R"({"orderItems":[],"createdAt":"yesterday"})"
                                              << "createdAt";
        QTest::newRow("createdAt a number") << true << R"({"orderItems":[],"createdAt":1709634030})"
                                            << "createdAt";
        QTest::newRow("receiver a number") << false << R"({"orderItems":[],"reciverName":42})"
                                           << "reciverName";
        QTest::newRow("ledger id a number") << true << R"({"orderItems":[],"_id":42})"
                                            << "_id";
        // The fault is the document as a whole, so there is no member to name and the key is
        // empty.
        QTest::newRow("not an object") << false << R"([{"orderItems":[]}])"
                                       << "";
    }
    void refusesMalformedOrders()
    {
        QFETCH(bool, forParty);
        QFETCH(QString, json);
        QFETCH(QString, key);
        try {
            readOrder(json, forParty);
            // Reached only when the reader accepted the document.
            QFAIL("the read should have failed");
        } catch (const ModelReadError &error) {
            QCOMPARE(error.key(), key);
            // The message has to contain the problem as well, since the key alone doesn't say what
            // was wrong.
            QVERIFY(QString::fromUtf8(error.what()).contains(error.problem()));
        }
    }

    void documentIdIsTextFormInGeneralReader()
    {
        // The general reader takes "_id" in its text form; only the ledger reader insists on a text.
        QCOMPARE(readOrder(R"({"orderItems":[],"_id":42})").objectId, std::optional<QString>(QStringLiteral("42")));
    }

    void writesExactBodies_data()
    {
        QTest::addColumn<JsonBuilder>("build");
        QTest::addColumn<QString>("expected");
        // The original base is the base with the discount added back: 90 + 10 = 100, written as
        // "100.0". The quantity of 2 plays no part in it. The product is reduced to its id.
        QTest::newRow("sale line with discount")
            << JsonBuilder([] { return line(product(QStringLiteral("90.00")), 2.0, QStringLiteral("10")).toSaleMap(); })
            << R"({"price":118.0,"quantity":2.0,"product":"p1","saleCGST":"9.00","saleSGST":"9.00","baseSellingPrice":"90.00",)"
               R"("saleIGST":"0","discountAmt":"10","originalbaseSellingPrice":"100.0"})";
        // In a sale line both the text "null" and an empty text become "0", so the original base
        // is 0 + 0 = "0.0".
        QTest::newRow("sale line: null base, empty CGST, no discount")
            << JsonBuilder([] { return line(product(QStringLiteral("null"), QString()), 1.0).toSaleMap(); })
            << R"({"price":118.0,"quantity":1.0,"product":"p1","saleCGST":"0","saleSGST":"9.00","baseSellingPrice":"0",)"
               R"("saleIGST":"0","discountAmt":"0","originalbaseSellingPrice":"0.0"})";
        // 3 * 1.1 isn't exactly 3.3 as a double, and the body has to carry the number as it is,
        // without rounding. A discount of "null" counts as none.
        QTest::newRow("sale line: base with fraction")
            << JsonBuilder(
                   [] { return line(product(QStringLiteral("99.5")), 3 * 1.1, QStringLiteral("null")).toSaleMap(); })
            << R"({"price":118.0,"quantity":3.3000000000000003,"product":"p1","saleCGST":"9.00","saleSGST":"9.00",)"
               R"("baseSellingPrice":"99.5","saleIGST":"0","discountAmt":"0","originalbaseSellingPrice":"99.5"})";
        // A held line treats the three cases differently: an empty text stays empty, the text
        // "null" becomes "0" and an unset text becomes null. Inside the copied product the unset
        // SGST is left out altogether.
        QTest::newRow("held line: whole product, empty text kept, null text zero, unset text null")
            << JsonBuilder([] {
                   Product item = product(QStringLiteral("90.00"), QString());
                   // Removed afterwards because product() always fills it in.
                   item.saleSGST.reset();
                   return line(item, 2.0, QStringLiteral("null")).toMapCopy();
               })
            << QStringLiteral(
                   R"({"price":118.0,"quantity":2.0,"product":%1,"saleCGST":"","saleSGST":null,)"
                   R"("baseSellingPrice":"90.00","saleIGST":"0","discountAmt":"0","originalbaseSellingPrice":"90.0"})")
                   .arg(QString::fromLatin1(kCopiedProduct)
                            .replace(QStringLiteral(R"("saleSGST":"9.00","saleCGST":"9.00",)"),
                                     QStringLiteral(R"("saleCGST":"",)")));
        // An unset discount is written as "0" and an empty one stays empty, but both count as
        // zero: the original base is still 90.0.
        QTest::newRow("held line: no discount yet, empty discount kept") << JsonBuilder([] {
            Json first = line(product(QStringLiteral("90.00")), 1.0).toMapCopy();
            Json second = line(product(QStringLiteral("90.00")), 1.0, QString()).toMapCopy();
            return Json{first["discountAmt"], second["discountAmt"], second["originalbaseSellingPrice"]};
        }) << R"(["0","","90.0"])";
        // Another till held the line without its product: it is kept as it came.
        QTest::newRow("held line whose product is gone")
            << JsonBuilder([] {
                   // Read from JSON like a line from another till. The price is given because the
                   // reader refuses a line without one. With no product the base is 0, so the
                   // original base is 0 + 5 = "5.0".
                   return TestJson::readAs(R"({"price":0,"quantity":3,"product":null,"discountAmt":"5"})",
                                           &OrderItemInput::fromMap, &OrderItemInput::fromElement)
                       .toMapCopy();
               })
            << R"({"price":0.0,"quantity":3.0,"product":null,"saleCGST":"0","saleSGST":"0","baseSellingPrice":"0",)"
               R"("saleIGST":"0","discountAmt":"5","originalbaseSellingPrice":"5.0"})";
        // Copying twice proves that the writer's output for such a line can be read again. The
        // size of 2 shows that the line wasn't dropped on the way.
        QTest::newRow("held order with a line whose product is gone, copied twice")
            << JsonBuilder([] {
                   Order order{.id = QStringLiteral("-1"), .kotId = QStringLiteral("k1")};
                   order.orderItems.append(line(product(QStringLiteral("90")), 1.0));
                   order.orderItems.append(line(std::nullopt, 2.0));
                   const Json once = order.toMapForCopy();
                   const Json twice = Order::fromMap(once).toMapForCopy();
                   return Json{once["orderItems"].size(), twice["orderItems"][1]};
               })
            << R"([2,{"price":0.0,"quantity":2.0,"product":null,"saleCGST":"0","saleSGST":"0","baseSellingPrice":"0",)"
               R"("saleIGST":"0","discountAmt":"0","originalbaseSellingPrice":"0.0"}])";
        // Takes the purchase price of 80 and not the selling price of 118.
        QTest::newRow("purchase line") << JsonBuilder([] {
            return line(product(QStringLiteral("90.00")), 2.0).toPurchaseMap();
        }) << R"({"price":80.0,"discount":0,"quantity":2.0,"product":"p1"})";
        // Without a product the price falls back to 1, where a held line writes 0.0. The
        // sale-return line below does the same as this one.
        QTest::newRow("purchase line without product")
            << JsonBuilder([] { return line(std::nullopt, 2.0).toPurchaseMap(); })
            << R"({"price":1,"discount":0,"quantity":2.0,"product":null})";
        // Both lines carry the same fixed "_id", whatever product they hold, so it can't be used
        // to tell lines apart.
        QTest::newRow("sale-return lines share one line id")
            << JsonBuilder([] {
                   return Json{line(product(QStringLiteral("90.00")), 1.0).toSaleReturnMap(),
                               line(std::nullopt, 0.5).toSaleReturnMap()};
               })
            << R"([{"price":118.0,"quantity":1.0,"product":"p1","_id":"657442744ee866a10928da95"},)"
               R"({"price":1,"quantity":0.5,"product":null,"_id":"657442744ee866a10928da95"}])";
        // The party is written as its id but the product in full, since a line has to be shown
        // again without asking for its product. Unset fields of the order are written as null.
        QTest::newRow("held-order body of a fresh sale cart")
            << JsonBuilder([] {
                   Order order{.id = QStringLiteral("-1"),
                               .kotId = QStringLiteral("2024-03-05 10:20:30.123"),
                               .tableNo = QStringLiteral("-1")};
                   order.orderItems.append(line(product(QStringLiteral("90.00")), 2.0));
                   order.party = Party{.name = QStringLiteral("Anil"), .id = QStringLiteral("c1")};
                   // The total here and the creation time below are set to show that the body
                   // leaves them out. If either were written, the exact comparison would fail.
                   order.total = QStringLiteral("236.00");
                   order.createdAt = QDateTime::currentDateTime();
                   return order.toMapForCopy();
               })
            << QStringLiteral(
                   R"({"userName":null,"subUserName":null,"orderReady":null,"id":"-1","kotId":"2024-03-05 10:20:30.123",)"
                   R"("orderItems":[{"price":118.0,"quantity":2.0,"product":%1,"saleCGST":"9.00","saleSGST":"9.00",)"
                   R"("baseSellingPrice":"90.00","saleIGST":"0","discountAmt":"0","originalbaseSellingPrice":"90.0"}],)"
                   R"("modeOfPayment":null,"party":"c1","reciverName":null,"businessName":null,"businessAddress":null,)"
                   R"("gst":null,"tableNo":"-1"})")
                   .arg(QString::fromLatin1(kCopiedProduct));
        // The full map writes its lines as purchase lines: the price is 95.5 from the product's
        // purchase price, not the 110 of the sale. Party and user shrink to their ids, and the
        // total and invoice number are left out.
        QTest::newRow("full map of a read document")
            << JsonBuilder([] { return readOrder(saleDocument()).toMap(); })
            << R"({"userName":"Ravi","subUserName":null,"orderReady":false,"kotId":"2024-03-05 10:20:30.123","id":"-1",)"
               R"("orderItems":[{"price":95.5,"discount":0,"quantity":2.0,"product":"p-tea"}],)"
               R"("modeOfPayment":[{"mode":"Cash","amount":200},{"mode":"UPI","amount":"0"}],"party":"c1","user":"u1",)"
               R"("createdAt":"2024-03-05 04:50:30.123Z","reciverName":"Anil","businessName":"","businessAddress":"",)"
               R"("gst":"27ABCDE1234F1Z5","tableNo":"7"})";
        // A missing time is written as the text "null" and not as a JSON null. Round brackets are
        // used because braces could wrap the value in a list.
        QTest::newRow("full map without creation time")
            << JsonBuilder([] { return Json(Order{.id = QStringLiteral("0")}.toMap()["createdAt"]); }) << R"("null")";
    }
    void writesExactBodies()
    {
        QFETCH(JsonBuilder, build);
        QFETCH(QString, expected);
        QCOMPARE(dumped(build()), expected);
    }

    void refusesBodiesItCannotBuild_data()
    {
        QTest::addColumn<JsonBuilder>("build");
        // Only the sale body insists on a product; the held, purchase and return bodies above are
        // written without one.
        QTest::newRow("sale line without product") << JsonBuilder([] { return line(std::nullopt, 1.0).toSaleMap(); });
        // The base has to be a number because the discount is added to it.
        QTest::newRow("base price not numeric")
            << JsonBuilder([] { return line(product(QStringLiteral("abc")), 1.0).toSaleMap(); });
        // Held lines let an empty or "null" discount pass as zero, but any other text that isn't a
        // number is refused.
        QTest::newRow("discount not numeric")
            << JsonBuilder([] { return line(product(QStringLiteral("90")), 1.0, QStringLiteral("ten")).toMapCopy(); });
    }
    void refusesBodiesItCannotBuild()
    {
        QFETCH(JsonBuilder, build);
        QVERIFY_THROWS_EXCEPTION(ModelWriteError, build());
    }

    void copyKeepsLinesAndHeldFieldsOnly_data()
    {
        QTest::addColumn<OrderBuilder>("build");
        QTest::addColumn<QString>("expected");
        // The copied line is priced afresh from its product: 110 becomes 120 and the GST of 2.62
        // becomes 2.86, while quantity and discount stay. The document id, total, user and invoice
        // number are gone. The party is gone too, because it is written as a bare id, which reads
        // back as none.
        QTest::newRow("read sale document")
            << OrderBuilder([] { return readOrder(saleDocument()); })
            << R"(id="-1" kotId="2024-03-05 10:20:30.123" objectId="null" )"
               R"(items=[120 x 2 "p-tea"/120 cgst=2.86 sgst=2.86 base=114.29 igst=5.71 discount="20"] )"
               R"(total="null" pay={"mode":"Cash","amount":200},{"mode":"UPI","amount":"0"} party=none user=none createdAt=now )"
               R"(receiver="Anil"/""/""/"27ABCDE1234F1Z5" invoice=none estimate="null" table="7" ready=false by="Ravi"/none)";
        // Fields that were never set come back with the reader's defaults for null, such as the
        // text "null" for the table. The product's base of "null" has become "0" in the line.
        QTest::newRow("fresh cart order with unset fields")
            << OrderBuilder([] {
                   Order order{.id = QStringLiteral("-1")};
                   // A line with a product is needed in every row, because the test below looks
                   // into the first line's product.
                   order.orderItems.append(line(product(QStringLiteral("null")), 1.0));
                   return order;
               })
            << R"(id="-1" kotId="null" objectId="null" items=[118 x 1 "p1"/118 cgst=9.00 sgst=9.00 base=0 igst=0 discount="0"] )"
               R"(total="null" pay= party=none user=none createdAt=now receiver=""/""/""/"" invoice=none estimate="null" )"
               R"(table="null" ready=false by=none/none)";
    }
    void copyKeepsLinesAndHeldFieldsOnly()
    {
        QFETCH(OrderBuilder, build);
        QFETCH(QString, expected);
        const Order original = build();
        // Goes through the JSON form and back, so a key that the writer and the reader spell
        // differently would show up as a lost field.
        const Order copy = Order::fromMap(original.toMapForCopy());
        QCOMPARE(summary(copy), expected);
        // The copied product comes back whole, creation time and zone included.
        QCOMPARE(copy.orderItems.first().product->createdAt, original.orderItems.first().product->createdAt);
        // Checked on its own because two QDateTime values are equal when they mean the same
        // moment, even if one is local and the other UTC.
        QCOMPARE(copy.orderItems.first().product->createdAt->timeSpec(), Qt::UTC);
    }
};

// Nothing here opens a window, so the main function without a GUI is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(TestOrder)
#include "tst_order.moc"
