// The money rules the tills keep too, on the table of cases both sides read:
// each case is sent as the till sends it, and the service stores it or refuses
// it naming the key the table names.
#include <QDateTime>
#include <QFile>
#include <QTest>

#include "servicefixture.h"
#include "store/partystore.h"
#include "store/writetransaction.h"
#include "testaccounts.h"

using namespace svctest;

// Lets the Qt Test data table hold a whole case as one value, which addColumn and QFETCH need for
// a type Qt does not know itself.
Q_DECLARE_METATYPE(Json)

namespace {

// The _id lineOf puts on sale return lines. It is the same for each line, so a return of several
// lines repeats it.
const char *const kReturnLineId = "657442744ee866a10928da95";

// Reads and parses the table afresh at each call, so each data function works on its own copy.
// POS_AMOUNT_CASES is a path the build has to define as a string literal.
Json amountCases()
{
    QFile file(QStringLiteral(POS_AMOUNT_CASES));
    // qFatal ends the whole run. With a plain return, an unreadable table would give tests without
    // rows, and no rule would have been tried.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", POS_AMOUNT_CASES);
    return Json::parse(file.readAll().toStdString());
}

// Adds one row a case: its name, the case and the key it is refused for ("" when stored).
void addCases(const char *section)
{
    // The column names and types must match the QFETCH lines of the tests, and the row below must
    // stream its values in this order.
    QTest::addColumn<Json>("entry");
    QTest::addColumn<QString>("refused");
    // Has to be a copy: amountCases() returns a temporary, and a reference into it would dangle as
    // soon as this statement ends.
    const Json cases = amountCases()[section]["cases"];
    for (const Json &entry : cases) {
        // A JSON null becomes an empty QString, which the tests read through isEmpty() as "must be
        // stored".
        const QString refused = entry["refused"].is_null() ? QString() : jsonString(entry["refused"]);
        QTest::newRow(entry["name"].get<std::string>().c_str()) << entry << refused;
    }
}

// The world of one row: two businesses, one product and one customer. Each test function builds
// its own, so a row can count the stored records from a known start: no documents or expenses, and
// one product.
struct Shop : TwoBusinessFixture
{
    // The base is built first and supplies the fixture, owner and ownerId that the body uses.
    Shop()
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness)
    {
        const Json form{
            {"name", "Tata Tea Premium 500g"}, {"sellingPrice", "275"}, {"quantity", "40"}, {"id", nullptr}};
        // A reply whose inventory has no _id leaves the product empty, and ready() then fails the
        // test before any case is sent.
        product = fixture.api("POST", "/inventory/new", form, owner).json["inventory"].value("_id", std::string());
        svc::PartyStore parties(fixture.store());
        // The customer is written through the store, not through a route. The transaction is open
        // before nextCreatedMs is asked, so choosing the creation time and inserting the row
        // belong together.
        svc::WriteTransaction transaction(parties.database());
        const svc::PartyRow row = svc::PartyStore::newParty(
            ownerId, QStringLiteral("customer"), QStringLiteral("Ravi Kumar"), QStringLiteral("9822012345"),
            QStringLiteral("Pune"), parties.nextCreatedMs(ownerId, QDateTime::currentMSecsSinceEpoch()));
        parties.insert(row);
        transaction.commit();
        party = row.id.toStdString();
    }

    // Tests must check this before they send a case, since an empty product id would make a line
    // be refused for a reason the table does not mean.
    bool ready() const { return isReady() && !product.empty(); }

    // A product of the product form with GST details on, at `rate` (null: none), its
    // other keys as `keys` has them; gives its id.
    std::string productWithRate(const Json &rate, const Json &keys = Json::object())
    {
        Json form{{"name", "Assam Tea 250g"}, {"sellingPrice", "100"}, {"quantity", "40"}, {"id", nullptr}};
        // Runs after the defaults are set, so a given key replaces one of them: lineDiscounts
        // passes its own sellingPrice in place of "100".
        for (const auto &item : keys.items())
            form[item.key()] = item.value();
        // Without a rate all three keys stay out, which is how the form sends a product with GST
        // details off.
        if (!rate.is_null()) {
            form["GSTRate"] = rate;
            form["condition"] = true;
            form["GSTincluded"] = true;
        }
        return fixture.api("POST", "/inventory/new", form, owner).json["inventory"].value("_id", std::string());
    }

    // Counts the rows of a table over all businesses. The name is put into the statement as text,
    // because SQL cannot bind a table name, so pass only literals.
    int rows(const char *table)
    {
        return int(fixture.select(QStringLiteral("SELECT id FROM %1").arg(QLatin1String(table))).size());
    }

    std::string product;
    std::string party;
};

// A line of a case's [price, quantity] as the kind's line writer of the till writes it.
Json lineOf(const QString &kind, const std::string &product, const Json &priceAndQuantity)
{
    // The pair is read by position: [275, 2] is a price of 275 and a quantity of 2. A kind that is
    // neither purchase nor saleReturn gets the sale line, so callers turn "conversion" and
    // "estimate" into "sale" themselves.
    const Json &price = priceAndQuantity[0];
    const Json &quantity = priceAndQuantity[1];
    if (kind == QLatin1String("purchase"))
        return Json{{"price", price}, {"discount", 0}, {"quantity", quantity}, {"product", product}};
    if (kind == QLatin1String("saleReturn"))
        return Json{{"price", price}, {"quantity", quantity}, {"product", product}, {"_id", kReturnLineId}};
    // The GST texts are zeros here. lineTaxes writes the case's own values over them, while
    // payments keeps them as they are.
    return Json{{"price", price},  {"quantity", quantity}, {"product", product},
                {"saleCGST", "0"}, {"saleSGST", "0"},      {"baseSellingPrice", "0"},
                {"saleIGST", "0"}, {"discountAmt", "0"},   {"originalbaseSellingPrice", "0.0"}};
}

// A held line as the till's sale cart holds it: the line's keys of the case,
// and inside it the product as the cart priced it (its selling price the
// line's price, its GST texts the line's), with the product form's rate.
Json heldLineOf(const std::string &product, const Json &inputs, const Json &entry)
{
    const Json &sent = entry["line"];
    // Name and stock are those productWithRate stored, but the stock is the number 40 here where
    // the form sent the text "40". The selling price is the line's, not the 100 of the stored
    // product.
    Json copy{{"name", "Assam Tea 250g"},
              {"sellingPrice", sent["price"]},
              {"barCode", nullptr},
              {"image", nullptr},
              {"quantity", 40},
              {"user", nullptr},
              {"hsn", nullptr},
              {"_id", product},
              {"purchasePrice", 0},
              {"createdAt", "2026-12-16 10:00:00.000Z"},
              {"__v", 0}};
    // A product without GST details carries none of its GST texts.
    if (inputs.contains("GSTRate")) {
        copy["GSTRate"] = inputs["GSTRate"];
        for (const char *key : {"saleSGST", "saleCGST", "saleIGST", "baseSellingPrice"})
            copy[key] = sent[key];
    }
    copy["sellerName"] = nullptr;
    copy["batchNumber"] = nullptr;
    // The quantity sold goes here and on the line, while "quantity" in this copy stays the stock
    // of 40.
    copy["quantityToBeSold"] = entry["quantity"];
    Json line{{"price", sent["price"]}, {"quantity", entry["quantity"]}, {"product", copy}};
    for (const char *key : {"saleCGST", "saleSGST", "baseSellingPrice", "saleIGST"})
        line[key] = sent[key];
    line["discountAmt"] = "0";
    // Held lines carry no discount, so the price before discount is the line's own base price and
    // discountAmt is "0".
    line["originalbaseSellingPrice"] = sent["baseSellingPrice"];
    return line;
}

// A held-order body as the till's sale cart sends it, under a kotId the till makes.
Json heldBody(const Json &line)
{
    // The kotId is fixed. It can repeat from row to row because each row has its own Shop.
    return Json{{"userName", "Ravi Shetty"},
                {"subUserName", nullptr},
                {"orderReady", false},
                {"id", "-1"},
                {"kotId", "2026-12-16 21:05:44.310"},
                {"orderItems", Json::array({line})},
                {"modeOfPayment", Json::array()},
                {"party", nullptr},
                {"reciverName", nullptr},
                {"businessName", nullptr},
                {"businessAddress", nullptr},
                {"gst", nullptr},
                {"tableNo", "4"}};
}

Json paymentsOf(const Json &rows)
{
    // Starts as an array so that a case without payments sends [] and not null.
    Json payments = Json::array();
    for (const Json &row : rows)
        payments.push_back(Json{{"mode", row[0]}, {"amount", row[1]}});
    return payments;
}

// Decides in payments() whether the body names a customer: rows of Cash and Credit give true, Cash
// alone or no rows at all give false.
bool hasCredit(const Json &payments)
{
    for (const Json &row : payments) {
        if (row["mode"] == "Credit")
            return true;
    }
    return false;
}

// The kind's body as the till's document services write it.
Json documentBody(const QString &kind, const Json &lines, const Json &payments, const Json &party, const Json &total)
{
    // Only the sale return body uses total. The purchase and sale bodies leave it out, so
    // lineDiscounts can pass null for it.
    if (kind == QLatin1String("purchase"))
        return Json{{"orderItems", lines}, {"modeOfPayment", payments}, {"party", party}, {"invoiceNum", "1"}};
    if (kind == QLatin1String("saleReturn"))
        return Json{{"orderItems", lines},
                    {"modeOfPayment", payments},
                    {"party", party},
                    {"invoiceNum", "16122026230509"},
                    {"reciverName", nullptr},
                    {"businessName", nullptr},
                    {"businessAddress", nullptr},
                    {"createdAt", "2026-12-16 23:05:09.123"},
                    {"gst", nullptr},
                    {"user", nullptr},
                    {"total", total}};
    return Json{
        {"kotId", ""},       {"orderItems", lines},    {"modeOfPayment", payments}, {"party", party},
        {"invoiceNum", "1"}, {"reciverName", nullptr}, {"businessName", nullptr},   {"businessAddress", nullptr},
        {"gst", nullptr},    {"subUserName", "NIL"}};
}

// Uses the same kind names and the same fallback to a sale as documentBody, so a body and its
// route stay together. A new kind has to be added to both.
QByteArray pathOf(const QString &kind)
{
    if (kind == QLatin1String("purchase"))
        return "/purchaseOrder/new";
    if (kind == QLatin1String("saleReturn"))
        return "/salesOrder/return";
    return "/salesOrder/new";
}

// Stored (201) or refused with 400 and a message naming `refused`, nothing stored then.
void expectOutcome(const HttpResult &reply, const QString &refused)
{
    // A failed check returns from this helper only. The calling test runs on to its row count,
    // although Qt has already marked the row as failed.
    if (refused.isEmpty()) {
        QVERIFY2(reply.status == 201, reply.body.constData());
        return;
    }
    QVERIFY2(reply.status == 400, reply.body.constData());
    // Both quotes are part of the comparison, so a message about "totalAmount" would not pass for
    // a refusal of "total".
    QVERIFY2(reply.message().startsWith(QLatin1Char('"') + refused + QLatin1Char('"')), qPrintable(reply.message()));
}

} // namespace

// Qt Test calls each _data slot first and then the slot of the same name once per row. The texts
// given to addCases are section names in the table, not slot names.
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

// Sends a document whose payment rows come from the case. A conversion takes two requests, the
// estimate and then its sale, and only the second is judged by the table.
void TestAmountCases::payments()
{
    QFETCH(Json, entry);
    QFETCH(QString, refused);
    Shop shop;
    QVERIFY(shop.ready());
    const QString kind = jsonString(entry["kind"]);
    Json lines = Json::array();
    for (const Json &line : entry["lines"])
        lines.push_back(
            lineOf(kind == QLatin1String("conversion") ? QStringLiteral("sale") : kind, shop.product, line));
    const Json payments = paymentsOf(entry["payments"]);
    // The customer is named only when a row is on credit. Otherwise the party is null.
    const Json party = hasCredit(payments) ? Json(shop.party) : Json();

    if (kind == QLatin1String("conversion")) {
        const Json estimate{{"orderItems", lines},        {"reciverName", nullptr}, {"businessName", nullptr},
                            {"businessAddress", nullptr}, {"gst", nullptr},         {"estimateNum", "1"}};
        const HttpResult created = shop.fixture.api("POST", "/estimate/new", estimate, shop.owner);
        // The estimate has to be stored whatever the case expects, since its id makes up the path
        // of the conversion.
        QCOMPARE(created.status, 201);
        const QByteArray path = "/estimate/"
            + QByteArray::fromStdString(created.json["estimate"]["_id"].get<std::string>());
        const Json body{{"modeOfPayment", payments}, {"invoiceNum", "1"}, {"party", party}};
        expectOutcome(shop.fixture.api("POST", path, body, shop.owner), refused);
        // The estimate is a row of documents too: a stored conversion leaves 2 rows, a refused one
        // leaves the estimate alone.
        QCOMPARE(shop.rows("documents"), refused.isEmpty() ? 2 : 1);
        return;
    }
    // The table has the grand total as text, and the sale return body sends it as a number.
    const Json total = Json(std::stod(entry["grandTotal"].get<std::string>()));
    expectOutcome(shop.fixture.api("POST", pathOf(kind), documentBody(kind, lines, payments, party, total), shop.owner),
                  refused);
    QCOMPARE(shop.rows("documents"), refused.isEmpty() ? 1 : 0);
}

void TestAmountCases::returnTotals()
{
    QFETCH(Json, entry);
    QFETCH(QString, refused);
    Shop shop;
    QVERIFY(shop.ready());
    Json lines = Json::array();
    for (const Json &line : entry["lines"])
        lines.push_back(lineOf(QStringLiteral("saleReturn"), shop.product, line));
    // The till pays a sale return back in one row of its total.
    const Json payments = Json::array({Json{{"mode", ""}, {"amount", entry["total"]}}});
    const HttpResult reply = shop.fixture.api(
        "POST", "/salesOrder/return",
        documentBody(QStringLiteral("saleReturn"), lines, payments, Json(), entry["total"]), shop.owner);
    expectOutcome(reply, refused);
    // The total must come back as it was sent, so a service that stored a sum of its own would
    // show here.
    if (refused.isEmpty())
        COMPARE_JSON(reply.json["salesReturn"]["total"], entry["total"]);
    QCOMPARE(shop.rows("documents"), refused.isEmpty() ? 1 : 0);
}

void TestAmountCases::lineDiscounts()
{
    QFETCH(Json, entry);
    QFETCH(QString, refused);
    Shop shop;
    QVERIFY(shop.ready());
    const Json &sent = entry["line"];
    // The product the line was discounted from, at its GST rate.
    const Json &given = entry["product"];
    Json keys = Json::object();
    for (const char *key : {"baseSellingPrice", "saleIGST", "saleCGST", "saleSGST"})
        keys[key] = given[key];
    // The form sends prices as text. The shortest form that reads back to the same double is used,
    // so 99.5 becomes "99.5" without stray digits.
    keys["sellingPrice"] =
        QString::number(given["sellingPrice"].get<double>(), 'g', QLocale::FloatingPointShortest).toStdString();
    const std::string product = shop.productWithRate(given["GSTRate"], keys);
    QVERIFY(!product.empty());
    // Built key by key and not by lineOf, because the case gives all of the GST and discount
    // texts.
    Json line = Json::object();
    line["price"] = sent["price"];
    line["quantity"] = entry["quantity"];
    line["product"] = product;
    for (const char *key :
         {"saleCGST", "saleSGST", "baseSellingPrice", "saleIGST", "discountAmt", "originalbaseSellingPrice"})
        line[key] = sent[key];
    // The row pays the line's price × quantity, as the checkout's grand total has it.
    const double amount =
        QString::number(sent["price"].get<double>() * entry["quantity"].get<double>(), 'f', 2).toDouble();
    // The amount is rounded through text with two decimals: 0.1 × 3 is 0.30000000000000004 as a
    // double and is sent as 0.3. A price below zero pays 0, so the payment row is not negative
    // along with the line.
    const Json payments = Json::array({Json{{"mode", "Cash"}, {"amount", std::max(amount, 0.0)}}});
    const Json body = documentBody(QStringLiteral("sale"), Json::array({line}), payments, Json(), Json());
    const HttpResult reply = shop.fixture.api("POST", "/salesOrder/new", body, shop.owner);
    expectOutcome(reply, refused);
    if (refused.isEmpty())
        COMPARE_JSON(reply.json["salesOrder"]["orderItems"][0]["discountAmt"], sent["discountAmt"]);
    QCOMPARE(shop.rows("documents"), refused.isEmpty() ? 1 : 0);
}

// Builds the product form from two parts of the case: what was typed ("inputs") and what the form
// worked out from it ("body"). Where both have the selling price, the worked out one is sent.
void TestAmountCases::products()
{
    QFETCH(Json, entry);
    QFETCH(QString, refused);
    Shop shop;
    QVERIFY(shop.ready());
    // The product form's keys in its order, GST details on.
    Json form = Json::object();
    form["name"] = "Assam Tea 250g";
    const Json &inputs = entry["inputs"];
    const Json &sent = entry["body"];
    if (inputs.contains("purchasePrice"))
        form["purchasePrice"] = inputs["purchasePrice"];
    form["sellingPrice"] = sent.contains("sellingPrice") ? sent["sellingPrice"] : inputs["sellingPrice"];
    form["quantity"] = "10";
    form["id"] = nullptr;
    form["GSTRate"] = inputs.value("GSTRate", Json());
    // Json("null") is the text "null", not a JSON null. A tax text the case lacks is sent as that
    // word, while a missing GSTRate above is a real null.
    for (const char *key : {"saleSGST", "saleCGST", "saleIGST", "purchaseSGST", "purchaseCGST", "purchaseIGST"})
        form[key] = sent.value(key, Json("null"));
    form["condition"] = true;
    form["baseSellingPrice"] = sent.value("baseSellingPrice", inputs.value("baseSellingPrice", Json("null")));
    form["basePurchasePrice"] = sent.value("basePurchasePrice", Json("null"));
    // The comparison gives a JSON boolean, true for the mode "Included" and false for anything
    // else.
    form["GSTincluded"] = entry["mode"] == "Included";

    const HttpResult reply = shop.fixture.api("POST", "/inventory/new", form, shop.owner);
    if (refused.isEmpty()) {
        QVERIFY2(reply.status == 201, reply.body.constData());
        // Only the keys in the case's body are compared, each with the value that was sent.
        for (const auto &item : sent.items())
            COMPARE_JSON(reply.json["inventory"][item.key()], item.value());
        return;
    }
    QVERIFY2(reply.status == 400, reply.body.constData());
    QVERIFY2(reply.message().startsWith(QLatin1Char('"') + refused + QLatin1Char('"')), qPrintable(reply.message()));
    // The one product left is the one Shop made, so the refused form added none.
    QCOMPARE(shop.rows("products"), 1);
}

// Sends one line with the case's GST texts as a held order, an estimate, or a document of the
// given kind. The product is stored first at the case's rate, or without GST details when there is
// none.
void TestAmountCases::lineTaxes()
{
    QFETCH(Json, entry);
    QFETCH(QString, refused);
    Shop shop;
    QVERIFY(shop.ready());
    const Json &inputs = entry["inputs"];
    const std::string product = shop.productWithRate(inputs.value("GSTRate", Json()));
    QVERIFY(!product.empty());
    const QString kind = jsonString(entry["kind"]);
    const Json &sent = entry["line"];
    if (kind == QLatin1String("held")) {
        const HttpResult reply = shop.fixture.api("POST", "/billingorder/new",
                                                  heldBody(heldLineOf(product, inputs, entry)), shop.owner);
        expectOutcome(reply, refused);
        // Held orders are counted in their own table, not in documents.
        QCOMPARE(shop.rows("billing_orders"), refused.isEmpty() ? 1 : 0);
        return;
    }
    Json line = lineOf(kind == QLatin1String("estimate") ? QStringLiteral("sale") : kind, product,
                       Json::array({sent["price"], entry["quantity"]}));
    // Overwrites the zeros from lineOf with the case's values and adds keys the line did not have.
    for (const auto &item : sent.items())
        line[item.key()] = item.value();
    // Must follow the loop above, which sets the base price. Only the sale form of a line has this
    // key, and equal values mean no discount.
    if (line.contains("originalbaseSellingPrice"))
        line["originalbaseSellingPrice"] = line["baseSellingPrice"];
    const double amount =
        QString::number(sent["price"].get<double>() * entry["quantity"].get<double>(), 'f', 2).toDouble();
    const Json lines = Json::array({line});
    if (kind == QLatin1String("estimate")) {
        const Json estimate{{"orderItems", lines},        {"reciverName", nullptr}, {"businessName", nullptr},
                            {"businessAddress", nullptr}, {"gst", nullptr},         {"estimateNum", "1"}};
        expectOutcome(shop.fixture.api("POST", "/estimate/new", estimate, shop.owner), refused);
    } else {
        // A sale return is paid back in a row without a mode, as in returnTotals. The other kinds
        // pay in Cash.
        const Json payments = Json::array(
            {Json{{"mode", kind == QLatin1String("saleReturn") ? "" : "Cash"}, {"amount", amount}}});
        expectOutcome(
            shop.fixture.api("POST", pathOf(kind), documentBody(kind, lines, payments, Json(), amount), shop.owner),
            refused);
    }
    QCOMPARE(shop.rows("documents"), refused.isEmpty() ? 1 : 0);
}

void TestAmountCases::expenses()
{
    QFETCH(Json, entry);
    QFETCH(QString, refused);
    Shop shop;
    QVERIFY(shop.ready());
    // The expense form's body, the amount as typed.
    const Json body{{"header", "Tea and snacks"}, {"description", nullptr}, {"modeOfPayment", "Cash"},
                    {"amount", entry["amount"]},  {"id", nullptr},          {"date", "2026-12-16T18:30:00.000"}};
    const HttpResult reply = shop.fixture.api("POST", "/add/expense", body, shop.owner);
    if (refused.isEmpty()) {
        QVERIFY2(reply.status == 201, reply.body.constData());
        // The amount goes out as text and must come back as the number it spells: "120.50" as
        // 120.5.
        QCOMPARE(reply.json["expense"]["amount"].get<double>(), jsonString(entry["amount"]).toDouble());
    } else {
        QVERIFY2(reply.status == 400, reply.body.constData());
        QVERIFY2(reply.message().startsWith(QLatin1Char('"') + refused + QLatin1Char('"')),
                 qPrintable(reply.message()));
    }
    QCOMPARE(shop.rows("expenses"), refused.isEmpty() ? 1 : 0);
}

// Gives the run a QCoreApplication without a display. The moc file below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAmountCases)
#include "tst_amountcases.moc"
