// The money rules the service keeps too, on the table of cases both sides
// read: for each case the till's own totals, payment list and amount check,
// line discount and GST computation decide whether the till sends that body,
// and a body it sends is never one the service refuses.
#include <QFile>
#include <QTest>

#include "core/checkout/checkouttotals.h"
#include "core/expenses/expenseforminput.h"
#include "core/models/order.h"
#include "core/products/gstcalculation.h"
#include "core/products/productforminput.h"
#include "core/sale/linediscount.h"
#include "core/support/numbertext.h"

Q_DECLARE_METATYPE(Json)

namespace {

const QString kProductId = QStringLiteral("65f0c0ffee0000000000c001");

Json amountCases()
{
    QFile file(QStringLiteral(POS_AMOUNT_CASES));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", POS_AMOUNT_CASES);
    return Json::parse(file.readAll().toStdString());
}

QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QString> textOrNone(const Json &object, const char *key)
{
    return object.contains(key) ? std::optional<QString>(text(object[key])) : std::nullopt;
}

void addCases(const char *section)
{
    QTest::addColumn<Json>("entry");
    const Json cases = amountCases()[section]["cases"];
    for (const Json &entry : cases)
        QTest::newRow(entry["name"].get<std::string>().c_str()) << entry;
}

// A case's kind as the checkout has it: a conversion is priced as the estimate it comes from.
OrderType typeOf(const Json &kind)
{
    if (kind == "purchase")
        return OrderType::purchase;
    if (kind == "saleReturn")
        return OrderType::saleReturn;
    if (kind == "conversion")
        return OrderType::estimate;
    return OrderType::sale;
}

// An order of [price, quantity] lines, priced on the side its kind reads.
Order orderOf(const Json &lines, OrderType type)
{
    Order order;
    for (const Json &line : lines) {
        Product product;
        product.id = kProductId;
        if (type == OrderType::purchase)
            product.purchasePrice = line[0].get<double>();
        else
            product.sellingPrice = line[0].get<double>();
        OrderItemInput item;
        item.quantity = line[1].get<double>();
        item.product = product;
        order.orderItems.append(item);
    }
    return order;
}

// The rows as the cashier typed them: the text "0" on the wire is a row left empty.
QList<PaymentRow> rowsOf(const Json &payments)
{
    QList<PaymentRow> rows;
    for (const Json &row : payments) {
        const Json &amount = row[1];
        rows.append(
            {text(row[0]),
             amount.is_string() ? (amount == "0" ? QString() : text(amount)) : QString::fromStdString(amount.dump())});
    }
    return rows;
}

Json wirePayments(const Json &payments)
{
    Json list = Json::array();
    for (const Json &row : payments)
        list.push_back(Json{{"mode", row[0]}, {"amount", row[1]}});
    return list;
}

// The same members with the same values, in whatever order.
bool sameMembers(const Json &sent, const Json &expected)
{
    if (sent.size() != expected.size())
        return false;
    for (const auto &item : expected.items()) {
        if (!sent.contains(item.key()) || sent.at(item.key()) != item.value())
            return false;
    }
    return true;
}

// The payment form's fields as they check what was typed before the submit:
// with several rows the first amount by its validator, every further one by its own.
bool amountsTypedRight(const QList<PaymentRow> &rows)
{
    if (rows.size() <= 1)
        return true;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const auto message = index == 0 ? numberFieldValidator(rows[index].amount)
                                        : furtherAmountValidator(rows[index].amount);
        if (message)
            return false;
    }
    return true;
}

void checkVerdict(bool clientSends, const Json &entry)
{
    QCOMPARE(clientSends, entry["clientSends"].get<bool>());
    // The service never refuses what the till sends.
    if (clientSends)
        QVERIFY(entry["refused"].is_null());
}

} // namespace

class TestAmountCases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void payments_data() { addCases("payments"); }
    void payments();
    void returnTotals_data() { addCases("returnTotals"); }
    void returnTotals();
    void lineDiscounts_data() { addCases("lineDiscounts"); }
    void lineDiscounts();
    void products_data() { addCases("products"); }
    void products();
    void lineTaxes_data() { addCases("lineTaxes"); }
    void lineTaxes();
    void expenses_data() { addCases("expenses"); }
    void expenses();
};

void TestAmountCases::payments()
{
    QFETCH(Json, entry);
    const OrderType type = typeOf(entry["kind"]);
    const Order order = orderOf(entry["lines"], type);
    const QString grandTotal = checkoutTotals(order, type).totalPrice;
    QCOMPARE(grandTotal, text(entry["grandTotal"]));

    // A sale return shows no payment rows: its one hidden row pays the total back.
    const QList<PaymentRow> rows = type == OrderType::saleReturn ? QList<PaymentRow>{{QString(), QString()}}
                                                                 : rowsOf(entry["payments"]);
    const Json sent = Json(paymentList(rows, grandTotal));
    const bool checked = type == OrderType::saleReturn || (amountsTypedRight(rows) && checkAmounts(rows, grandTotal));
    checkVerdict(!rows.isEmpty() && checked && sent == wirePayments(entry["payments"]), entry);
}

void TestAmountCases::returnTotals()
{
    QFETCH(Json, entry);
    const Order order = orderOf(entry["lines"], OrderType::saleReturn);
    const QString grandTotal = checkoutTotals(order, OrderType::saleReturn).totalPrice;
    QCOMPARE(grandTotal, text(entry["grandTotal"]));
    // The sale return goes out with the grand total as its total.
    checkVerdict(parseDecimal(grandTotal) == entry["total"].get<double>(), entry);
}

void TestAmountCases::lineDiscounts()
{
    QFETCH(Json, entry);
    const Json &given = entry["product"];
    Product product;
    product.id = kProductId;
    product.sellingPrice = given["sellingPrice"].get<double>();
    product.baseSellingPrice = text(given["baseSellingPrice"]);
    product.gstRate = text(given["GSTRate"]);
    product.saleIGST = text(given["saleIGST"]);
    product.saleCGST = text(given["saleCGST"]);
    product.saleSGST = text(given["saleSGST"]);
    OrderItemInput line;
    line.quantity = entry["quantity"].get<double>();
    line.product = product;
    line.discountAmt = text(entry["discountAmt"]);

    bool applied = true;
    if (!entry["entry"].is_null()) {
        const LineDiscount::Entries entries{textOrNone(entry["entry"], "taxable"), textOrNone(entry["entry"], "total")};
        applied = LineDiscount::submit(line, entries).outcome == LineDiscount::Outcome::applied;
    }
    Json sent = line.toSaleMap();
    sent.erase("quantity");
    sent.erase("product");
    checkVerdict(applied && sameMembers(sent, entry["line"]), entry);
}

void TestAmountCases::products()
{
    QFETCH(Json, entry);
    const Json &inputs = entry["inputs"];
    ProductFormInput input;
    input.condition = true;
    input.gstRate = textOrNone(inputs, "GSTRate");
    input.sellingPrice = textOrNone(inputs, "sellingPrice");
    input.baseSellingPrice = textOrNone(inputs, "baseSellingPrice");
    input.purchasePrice = textOrNone(inputs, "purchasePrice");
    calculateGst(input, entry["mode"] == "Included" ? GstMode::Included : GstMode::Excluded);

    const QHash<QString, std::optional<QString>> computed{
        {QStringLiteral("sellingPrice"), input.sellingPrice},
        {QStringLiteral("baseSellingPrice"), input.baseSellingPrice},
        {QStringLiteral("saleSGST"), input.saleSGST},
        {QStringLiteral("saleCGST"), input.saleCGST},
        {QStringLiteral("saleIGST"), input.saleIGST},
        {QStringLiteral("purchaseSGST"), input.purchaseSGST},
        {QStringLiteral("purchaseCGST"), input.purchaseCGST},
        {QStringLiteral("purchaseIGST"), input.purchaseIGST},
        {QStringLiteral("basePurchasePrice"), input.basePurchasePrice}};
    bool same = true;
    for (const auto &item : entry["body"].items()) {
        const QString key = QString::fromStdString(item.key());
        QVERIFY2(computed.contains(key), qPrintable(key));
        if (computed.value(key) != text(item.value()))
            same = false;
    }
    checkVerdict(same, entry);
}

void TestAmountCases::lineTaxes()
{
    QFETCH(Json, entry);
    // The product as the form computes it.
    const Json &inputs = entry["inputs"];
    ProductFormInput input;
    input.condition = true;
    input.gstRate = textOrNone(inputs, "GSTRate");
    input.sellingPrice = textOrNone(inputs, "sellingPrice");
    input.baseSellingPrice = textOrNone(inputs, "baseSellingPrice");
    input.purchasePrice = textOrNone(inputs, "purchasePrice");
    calculateGst(input, entry["mode"] == "Included" ? GstMode::Included : GstMode::Excluded);
    // The catalogue reads back the texts the form sent, the prices as numbers,
    // a text the form left out as "null".
    const auto stored = [](const std::optional<QString> &text) { return text.value_or(QStringLiteral("null")); };
    Product product;
    product.id = kProductId;
    product.sellingPrice = input.sellingPrice ? parseDecimal(*input.sellingPrice).value_or(0) : 0;
    product.purchasePrice = input.purchasePrice ? parseDecimal(*input.purchasePrice).value_or(0) : 0;
    product.gstRate = stored(input.gstRate);
    product.baseSellingPrice = stored(input.baseSellingPrice);
    product.saleIGST = stored(input.saleIGST);
    product.saleCGST = stored(input.saleCGST);
    product.saleSGST = stored(input.saleSGST);
    OrderItemInput line;
    line.quantity = entry["quantity"].get<double>();
    line.product = product;
    line.discountAmt = QStringLiteral("0");

    bool applied = true;
    if (!entry["entry"].is_null()) {
        const LineDiscount::Entries entries{textOrNone(entry["entry"], "taxable"), textOrNone(entry["entry"], "total")};
        applied = LineDiscount::submit(line, entries).outcome == LineDiscount::Outcome::applied;
    }
    const Json sent = entry["kind"] == "purchase" ? line.toPurchaseMap()
        : entry["kind"] == "saleReturn"           ? line.toSaleReturnMap()
        : entry["kind"] == "held"                 ? line.toMapCopy()
                                                  : line.toSaleMap();
    // The kind's line writer sends the case's keys with the case's values, and no other GST key.
    bool same = applied;
    for (const auto &item : entry["line"].items())
        same = same && sent.contains(item.key()) && sent.at(item.key()) == item.value();
    for (const char *key : {"baseSellingPrice", "saleIGST", "saleCGST", "saleSGST"})
        same = same && sent.contains(key) == entry["line"].contains(key);
    checkVerdict(same, entry);
}

void TestAmountCases::expenses()
{
    QFETCH(Json, entry);
    // The form sends the amount as typed once its field takes it.
    checkVerdict(!ExpenseFormInput::amountError(text(entry["amount"])).has_value(), entry);
}

QTEST_GUILESS_MAIN(TestAmountCases)
#include "tst_amountcases.moc"
