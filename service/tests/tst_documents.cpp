/*
 * Drives the service's document routes over HTTP the way a till would, and checks the reply, the
 * row in the documents table and the stock of the products together. Tests build a shop with two
 * businesses, make a body from a kind, its lines, a party and payments, change one place in it
 * where a refusal is wanted, send it, and then read back through the routes and by SQL.
 * Table-driven tests describe such a change as a JSON pointer and a JSON text. The numbers hang
 * together: tea starts at 12, salt at 40 and the other business's product at 5, so an expected
 * stock or total follows from the lines sent. Tests for shared numbers and repeated saves also run
 * a second service on the same database file.
 */
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <memory>
#include <vector>

#include "api/documentbody.h"
#include "http/httperror.h"
#include "seed/demoseed.h"
#include "servicefixture.h"
#include "servicethread.h"
#include "store/credentials.h"
#include "store/documentstore.h"
#include "store/partystore.h"
#include "store/paymentrows.h"
#include "store/writetransaction.h"
#include "testaccounts.h"
#include "testdatabase.h"

using namespace svctest;

namespace {

// The one line id the till's sale-return lines carry.
const char *const kReturnLineId = "657442744ee866a10928da95";

// The order of these values matters: storeLegacy() casts a Kind to int and uses it as an index
// into its array of the service's own kinds. A value added or moved here needs the same change
// there, and a case in the switches of infoOf(), lineOf() and bodyOf().
enum class Kind { Sale, SaleReturn, Purchase, Estimate };

// What differs between the kinds from a test's point of view, so that one test body can run for
// sales, returns, purchases and estimates alike. infoOf() is the one place that fills it.
struct KindInfo
{
    // The route that stores this kind, without the API prefix: storeUnderKey() puts /api/v1 before
    // it, because it calls startRequest() directly, while store() hands it to fixture.api() as it
    // is.
    QByteArray path;
    // The key the document's number has in the body and in the stored record. A 409 for a number
    // already used repeats this key as the value of "numberTaken", which the conflict tests
    // compare with it.
    const char *numberKey;
    // The key under which a 201 reply holds the stored record. It is not the last part of the
    // path: a return is posted to /salesOrder/return and answered under "salesReturn".
    const char *replyKey;
    // Factor from a line's quantity to the change of stock. With tea at 12 and a line of 2, a sale
    // gives 12 + 2 × -1 = 10, a purchase or return gives 14, and an estimate leaves 12.
    double stockSign;
};

// The switch names the enum's values and has no default, so a compiler that warns about switches
// can point out a kind that was added to the enum and forgotten here.
KindInfo infoOf(Kind kind)
{
    // The initialisers are positional: path, number key, reply key, stock sign. The three const
    // char pointers and strings look alike to the compiler, so swapping the number key and the
    // reply key would still build and only show up in failing tests.
    switch (kind) {
    case Kind::Sale:
        return {"/salesOrder/new", "invoiceNum", "salesOrder", -1};
    case Kind::SaleReturn:
        return {"/salesOrder/return", "invoiceNum", "salesReturn", 1};
    case Kind::Purchase:
        return {"/purchaseOrder/new", "invoiceNum", "purchaseOrder", 1};
    case Kind::Estimate:
        return {"/estimate/new", "estimateNum", "estimate", 0};
    }
    // Reached only for a value outside the enum. It gives an empty path and null keys, which no
    // test can use, rather than the data of some real kind.
    return {};
}

// A product body as the product form sends it.
Json productForm(const std::string &name, const std::string &selling, const std::string &purchase,
                 const std::string &quantity)
{
    // Only name, prices and quantity vary. The tax parts and base prices are constant texts that
    // belong to a selling price of 275 and a purchase price of 246 at 5 %: 246 / 1.05 is 234.29,
    // the tax 11.71 and half of it 5.86. Products made with other prices carry the same texts, so
    // a test that needs a line's tax to fit its price takes the line from lineOf(), which works it
    // out.
    return Json{
        {"name", name},
        {"purchasePrice", purchase},
        {"sellingPrice", selling},
        {"barCode", nullptr},
        {"quantity", quantity},
        {"hsn", "0902"},
        {"id", nullptr},
        {"GSTRate", "5"},
        {"saleSGST", "6.55"},
        {"saleCGST", "6.55"},
        {"saleIGST", "13.10"},
        {"purchaseSGST", "5.86"},
        {"purchaseCGST", "5.86"},
        {"purchaseIGST", "11.71"},
        {"baseSellingPrice", "261.90"},
        {"basePurchasePrice", "234.29"},
        {"sellerName", "Sai Wholesale Traders"},
        {"available", true},
        {"GSTincluded", true},
        {"mrp", "290"},
        {"subProducts", Json::array()},
    };
}

// One line as each kind's line writer of the till writes it.
Json lineOf(Kind kind, const std::string &productId, double price, double quantity)
{
    // Purchase and return lines leave early because their shapes are their own: a purchase line
    // has a discount and no GST parts, a return line has an "_id" of its own and no discount.
    // Sales and estimates share the long form below, which is why an estimate's lines can become a
    // sale's without being rewritten.
    switch (kind) {
    case Kind::Purchase:
        return Json{{"price", price}, {"discount", 0}, {"quantity", quantity}, {"product", productId}};
    case Kind::SaleReturn:
        return Json{{"price", price}, {"quantity", quantity}, {"product", productId}, {"_id", kReturnLineId}};
    case Kind::Sale:
    case Kind::Estimate:
        break;
    }
    // The GST the product form gives the price at the shop's 5 %, as the till copies it
    // from the product: 275 gives 261.90, 13.10 and 6.55.
    const double base = price * 100 / 105;
    // The GST parts travel as texts with two decimals, and each is rounded by itself. For salt at
    // 28 the base is 26.666…, written "26.67", the whole tax "1.33" and each half "0.67", so the
    // written halves add up to one paisa more than the written whole. Tests should therefore not
    // expect the parts to sum exactly.
    const auto two = [](double value) { return QString::number(value, 'f', 2).toStdString(); };
    // The discount is "0" and the price before the discount equals the base price. The two have to
    // agree, since the service refuses a line whose originalbaseSellingPrice is not base plus
    // discount: a test that sets a discount of 5000 on a base of 261.90 is told to send 5261.90.
    return Json{{"price", price},
                {"quantity", quantity},
                {"product", productId},
                {"saleCGST", two((price - base) / 2)},
                {"saleSGST", two((price - base) / 2)},
                {"baseSellingPrice", two(base)},
                {"saleIGST", two(price - base)},
                {"discountAmt", "0"},
                {"originalbaseSellingPrice", two(base)}};
}

// Tills may send a number as a JSON number or as a decimal text, so the tests' own sums must read
// both.
double numberIn(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed().toDouble()
                             : value.get<double>();
}

// The grand total of lines as the till's checkout has it: price × quantity,
// summed, with two decimals.
double grandTotalOf(const Json &lines)
{
    // Line discounts play no part in this sum. The usual two lines, tea at 275 × 2 and salt at 28
    // × 3, give 550 + 84 = 634.00, the total that many expected messages below spell out.
    double sum = 0;
    for (const Json &line : lines)
        sum += numberIn(line["price"]) * numberIn(line["quantity"]);
    // Going through a text with two decimals drops what binary fractions leave over and rounds as
    // the checkout shows it: 275 × 1.23456 + 84 is 423.504 and becomes 423.5. The result is turned
    // back into a double because the payment row and the return's total are sent as numbers.
    return QString::number(sum, 'f', 2).toDouble();
}

// A number each kind may have: a sale return's is its time stamp.
std::string numberFor(Kind kind)
{
    // The stamp reads day, month, year, hour, minute, second and agrees with the "createdAt" that
    // bodyOf() gives a return. A plain "7" would be refused for a return, and the stamp's 14
    // digits would pass as a sale's number, so the two must not be mixed up by kind.
    return kind == Kind::SaleReturn ? "16122026230509" : "7";
}

// A document body as the till's document services write it, keys in their order:
// by default paid in one row of its grand total, as the checkout pays it.
Json bodyOf(Kind kind, const std::string &number, const Json &lines, const Json &party = Json(), Json payments = Json())
{
    // Worked out even for estimates, whose body uses neither the total nor the payments. For a
    // return it goes into the body as "total", where the service compares it with the lines, so a
    // test that changes a return's lines afterwards has to set the total again as well.
    const double total = grandTotalOf(lines);
    // Only a null means "pay the whole total in one row". An empty list is not null and is sent as
    // it is, which is how a document without payments is made. The default mode is empty for a
    // return and cash otherwise. Callers who pay by credit must pass a party too, because the
    // service refuses credit without one.
    if (payments.is_null())
        payments = Json::array({Json{{"mode", kind == Kind::SaleReturn ? "" : "Cash"}, {"amount", total}}});
    // The bodies differ in more than names. Only a sale has a kotId and a sub-user; a return
    // brings its own time, user and total; a purchase names no receiver at all. An estimate has
    // neither payments nor party, so both arguments are dropped for it without a word.
    switch (kind) {
    case Kind::Sale:
        return Json{{"kotId", ""},
                    {"orderItems", lines},
                    {"modeOfPayment", payments},
                    {"party", party},
                    {"invoiceNum", number},
                    {"reciverName", "Ravi"},
                    {"businessName", "Ravi Traders"},
                    {"businessAddress", "Kothrud, Pune"},
                    {"gst", "27AAAPR1234K1Z2"},
                    {"subUserName", "NIL"}};
    case Kind::SaleReturn:
        return Json{{"orderItems", lines},
                    {"modeOfPayment", payments},
                    {"party", party},
                    {"invoiceNum", number},
                    {"reciverName", nullptr},
                    {"businessName", nullptr},
                    {"businessAddress", nullptr},
                    {"createdAt", "2026-12-16 23:05:09.123"},
                    {"gst", nullptr},
                    {"user", "65f0aa0000000000000000b1"},
                    {"total", total}};
    case Kind::Purchase:
        return Json{{"orderItems", lines}, {"modeOfPayment", payments}, {"party", party}, {"invoiceNum", number}};
    case Kind::Estimate:
        return Json{{"orderItems", lines},        {"reciverName", "Ravi"}, {"businessName", nullptr},
                    {"businessAddress", nullptr}, {"gst", nullptr},        {"estimateNum", number}};
    }
    // Reached only for a value outside the enum. A null body is no JSON object, so the service
    // would refuse it and the test would notice.
    return Json();
}

// The form of the ids the service gives to documents, products, parties and payment rows: 24
// lower-case hexadecimal digits. It judges the form alone and says nothing about whether a record
// with that id exists.
bool isRecordId(const Json &value)
{
    // Static, so the pattern is compiled once for the whole run. The type is checked before
    // jsonString() is called, and callers pass a null for a missing "_id", which gives false here.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{24}$"));
    return value.is_string() && pattern.match(jsonString(value)).hasMatch();
}

// Payment rows as the till sent them: each stored row carries an id of its own
// besides, which is checked and left out here. A row without one stays as it is,
// so the comparison that follows fails.
Json withoutRowIds(Json rows)
{
    // The rows are taken by value, so the caller's record keeps its ids. The set catches a repeat:
    // of two rows with the same id the first loses it and the second keeps it, and the comparison
    // with the sent rows then fails. Uniqueness is checked this way without a separate assertion.
    QSet<QString> seen;
    for (Json &row : rows) {
        // The order of the conditions matters. value() throws on anything but an object, so that
        // is ruled out first, and the lookup in the set is made only for an id that has passed
        // isRecordId().
        if (!row.is_object() || !isRecordId(row.value("_id", Json())) || seen.contains(jsonString(row["_id"])))
            continue;
        // Remembered before it is erased from the row, since the row is where the text comes from.
        seen.insert(jsonString(row["_id"]));
        row.erase("_id");
    }
    return rows;
}

// Lists the keys in the object's own order. Two string lists are equal only position by position,
// so comparing this list checks the order of a record's keys as well as their names.
QStringList keysOf(const Json &object)
{
    // Json keeps keys in the order they were put in, which the expected lists rely on: "mode",
    // "amount", "_id" is not alphabetical.
    QStringList keys;
    for (const auto &item : object.items())
        keys.append(QString::fromStdString(item.key()));
    return keys;
}

// The world most tests start from: a first business with an owner and a cashier, a second one seen
// through "other", and products and parties on both sides. Tests build a new one for each data
// row. A constructor cannot fail a test, so a product that was not created shows only through
// ready(), which has to be checked before anything else is used.
struct Shop : TwoBusinessFixture
{
    // The options can be replaced for tests that need a certain time zone or a database file
    // shared with a second service. The products go in through the HTTP route and the parties
    // directly into the store. One product and one party belong to the other business, so that
    // tests can try to use what is not theirs.
    explicit Shop(svc::ServiceOptions options = ServiceFixture::testOptions())
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness, std::move(options))
    {
        tea = createProduct(owner, productForm("Tata Tea Premium 500g", "275", "246", "12"));
        salt = createProduct(owner, productForm("Tata Salt 1kg", "28", "22", "40"));
        otherProduct = createProduct(other, productForm("Amul Butter 500g", "280", "251", "5"));
        ravi = addParty(ownerId, "customer", "Ravi Kumar");
        supplier = addParty(ownerId, "supplier", "Sai Wholesale Traders");
        otherParty = addParty(otherId, "customer", "Meena Iyer");
    }

    // Covers the fixture and the three product ids. Party ids are not looked at here.
    bool ready() const { return isReady() && !tea.empty() && !salt.empty() && !otherProduct.empty(); }

    // Creates the product through the inventory route, so its record, stock and version are what
    // the service itself makes of a form, and the owner of the credentials decides which business
    // it belongs to.
    std::string createProduct(const Credentials &who, const Json &form)
    {
        // A refusal is written out with its status and body, because the later failure of ready()
        // says only that something is missing and not why.
        const HttpResult reply = fixture.api("POST", "/inventory/new", form, who);
        if (reply.status != 201)
            qWarning("Product not created: %d %s", reply.status, reply.body.constData());
        return reply.json["inventory"].value("_id", std::string());
    }

    // Puts a party straight into the store, without a route and its checks. The type is "customer"
    // or "supplier", and phone and town are the same for every party made here, so tests must tell
    // parties apart by id or name.
    std::string addParty(const QString &businessId, const char *type, const char *name)
    {
        // The created time is asked for after the transaction has begun and before the row is
        // inserted, and the commit comes last, before the id is handed out. The service reads the
        // party through its own requests later, so the row has to be committed by then.
        svc::PartyStore parties(fixture.store());
        svc::WriteTransaction transaction(parties.database());
        const svc::PartyRow row = svc::PartyStore::newParty(
            businessId, QString::fromUtf8(type), QString::fromUtf8(name), QStringLiteral("9822012345"),
            QStringLiteral("Pune"), parties.nextCreatedMs(businessId, QDateTime::currentMSecsSinceEpoch()));
        parties.insert(row);
        transaction.commit();
        // The id is made by newParty() and not by the database, so it is known as soon as the row
        // exists in memory.
        return row.id.toStdString();
    }

    // Sends the body as the given user and without an Idempotency-Key, as a till would that knows
    // no keys. Sending the same body twice this way is two separate tries, and the second meets
    // the number the first one took.
    HttpResult store(Kind kind, const Json &body, const Credentials &who)
    {
        return fixture.api("POST", infoOf(kind).path, body, who);
    }
    // Most tests act as the owner; those that care who sends pass the cashier or the other
    // business.
    HttpResult store(Kind kind, const Json &body) { return store(kind, body, owner); }

    // Asks the route and not the table, so the tests see the stock as a till sees it. An id that
    // the asking business does not have yields no usable record, which stockOf() turns into NaN.
    Json product(const std::string &id, const Credentials &who)
    {
        return fixture.apiGet("/inventory/" + QByteArray::fromStdString(id), who).json["inventory"];
    }
    // The product's stock as its own business reads it; NaN when it cannot be read.
    double stockOf(const std::string &id)
    {
        // A product can be read only by its own business, so the id decides who asks. Any id other
        // than the other business's product is read as the first business's owner.
        const Json record = product(id, id == otherProduct ? other : owner);
        const Json quantity = record.is_object() ? record.value("quantity", Json()) : Json();
        // NaN differs from any real stock, so a product that cannot be read fails the comparison
        // and does not pass for an empty shelf, as a 0 would.
        return quantity.is_number() ? quantity.get<double>() : std::nan("");
    }

    // Counts the documents of both businesses and of all kinds together. A test that stores
    // something for the other business has to count that row too.
    int documentRows() { return int(fixture.select(QStringLiteral("SELECT id FROM documents")).size()); }

    // A store as a till's Save sends it, under the key it made for the document.
    HttpResult storeUnderKey(const QByteArray &path, const Json &body, const QByteArray &key, const Credentials &who)
    {
        // The network manager owns the replies started on it, so it must live until awaitReplies()
        // has returned. A new one for each call also means that no connection or cookie is carried
        // from one try to the next, as after a lost answer.
        const auto network = cookielessNetwork();
        const Headers headers{{"Idempotency-Key", key}};
        // startRequest() takes the full path, so the API prefix is added here. The body is dumped
        // anew on each call, and the same Json value always gives the same bytes.
        return awaitReplies({startRequest(*network, fixture.port(), "POST", "/api/v1" + path,
                                          QByteArray::fromStdString(body.dump()), who.cookies(), headers)},
                            kHungMs)
            .first();
    }
    HttpResult storeUnderKey(Kind kind, const Json &body, const QByteArray &key)
    {
        return storeUnderKey(infoOf(kind).path, body, key, owner);
    }

    // Holds a table order of one tea under `kotId`, as the sale cart does.
    bool hold(const std::string &kotId)
    {
        // Starts from a sale line but puts the whole product record where a sale has only the id,
        // because that is how the cart holds an order. tea must exist, so this can be called only
        // after ready().
        Json line = lineOf(Kind::Sale, tea, 275, 1);
        line["product"] = product(tea, owner);
        line["product"].erase("subProducts"); // a held line's product carries plain values only
        // The body of an order on hold has no payments, party or receiver yet and no number, only
        // the kotId by which a later sale refers to it.
        const Json body{{"userName", "Ravi Shetty"},
                        {"subUserName", nullptr},
                        {"orderReady", false},
                        {"id", "-1"},
                        {"kotId", kotId},
                        {"orderItems", Json::array({line})},
                        {"modeOfPayment", nullptr},
                        {"party", nullptr},
                        {"reciverName", nullptr},
                        {"businessName", nullptr},
                        {"businessAddress", nullptr},
                        {"gst", nullptr},
                        {"tableNo", "4"}};
        // A refusal is printed and reported as false, so a test wraps the call in QVERIFY and
        // stops before it would test a board that is empty.
        const HttpResult reply = fixture.api("POST", "/billingorder/new", body, owner);
        if (reply.status != 201)
            qWarning("Order not held: %d %s", reply.status, reply.body.constData());
        return reply.status == 201;
    }
    // Reads the board of both businesses from its table.
    QStringList heldKotIds()
    {
        // The query has no ORDER BY, so the order of the result is not promised. Tests compare the
        // list itself only when one order is left and its size otherwise.
        QStringList kotIds;
        for (const QVariantMap &row : fixture.select(QStringLiteral("SELECT kot_id FROM billing_orders")))
            kotIds.append(row.value(QStringLiteral("kot_id")).toString());
        return kotIds;
    }
    // A document stored before numbers were checked, as it stands in the table.
    void storeLegacy(Kind kind, const QString &number)
    {
        // Indexed with int(kind), so this list must stay in the order of the Kind enum.
        static const svc::DocumentKind kinds[] = {svc::DocumentKind::Sale, svc::DocumentKind::SaleReturn,
                                                  svc::DocumentKind::Purchase, svc::DocumentKind::Estimate};
        // Goes past the route on purpose: numbers such as "A/7" or one of twenty digits would get
        // a 400 there, yet the service must still be able to look up and count around rows that
        // have them.
        svc::DocumentStore documents(fixture.store());
        svc::WriteTransaction transaction(documents.database());
        svc::DocumentRow row;
        row.id = svc::credentials::newId();
        row.businessId = ownerId;
        row.kind = kinds[int(kind)];
        // The number is taken exactly as given, without trimming or checking, which is the point
        // of the method.
        row.number = number;
        row.createdMs = documents.nextCreatedMs(ownerId, QDateTime::currentMSecsSinceEpoch());
        // One salt at 28 makes the total, and the same 28 stands in the record below. The columns
        // and the record describe one document and have to agree, since the tests read the one by
        // SQL and the other through the routes.
        row.total = 28;
        // The number goes under the key of its kind, because a lookup is answered with this record
        // and the test reads the number from it. The line holds the product's id and not a product
        // record, and there are no payments: this is a body's shape with an id, enough for
        // counters and lookups.
        row.record = Json{{"_id", row.id.toStdString()},
                          {"user", ownerId.toStdString()},
                          {infoOf(kind).numberKey, number.toStdString()},
                          {"orderItems", Json::array({lineOf(kind, salt, 28, 1)})},
                          {"modeOfPayment", Json::array()},
                          {"party", nullptr},
                          {"total", 28.0}};
        documents.insert(row);
        transaction.commit();
    }
    // Finds the row by the record's "_id" and returns the columns that are kept beside the JSON
    // record, so a test can check that both say the same.
    QVariantMap documentRow(const Json &record)
    {
        // The id is bound as a value. The columns are named one by one because tests ask for them
        // by these names; a column needed by a new test has to be added to the list.
        const auto rows = fixture.select(QStringLiteral("SELECT business_id, kind, number, number_value, party_id,"
                                                        " total, converted_to, record FROM documents WHERE id = ?"),
                                         {jsonString(record["_id"])});
        // No row gives an empty map, whose values are all empty. A comparison with a real number,
        // kind or total then fails without a special case.
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }
    // What the table holds, parsed again, to be compared with what the reply said.
    Json storedRecord(const Json &record)
    {
        // An empty text means there is no such row. It is turned into a null here because parse()
        // would throw on it, and a null fails the comparison with a message in place of an
        // exception.
        const QString text = documentRow(record).value(QStringLiteral("record")).toString();
        return text.isEmpty() ? Json() : Json::parse(text.toStdString());
    }

    // The report of the shop's day so far, asked as the till asks for it (the service's zone is the machine's here).
    HttpResult todaysReport(const QByteArray &type)
    {
        // The two ends are written differently. The start is turned into UTC and ends in "Z",
        // while the end is a local time without a zone. With the machine in Kolkata, 5:30 ahead of
        // UTC, the start is 18:30 on the day before and the end is 23:59:59 of the day itself.
        // Both are percent-encoded because they stand in a query.
        const QDate today = QDate::currentDate();
        const QString start = QDateTime(today, QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs);
        const QString end = QDateTime(today, QTime(23, 59, 59)).toString(Qt::ISODateWithMs);
        return fixture.apiGet("/report?start_date=" + QUrl::toPercentEncoding(start)
                                  + "&end_date=" + QUrl::toPercentEncoding(end) + "&type=" + type,
                              owner);
    }

    // Reads one of the three counters, which give the highest number in use and not the next free
    // one.
    int counter(const QByteArray &path, const char *key, const Credentials &who)
    {
        // A refused request, a missing key and a value that is not a whole number all give -1. A
        // real counter is 0 or more, so no failure can be taken for a count. contains() is asked
        // before the key is read because the reply is constant and indexing would not add a
        // missing key.
        const HttpResult reply = fixture.apiGet(path, who);
        if (reply.status != 200 || !reply.json.contains(key) || !reply.json[key].is_number_integer())
            return -1;
        return reply.json[key].get<int>();
    }

    // Ids of the products, empty until the constructor has created them; ready() relies on that.
    // tea and salt belong to the first business, otherProduct to the second.
    std::string tea, salt, otherProduct;
    // ravi and supplier are parties of the first business and otherParty is one of the second.
    std::string ravi, supplier, otherParty;
};

// Applies one change to a body: a JSON value at a JSON pointer, or removal when
// `value` is empty. Names in the value stand for the world's ids.
Json changed(Json body, const QString &pointer, QString value, const Shop &shop)
{
    // Data rows are written before any shop exists, so they hold these names, and the ids are
    // filled in when the test runs. None of the three is the beginning of another, so the order of
    // the replacements does not matter. They are replaced inside the text, which means a row has
    // to put its own JSON quotes around them.
    value.replace(QStringLiteral("$otherProduct"), QString::fromStdString(shop.otherProduct));
    value.replace(QStringLiteral("$otherParty"), QString::fromStdString(shop.otherParty));
    value.replace(QStringLiteral("$tea"), QString::fromStdString(shop.tea));
    // An empty pointer replaces the whole body, and the value must then be a JSON text, since
    // parse() throws on an empty one. Tests whose rows leave both columns empty have to skip this
    // call.
    if (pointer.isEmpty())
        return Json::parse(value.toStdString());
    // For removal the pointer is split into parent and last part: "/orderItems/0/price" erases
    // "price" from the first line. That works for keys of an object and not for a list's elements.
    // An empty value stands for removal, so a null has to be written as the text null. Setting a
    // key that is not there adds it.
    const Json::json_pointer at(pointer.toStdString());
    if (value.isEmpty())
        body[at.parent_pointer()].erase(at.back());
    else
        body[at] = Json::parse(value.toStdString());
    // The body came in by value, so the caller's original is unchanged and can be sent as well,
    // which the tests with repeated saves do.
    return body;
}

// A JSON text of the given length, quotes included in the result but not in the count. Rows use
// one more than a limit, such as 65, 201 or 501, to be refused, and the limit itself to be
// accepted.
QString longText(int length)
{
    // Digits are used so that the same text also suits the invoice number, where 65 sevens must be
    // refused for their length and not for holding letters.
    return QStringLiteral("\"%1\"").arg(QString(length, QLatin1Char('7')));
}

// `count` lines of one product as a JSON list text.
QString manyLines(int count)
{
    // The lines carry the name $tea, so the text is of use only after changed() has put the id in.
    // They hold just price, quantity and product, as the rows that use them are about the count:
    // 501 lines are one more than the service takes.
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("{\"price\": 1, \"quantity\": 1, \"product\": \"$tea\"}"));
    return QLatin1Char('[') + lines.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

// Allows Kind as the type of a data column, for addColumn() and QFETCH. The macro specialises a Qt
// template, so it stands at global scope, after the unnamed namespace is closed and before the
// first column of that type.
Q_DECLARE_METATYPE(Kind)

class TestDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the private slots in the order of this list. A slot whose name ends in _data
    // fills a table, and the slot of the same name without the ending then runs once for each of
    // its rows; the pair is matched by name alone. Tests build their own Shop or ServiceFixture
    // inside the function, so a new test can be put anywhere in the list.
    void saleStoredAndReadBack();
    void eachKindKeepsItsKeys_data();
    void eachKindKeepsItsKeys();
    void documentsMoveStock_data();
    void documentsMoveStock();
    void saleReturnKeepsTillTimeAndTotal_data();
    void saleReturnKeepsTillTimeAndTotal();
    void everyPaymentRowGetsItsOwnId_data();
    void everyPaymentRowGetsItsOwnId();
    void reportSummaryAddsUpModeByMode();
    void storedPaymentRowsGetTheirIds();
    void linesKeepTheProductAsItWas();
    void countersCountHighestNumbers();
    void takenNumberConflicts_data();
    void takenNumberConflicts();
    void takenNumberCarriesTheCounter_data();
    void takenNumberCarriesTheCounter();
    void concurrentSalesWithOneNumberStoreOne();
    void badBodiesStoreNothing_data();
    void badBodiesStoreNothing();
    void acceptedBodyForms_data();
    void acceptedBodyForms();
    void estimateUpdateReplacesLinesAndReceiver();
    void estimateUpdateRefusals_data();
    void estimateUpdateRefusals();
    void conversionMakesASale();
    void conversionRefusals_data();
    void conversionRefusals();
    void conversionOfAGoneProductStoresNothing();
    void triesUnderOneKeyStoreOneDocument_data();
    void triesUnderOneKeyStoreOneDocument();
    void triesOfAConversionStoreOneSale();
    void triesAtOnceOnTwoServicesStoreOne();
    void keyOfAnotherDocumentIsRefused_data();
    void keyOfAnotherDocumentIsRefused();
    void keysArePerBusiness();
    void keysNoTillMakesAreRefused_data();
    void keysNoTillMakesAreRefused();
    void saleTakesItsHeldOrderOffTheBoard();
    void secondSaleOfAHeldOrderIsTheFirst();
    void salesStoredBeforeAnswerForTheirHeldOrder();
    void newIsNeverTakenForAnEstimateId();
    void lookupsByNumber_data();
    void lookupsByNumber();
    void everyRouteNeedsSession_data();
    void everyRouteNeedsSession();
    void demoShopDocumentsKeepTheRules();
};

// Follows one sale through everything it touches: reply, stored record, lookup, table columns and
// stock. The cashier sends it and the owner reads it, so it also shows that a sale belongs to the
// business and not to the user who made it.
void TestDocuments::saleStoredAndReadBack()
{
    Shop shop;
    QVERIFY(shop.ready());
    // Read before the sale, because the line is expected to show the product with the stock it had
    // at that moment, 12, and not the 10 that are left.
    const Json teaBefore = shop.product(shop.tea, shop.owner);
    const Json lines = Json::array({lineOf(Kind::Sale, shop.tea, 275, 2), lineOf(Kind::Sale, shop.salt, 28, 3)});
    // One amount is a number and one is a text, and the reply must give both back as they came,
    // "334" still being a text. 300 + 334 meets the total of 634, and the credit row is why the
    // sale needs a party.
    const Json payments = Json::array(
        {Json{{"mode", "Cash"}, {"amount", 300.0}}, Json{{"mode", "Credit"}, {"amount", "334"}}});
    const Json body = bodyOf(Kind::Sale, "1", lines, shop.ravi, payments);
    // Taken before the request, as the lower bound for the sale's own time.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    const HttpResult reply = shop.store(Kind::Sale, body, shop.cashier);
    QVERIFY2(reply.status == 201, reply.body.constData());
    QVERIFY(!reply.message().isEmpty());
    const Json sale = reply.json["salesOrder"];
    // The id is made by the service; the body has none.
    QVERIFY(isRecordId(sale["_id"]));
    QCOMPARE(jsonString(sale["user"]), shop.ownerId);
    COMPARE_JSON(sale["invoiceNum"], "1");
    COMPARE_JSON(sale["kotId"], "");
    COMPARE_JSON(withoutRowIds(sale["modeOfPayment"]), payments);
    for (const char *key : {"reciverName", "businessName", "businessAddress", "gst", "subUserName"})
        COMPARE_JSON(sale[key], body[key]);
    COMPARE_JSON(sale["total"], 634.0);
    QCOMPARE(jsonString(sale["party"]["_id"]), QString::fromStdString(shop.ravi));
    COMPARE_JSON(sale["party"]["name"], "Ravi Kumar");
    const QDateTime createdAt = QDateTime::fromString(jsonString(sale["createdAt"]), Qt::ISODateWithMs);
    QVERIFY(createdAt.isValid());
    QCOMPARE(createdAt.timeSpec(), Qt::UTC);
    // Leaves one millisecond of room below the clock reading taken before the request.
    QVERIFY(createdAt.toMSecsSinceEpoch() >= before - 1);

    // Each line as sent, with the product record in place of its id.
    QCOMPARE(sale["orderItems"].size(), size_t(2));
    Json firstProduct = teaBefore;
    // The expected product is the record from before the sale plus this one key, which repeats the
    // line's quantity as a number.
    firstProduct["quantityToBeSold"] = 2.0;
    // The product is left out here because it is an id in the sent line and a record in the stored
    // one; it is compared by itself below.
    for (const auto &[key, value] : lines[0].items()) {
        if (key != "product")
            COMPARE_JSON(sale["orderItems"][0][key], value);
    }
    COMPARE_JSON(sale["orderItems"][0]["product"], firstProduct);
    COMPARE_JSON(sale["orderItems"][1]["product"]["_id"], shop.salt);

    // Stored as answered, read back by its number, by the owner as by the till.
    COMPARE_JSON(shop.storedRecord(sale), sale);
    const HttpResult read = shop.fixture.apiGet("/salesOrder/1", shop.owner);
    QCOMPARE(read.status, 200);
    COMPARE_JSON(read.json["salesOrder"], sale);
    // The record is one column among several. Business, kind, number and party are also kept in
    // columns of their own, and number_value is the number as an integer, so the row is checked as
    // well as the JSON.
    const QVariantMap row = shop.documentRow(sale);
    QCOMPARE(row.value("business_id").toString(), shop.ownerId);
    QCOMPARE(row.value("kind").toString(), QStringLiteral("sale"));
    QCOMPARE(row.value("number").toString(), QStringLiteral("1"));
    QCOMPARE(row.value("number_value").toLongLong(), 1);
    QCOMPARE(row.value("party_id").toString(), QString::fromStdString(shop.ravi));
    QCOMPARE(row.value("total").toDouble(), 634.0);

    // 12 - 2 for tea and 40 - 3 for salt.
    QCOMPARE(shop.stockOf(shop.tea), 10.0);
    QCOMPARE(shop.stockOf(shop.salt), 37.0);
}

void TestDocuments::eachKindKeepsItsKeys_data()
{
    // The expected keys are compared in their order, so a key that moves in the stored record
    // fails this test just as a missing one does.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("subUserName");

    QTest::newRow("sale")
        << Kind::Sale << QStringList{"_id",           "user",        "invoiceNum",  "kotId",        "orderItems",
                                     "modeOfPayment", "party",       "reciverName", "businessName", "businessAddress",
                                     "gst",           "subUserName", "total",       "createdAt",    "updatedAt"}
        << "NIL";
    // The kinds other than a sale share one list and differ only in the key of the number.
    // "NUMBER" holds its place at index 2 and is replaced below, so keep that index right when a
    // key is added in front of it.
    const QStringList others{"_id",         "user",        "NUMBER",       "orderItems",      "modeOfPayment",
                             "party",       "reciverName", "businessName", "businessAddress", "gst",
                             "subUserName", "total",       "createdAt",    "updatedAt"};
    QStringList invoiced = others;
    invoiced.replace(2, "invoiceNum");
    QStringList estimated = others;
    estimated.replace(2, "estimateNum");
    // Documents whose body names no sub-user carry the till's.
    QTest::newRow("sale return") << Kind::SaleReturn << invoiced << "Cashier";
    // A purchase body and an estimate body have no sub-user, and neither does a return, so the
    // service fills in the name of the cashier who sent it. The sale's body says "NIL", and that
    // text is kept.
    QTest::newRow("purchase") << Kind::Purchase << invoiced << "Cashier";
    QTest::newRow("estimate") << Kind::Estimate << estimated << "Cashier";
}

void TestDocuments::eachKindKeepsItsKeys()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, keys);
    QFETCH(QString, subUserName);
    Shop shop;
    QVERIFY(shop.ready());
    const KindInfo info = infoOf(kind);
    const std::string number = kind == Kind::SaleReturn ? "16122026230509" : "5";
    // Tea at 246 × 1.5 is 369.00, which is the total expected for all four kinds further down.
    Json body = bodyOf(kind, number, Json::array({lineOf(kind, shop.tea, 246, 1.5)}));
    // Keys the service does not keep, and its own keys as another business would have them.
    body["_id"] = "65f0aa00000000000000ffff";
    // Neither this key nor the "tip" on the line is in the expected key list, so the service has
    // to drop them without refusing the body.
    body["createdBy"] = "someone";
    // A return's total is read and checked against its lines, so a wrong one there would be a 400
    // and not something to be ignored. For the other kinds the service works out the total itself,
    // and 99999 must have no effect.
    if (kind != Kind::SaleReturn)
        body["total"] = 99999;
    body["orderItems"][0]["tip"] = 50;

    const HttpResult reply = shop.store(kind, body, shop.cashier);
    QVERIFY2(reply.status == 201, reply.body.constData());
    const Json record = reply.json[info.replyKey];
    QCOMPARE(keysOf(record), keys);
    // The id sent along has the right form, so only a service that makes its own id in any case
    // passes this.
    QVERIFY(record["_id"] != body["_id"]);
    QCOMPARE(jsonString(record["user"]), shop.ownerId);
    COMPARE_JSON(record[info.numberKey], number);
    QCOMPARE(jsonString(record["subUserName"]), subUserName);
    QVERIFY(!record["orderItems"][0].contains("tip"));
    COMPARE_JSON(record["total"], 369.0);
    COMPARE_JSON(shop.storedRecord(record), record);
}

// Each row gives the tea lines of one document and the stock left afterwards. A line of 3 salt is
// always added, so its stock ends at 37, 43 or, for an estimate, 40.
void TestDocuments::documentsMoveStock_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QList<double>>("teaLines");
    QTest::addColumn<double>("teaStock"); // from 12
    QTest::addColumn<double>("saltStock"); // from 40, one line of 3

    QTest::newRow("sale") << Kind::Sale << QList<double>{2} << 10.0 << 37.0;
    // Three lines of 0.1 must take 0.3 from 12 and leave 11.7 without a binary remainder showing.
    QTest::newRow("sale of fractions") << Kind::Sale << QList<double>{0.1, 0.1, 0.1} << 11.7 << 37.0;
    // Stock may fall below zero: 12 - 15.25 is -3.25, and the sale is stored all the same.
    QTest::newRow("sale past the stock") << Kind::Sale << QList<double>{15.25} << -3.25 << 37.0;
    // Stock is kept to four decimals: 12 - 1.23456 is 10.76544 and becomes 10.7654. The comparison
    // of doubles is fine enough to tell these two apart, so the rounding is really tested.
    QTest::newRow("sale to four decimals") << Kind::Sale << QList<double>{1.23456} << 10.7654 << 37.0;
    // Two lines of one product count together: 12 + 2 + 5.5 is 19.5.
    QTest::newRow("purchase") << Kind::Purchase << QList<double>{2, 5.5} << 19.5 << 43.0;
    QTest::newRow("sale return") << Kind::SaleReturn << QList<double>{1} << 13.0 << 43.0;
    QTest::newRow("estimate") << Kind::Estimate << QList<double>{2, 3} << 12.0 << 40.0;
}

void TestDocuments::documentsMoveStock()
{
    QFETCH(Kind, kind);
    QFETCH(QList<double>, teaLines);
    QFETCH(double, teaStock);
    QFETCH(double, saltStock);
    Shop shop;
    QVERIFY(shop.ready());
    // Kept to show afterwards that nothing but stock, update time and version has changed.
    const Json teaBefore = shop.product(shop.tea, shop.owner);

    Json lines = Json::array();
    // One line per quantity, all for the same product, so the service has to add up lines of one
    // document that move the same stock.
    for (const double quantity : teaLines)
        lines.push_back(lineOf(kind, shop.tea, 275, quantity));
    lines.push_back(lineOf(kind, shop.salt, 28, 3));
    const HttpResult reply = shop.store(kind, bodyOf(kind, numberFor(kind), lines));
    QVERIFY2(reply.status == 201, reply.body.constData());

    QCOMPARE(shop.stockOf(shop.tea), teaStock);
    QCOMPARE(shop.stockOf(shop.salt), saltStock);
    // The product stays the record the inventory answers: only its stock and version move.
    const Json teaAfter = shop.product(shop.tea, shop.owner);
    QCOMPARE(keysOf(teaAfter), keysOf(teaBefore));
    for (const auto &[key, value] : teaBefore.items()) {
        if (key != "quantity" && key != "updatedAt" && key != "__v")
            COMPARE_JSON(teaAfter[key], value);
    }
    // The version goes up by one for a document, however many tea lines it has: the row with three
    // lines of 0.1 also expects one step and not three. An estimate moves no stock and leaves the
    // version alone. The check on whole numbers after it matters because 10 and 10.0 are different
    // texts for a till that reads the JSON.
    COMPARE_JSON(teaAfter["__v"], kind == Kind::Estimate ? teaBefore["__v"] : Json(teaBefore["__v"].get<int>() + 1));
    // Whole stock stays a whole number on the wire.
    if (teaStock == std::trunc(teaStock))
        QVERIFY(teaAfter["quantity"].is_number_integer());
}

void TestDocuments::saleReturnKeepsTillTimeAndTotal_data()
{
    // The same wall clock is read in three zones. 23:05:09 in Kolkata is 5:30 ahead of UTC and
    // gives 17:35:09; in New York, 5 hours behind in winter, it gives 04:05:09 on the next day.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("createdAt");
    // The till's wall clock, read in the shop's zone and kept in UTC like every other document's time.
    QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << QStringLiteral("2026-12-16T17:35:09.123Z");
    QTest::newRow("UTC") << QByteArray("UTC") << QStringLiteral("2026-12-16T23:05:09.123Z");
    QTest::newRow("New York") << QByteArray("America/New_York") << QStringLiteral("2026-12-17T04:05:09.123Z");
}

void TestDocuments::saleReturnKeepsTillTimeAndTotal()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, createdAt);
    svc::ServiceOptions options = ServiceFixture::testOptions();
    // The zone is set in the service's options and not taken from the machine, so the expected UTC
    // texts hold wherever the test runs.
    options.timeZone = QTimeZone(zone);
    Shop shop(std::move(options));
    QVERIFY(shop.ready());
    // A line priced by its line discount: the total is the line's.
    Json body = bodyOf(Kind::SaleReturn, "16122026230509", Json::array({lineOf(Kind::SaleReturn, shop.tea, 261.9, 1)}));
    // The till writes six digits after the second. The first three are kept, so .123456 is stored
    // as .123.
    body["createdAt"] = "2026-12-16 23:05:09.123456";
    // The till's idea of the business is not trusted.
    body["user"] = shop.otherId.toStdString();

    // The body names the other business as its user. The checks below expect the session's
    // business in the record and in the column.
    const HttpResult reply = shop.store(Kind::SaleReturn, body);
    QVERIFY2(reply.status == 201, reply.body.constData());
    const Json record = reply.json["salesReturn"];
    QCOMPARE(jsonString(record["createdAt"]), createdAt);
    COMPARE_JSON(shop.storedRecord(record)["createdAt"], createdAt.toStdString());
    COMPARE_JSON(record["total"], 261.9);
    QCOMPARE(jsonString(record["user"]), shop.ownerId);
    // The line's own id is kept as sent, unlike a payment row's id, which the service always makes
    // anew.
    COMPARE_JSON(record["orderItems"][0]["_id"], kReturnLineId);
    // An empty mode is allowed and stays empty.
    COMPARE_JSON(withoutRowIds(record["modeOfPayment"]), Json::array({Json{{"mode", ""}, {"amount", 261.9}}}));
    const QVariantMap row = shop.documentRow(record);
    QCOMPARE(row.value("business_id").toString(), shop.ownerId);
    QCOMPARE(row.value("kind").toString(), QStringLiteral("saleReturn"));
    QCOMPARE(row.value("total").toDouble(), 261.9);
    QCOMPARE(shop.stockOf(shop.tea), 13.0);
    // The return's number is made of digits like a sale's, yet it must not count as one, or the
    // next sale would be numbered after a time stamp.
    QCOMPARE(shop.counter("/salesNum", "numSales", shop.owner), 0);
}

void TestDocuments::everyPaymentRowGetsItsOwnId_data()
{
    // A text and not a Kind, because a conversion is not a kind of its own: it is a sale made from
    // an estimate by another route.
    QTest::addColumn<QString>("kind"); // a document kind, or "conversion"
    QTest::newRow("sale") << QStringLiteral("sale");
    QTest::newRow("purchase") << QStringLiteral("purchase");
    QTest::newRow("sale return") << QStringLiteral("saleReturn");
    QTest::newRow("estimate made a sale") << QStringLiteral("conversion");
}

void TestDocuments::everyPaymentRowGetsItsOwnId()
{
    QFETCH(QString, kind);
    Shop shop;
    QVERIFY(shop.ready());
    // Rows as the checkout sends them: mode and amount only, a typed id is not the till's to give.
    const Json payments = Json::array({Json{{"mode", "Cash"}, {"amount", 300}},
                                       Json{{"mode", "UPI"}, {"amount", 200.5}, {"_id", "65f0aa0000000000000000aa"}},
                                       Json{{"mode", "Credit"}, {"amount", "50"}}});
    // The rows above add up to 550.50 against a total of 550.00. A gap of less than one rupee is
    // accepted, so this is stored, and the test covers amounts that do not meet the total exactly.
    const Json lines = Json::array({lineOf(Kind::Sale, shop.tea, 275, 2)}); // 550.00
    HttpResult reply;
    const char *replyKey = "salesOrder";
    // Together with the reply key and the report type this says where the rows are to be found
    // later. The starting values are those of a sale and stay in force for a conversion, which
    // makes one.
    svc::DocumentKind storedKind = svc::DocumentKind::Sale;
    QByteArray reportType = "sale";
    if (kind == QLatin1String("conversion")) {
        // The estimate and the sale it becomes may both be number 1, since numbers are taken
        // within a kind only.
        const HttpResult estimate = shop.store(Kind::Estimate, bodyOf(Kind::Estimate, "1", lines));
        QCOMPARE(estimate.status, 201);
        reply = shop.fixture.api("POST", "/estimate/" + jsonString(estimate.json["estimate"]["_id"]).toLatin1(),
                                 Json{{"modeOfPayment", payments}, {"invoiceNum", "1"}, {"party", shop.ravi}},
                                 shop.owner);
    } else if (kind == QLatin1String("purchase")) {
        replyKey = "purchaseOrder";
        storedKind = svc::DocumentKind::Purchase;
        reportType = "purchase";
        reply = shop.store(Kind::Purchase,
                           bodyOf(Kind::Purchase, "1", Json::array({lineOf(Kind::Purchase, shop.tea, 275, 2)}),
                                  shop.supplier, payments));
    } else if (kind == QLatin1String("saleReturn")) {
        replyKey = "salesReturn";
        storedKind = svc::DocumentKind::SaleReturn;
        reportType = "saleReturn";
        reply = shop.store(Kind::SaleReturn,
                           bodyOf(Kind::SaleReturn, numberFor(Kind::SaleReturn),
                                  Json::array({lineOf(Kind::SaleReturn, shop.tea, 275, 2)}), shop.ravi, payments));
    } else {
        reply = shop.store(Kind::Sale, bodyOf(Kind::Sale, "1", lines, shop.ravi, payments));
    }
    QVERIFY2(reply.status == 201, reply.body.constData());
    const Json rows = reply.json[replyKey]["modeOfPayment"];
    QCOMPARE(rows.size(), size_t(3));
    // Three rows must give three different ids. The set drops repeats, so its size shows them.
    QSet<QString> ids;
    for (const Json &row : rows) {
        QVERIFY2(isRecordId(row.value("_id", Json())), row.dump().c_str());
        ids.insert(jsonString(row["_id"]));
    }
    QCOMPARE(ids.size(), 3);
    // The id that came with the UPI row is replaced by one of the service's own, though it has the
    // right form.
    QVERIFY(!ids.contains(QStringLiteral("65f0aa0000000000000000aa")));
    // Mode, amount, id: the keys in the order the reports read them.
    QCOMPARE(keysOf(rows[1]), QStringList({"mode", "amount", "_id"}));
    // Stored so, and read back so by the report and by a look-up.
    COMPARE_JSON(shop.storedRecord(reply.json[replyKey])["modeOfPayment"], rows);
    // The return in this test has the constant "createdAt" of bodyOf(), and it is still expected
    // in today's report. The test thus counts on the report not going by the time the till wrote.
    const HttpResult report = shop.todaysReport(reportType);
    QCOMPARE(report.status, 200);
    // Returns are listed under "sales" as sales are; only purchases have a key of their own.
    const Json listed = report.json[storedKind == svc::DocumentKind::Purchase ? "purchase" : "sales"];
    QCOMPARE(listed.size(), size_t(1));
    COMPARE_JSON(listed[0]["modeOfPayment"], rows);
    // Sales and conversions can be looked up by number, and both were stored as number 1. For
    // purchases and returns the report is the last place that is checked.
    if (storedKind == svc::DocumentKind::Sale)
        COMPARE_JSON(shop.fixture.apiGet("/salesOrder/1", shop.owner).json["salesOrder"]["modeOfPayment"], rows);
}

void TestDocuments::reportSummaryAddsUpModeByMode()
{
    // A day at the till: cash, UPI, credit and a split bill, each row as the checkout sends it.
    Shop shop;
    QVERIFY(shop.ready());
    // Price and payments of five sales, one tea each, so the price is the total its rows have to
    // meet. The split bill sends its second amount as the text "50" to show that a sum over the
    // report must read both forms.
    const struct
    {
        double price;
        Json payments;
    } sales[] = {
        {300, Json::array({Json{{"mode", "Cash"}, {"amount", 300}}})},
        {278.5, Json::array({Json{{"mode", "UPI"}, {"amount", 278.5}}})},
        {200, Json::array({Json{{"mode", "Credit"}, {"amount", 200}}})},
        {150, Json::array({Json{{"mode", "Cash"}, {"amount", 100}}, Json{{"mode", "UPI"}, {"amount", "50"}}})},
        {120, Json::array({Json{{"mode", "Bank Transfer"}, {"amount", 120.0}}})},
    };
    // Counted up before use, so the sales get the numbers 1 to 5.
    int number = 0;
    for (const auto &sale : sales) {
        const HttpResult reply = shop.store(Kind::Sale,
                                            bodyOf(Kind::Sale, std::to_string(++number),
                                                   Json::array({lineOf(Kind::Sale, shop.tea, sale.price, 1)}),
                                                   shop.ravi, sale.payments));
        QVERIFY2(reply.status == 201, reply.body.constData());
    }
    const HttpResult report = shop.todaysReport("sale");
    QCOMPARE(report.status, 200);
    // The summary's rule: a row counts once by its id, added to its mode.
    QHash<QString, double> byMode;
    // Rows are told apart by id alone, across all documents. Without ids the loop below would skip
    // every row, and with repeated ones it would lose money from the sums.
    QSet<QString> seen;
    for (const Json &document : report.json["sales"]) {
        for (const Json &row : document["modeOfPayment"]) {
            const Json id = row.value("_id", Json());
            if (!id.is_string() || seen.contains(jsonString(id)))
                continue;
            seen.insert(jsonString(id));
            // A mode seen for the first time starts at 0, as QHash creates a double.
            byMode[jsonString(row["mode"])] += numberIn(row["amount"]);
        }
    }
    // Cash is 300 + 100 from the split bill, and UPI is 278.50 + 50. The six rows are one each
    // from four sales and two from the split one.
    QCOMPARE(byMode.value(QStringLiteral("Cash")), 400.0);
    QCOMPARE(byMode.value(QStringLiteral("UPI")), 328.5);
    QCOMPARE(byMode.value(QStringLiteral("Credit")), 200.0);
    QCOMPARE(byMode.value(QStringLiteral("Bank Transfer")), 120.0);
    QCOMPARE(seen.size(), 6);
}

void TestDocuments::storedPaymentRowsGetTheirIds()
{
    // Documents and ledger entries stored before every row had an id get theirs;
    // a row that had one keeps it.
    Shop shop;
    QVERIFY(shop.ready());
    // 500 in cash and 50 on credit, for two teas at 275. The credit row is there so that the sale
    // also leaves an entry in the party's ledger.
    const Json payments = Json::array(
        {Json{{"mode", "Cash"}, {"amount", 500}}, Json{{"mode", "Credit"}, {"amount", 50}}});
    const HttpResult sale = shop.store(
        Kind::Sale, bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.tea, 275, 2)}), shop.ravi, payments));
    QCOMPARE(sale.status, 201);
    // Settles the 50 again, which makes the second entry of the ledger. This is the one whose id
    // is taken away below.
    const HttpResult entry = shop.fixture.api(
        "POST", "/sales/credit-history/" + QByteArray::fromStdString(shop.ravi),
        Json{{"_id", shop.ravi}, {"modeOfPayment", "Settle"}, {"amount", 50}, {"total", 50}}, shop.owner);
    QVERIFY2(entry.status == 201, entry.body.constData());
    // An id that is already in a row when the ids are filled in. It has to survive, as other data
    // may refer to it.
    const std::string kept = "65f0aa0000000000000000cc";
    {
        // The records as an earlier version stored them.
        Json old = shop.storedRecord(sale.json["salesOrder"]);
        // The first row has no id and the second has one, so a single document shows both cases:
        // fill the gap and leave the rest.
        old["modeOfPayment"] = Json::array(
            {Json{{"mode", "Cash"}, {"amount", 500}}, Json{{"mode", "Credit"}, {"amount", 50}, {"_id", kept}}});
        Json oldEntry = entry.json["data"];
        oldEntry["modeOfPayment"][0].erase("_id");
        // Written with plain SQL in the service's own database, because no route would store a
        // payment row without an id. The update must be committed before the ids are filled in,
        // which happens in a transaction of its own.
        const QSqlDatabase db = shop.fixture.store().database();
        svc::WriteTransaction transaction(db);
        QSqlQuery update(db);
        QVERIFY(update.prepare(QStringLiteral("UPDATE documents SET record = ? WHERE id = ?")));
        update.addBindValue(QString::fromStdString(old.dump()));
        update.addBindValue(jsonString(old["_id"]));
        QVERIFY(update.exec());
        // The same query object is prepared a second time, for the ledger's table; the values are
        // bound anew for it.
        QVERIFY(update.prepare(QStringLiteral("UPDATE credit_entries SET record = ? WHERE id = ?")));
        update.addBindValue(QString::fromStdString(oldEntry.dump()));
        update.addBindValue(jsonString(oldEntry["_id"]));
        QVERIFY(update.exec());
        transaction.commit();
    }
    {
        // Takes the connection again and opens a second transaction around the call, so what it
        // changes is committed together.
        const QSqlDatabase db = shop.fixture.store().database();
        svc::WriteTransaction transaction(db);
        svc::backfillPaymentRowIds(db);
        transaction.commit();
    }
    // Read through the route, as a till would see it, and not from the table.
    const Json rows = shop.fixture.apiGet("/salesOrder/1", shop.owner).json["salesOrder"]["modeOfPayment"];
    QCOMPARE(rows.size(), size_t(2));
    QVERIFY(isRecordId(rows[0].value("_id", Json())));
    COMPARE_JSON(rows[1]["_id"], kept);
    // With its ids taken off, the list must be the one first sent: modes, amounts and order are
    // not touched.
    COMPARE_JSON(withoutRowIds(rows), payments);
    const Json ledger =
        shop.fixture.apiGet("/sales/credit-history/" + QByteArray::fromStdString(shop.ravi), shop.owner).json["data"];
    // One entry comes from the credit sale and one from the settlement.
    QCOMPARE(ledger.size(), size_t(2));
    for (const Json &record : ledger)
        QVERIFY2(isRecordId(record["modeOfPayment"][0].value("_id", Json())), record.dump().c_str());
}

void TestDocuments::linesKeepTheProductAsItWas()
{
    Shop shop;
    QVERIFY(shop.ready());
    // The sale comes first and takes one tea, so the estimate is made when 11 are left. The sold
    // line must go on showing 12, the stock before its own sale.
    QCOMPARE(
        shop.store(Kind::Sale, bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.tea, 275, 1)}))).status,
        201);
    QCOMPARE(
        shop.store(Kind::Estimate, bodyOf(Kind::Estimate, "1", Json::array({lineOf(Kind::Estimate, shop.tea, 275, 4)})))
            .status,
        201);

    // Renamed and repriced, then deleted: the stored documents still show it as sold.
    Json form = productForm("Tata Tea Gold 500g", "300", "260", "11");
    // The update route gets the id in the form as well as in the path. The form's quantity of 11
    // is the stock after the sale.
    form["id"] = shop.tea;
    QCOMPARE(
        shop.fixture.api("PUT", "/update/inventory/" + QByteArray::fromStdString(shop.tea), form, shop.owner).status,
        200);
    QCOMPARE(
        shop.fixture.api("DELETE", "/del/inventory/" + QByteArray::fromStdString(shop.tea), Json(), shop.owner).status,
        200);

    // Looked up after the product is gone, so the name and price can only come from the stored
    // document.
    const Json sale = shop.fixture.apiGet("/salesOrder/1", shop.owner).json["salesOrder"];
    COMPARE_JSON(sale["orderItems"][0]["product"]["name"], "Tata Tea Premium 500g");
    COMPARE_JSON(sale["orderItems"][0]["product"]["sellingPrice"], "275");
    COMPARE_JSON(sale["orderItems"][0]["product"]["quantity"], 12);
    const Json estimate = shop.fixture.apiGet("/estimate/1", shop.owner).json["estimate"];
    COMPARE_JSON(estimate["orderItems"][0]["product"]["name"], "Tata Tea Premium 500g");
    // The product's quantityToBeSold and the line's quantity both say 4, as a number.
    COMPARE_JSON(estimate["orderItems"][0]["product"]["quantityToBeSold"], 4.0);
    COMPARE_JSON(estimate["orderItems"][0]["quantity"], 4.0);
}

void TestDocuments::countersCountHighestNumbers()
{
    Shop shop;
    QVERIFY(shop.ready());
    // With nothing stored the counters answer 0, so a till that adds 1 starts at number 1.
    QCOMPARE(shop.counter("/salesNum", "numSales", shop.owner), 0);
    QCOMPARE(shop.counter("/purchasesNum", "numPurchases", shop.owner), 0);
    QCOMPARE(shop.counter("/estimatesNum", "numEstimates", shop.owner), 0);

    // Returns the status and leaves the comparison to the caller, so a failure is reported at the
    // line of the number that caused it. Salt is sold each time, and its stock of 40 is more than
    // enough.
    const auto store = [&](Kind kind, const char *number) {
        const HttpResult reply = shop.store(kind, bodyOf(kind, number, Json::array({lineOf(kind, shop.salt, 28, 1)})));
        if (reply.status != 201)
            qWarning("%s not stored: %s", number, reply.body.constData());
        return reply.status;
    };
    // Out of order and with gaps.
    for (const char *number : {"1", "2", "9", "3"})
        QCOMPARE(store(Kind::Sale, number), 201);
    // Numbers are counted by kind: the purchase's 4 and the estimates' 6 and 7 must not move the
    // sales counter.
    QCOMPARE(store(Kind::Purchase, "4"), 201);
    QCOMPARE(store(Kind::Estimate, "6"), 201);
    QCOMPARE(store(Kind::Estimate, "7"), 201);
    // A sale return's time stamp is all digits, but no sale's number.
    QCOMPARE(store(Kind::SaleReturn, "16122026230509"), 201);
    // Numbers stored before numbers were held to plain digits: one that a till
    // cannot add 1 to in double precision, or that no column holds, is no counter's.
    for (const char *number : {"9007199254740993", "99999999999999999999", "A-12", "1e3"})
        shop.storeLegacy(Kind::Sale, number);
    // Letters in a stored purchase number. The counter has to pass over it and stay at 4.
    shop.storeLegacy(Kind::Purchase, "PO/77");

    // The sales were 1, 2, 9 and 3, so the answer is the highest number, 9, and not the four sales
    // there are nor the last one stored. The older rows do not count: two have letters in them and
    // two are beyond what a till can count on.
    QCOMPARE(shop.counter("/salesNum", "numSales", shop.owner), 9);
    QCOMPARE(shop.counter("/salesNum", "numSales", shop.cashier), 9);
    QCOMPARE(shop.counter("/purchasesNum", "numPurchases", shop.owner), 4);
    QCOMPARE(shop.counter("/estimatesNum", "numEstimates", shop.owner), 7);
    // Another business counts its own.
    QCOMPARE(shop.counter("/salesNum", "numSales", shop.other), 0);
    // The other business has stored nothing, so anything but 0 would be the first one's number.
    QCOMPARE(shop.counter("/purchasesNum", "numPurchases", shop.other), 0);
    QCOMPARE(shop.counter("/estimatesNum", "numEstimates", shop.other), 0);

    // A converted estimate's sale counts as a sale.
    const Json estimate = shop.fixture.apiGet("/estimate/6", shop.owner).json["estimate"];
    // The estimate holds one salt, so 28 pays it in full.
    const HttpResult converted = shop.fixture.api(
        "POST", "/estimate/" + QByteArray::fromStdString(estimate["_id"].get<std::string>()),
        Json{{"modeOfPayment", Json::array({Json{{"mode", "UPI"}, {"amount", 28}}})},
             {"invoiceNum", "10"},
             {"party", nullptr}},
        shop.owner);
    QCOMPARE(converted.status, 201);
    // The sales counter follows the conversion to 10. The estimate keeps its number 6 among the
    // estimates, whose highest is still 7.
    QCOMPARE(shop.counter("/salesNum", "numSales", shop.owner), 10);
    QCOMPARE(shop.counter("/estimatesNum", "numEstimates", shop.owner), 7);
}

void TestDocuments::takenNumberConflicts_data()
{
    // The message is part of what a till shows, so it is compared word for word. It speaks of an
    // invoice for sales, returns and purchases and of an estimate number for estimates.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");

    QTest::newRow("sale") << Kind::Sale << "42"
                          << "Invoice number 42 is already used";
    QTest::newRow("sale return") << Kind::SaleReturn << "16122026230509"
                                 << "Invoice number 16122026230509 is already used";
    QTest::newRow("purchase") << Kind::Purchase << "42"
                              << "Invoice number 42 is already used";
    QTest::newRow("estimate") << Kind::Estimate << "42"
                              << "Estimate number 42 is already used";
}

void TestDocuments::takenNumberConflicts()
{
    QFETCH(Kind, kind);
    QFETCH(QString, number);
    QFETCH(QString, message);
    Shop shop;
    QVERIFY(shop.ready());
    const std::string taken = number.toStdString();
    // Both tries send the same lines. Without a key the service does not treat the second one as a
    // repeat: it is a new document under a used number.
    const Json lines = Json::array({lineOf(kind, shop.tea, 275, 2)});
    QCOMPARE(shop.store(kind, bodyOf(kind, taken, lines)).status, 201);
    // Read after the first store, so the comparison below shows that the refused try moved
    // nothing, whatever the kind did to the stock before.
    const double stock = shop.stockOf(shop.tea);

    const HttpResult again = shop.store(kind, bodyOf(kind, taken, lines), shop.cashier);
    QCOMPARE(again.status, 409);
    QCOMPARE(again.message(), message);
    // The reply names the key of the number taken, so a till can number the document again.
    COMPARE_JSON(again.json["numberTaken"], infoOf(kind).numberKey);
    // Only the first document is there.
    QCOMPARE(shop.documentRows(), 1);
    QCOMPARE(shop.stockOf(shop.tea), stock);

    // The number is taken within its kind and business only.
    const Kind otherKind = kind == Kind::Sale ? Kind::Estimate : Kind::Sale;
    // The number 42 is free in another kind. For the return, whose taken number is a stamp, this
    // simply stores an ordinary sale.
    QCOMPARE(shop.store(otherKind, bodyOf(otherKind, "42", Json::array({lineOf(otherKind, shop.tea, 275, 1)}))).status,
             201);
    // The same kind and the same number, stored by the other business with its own product, which
    // makes the third row.
    QCOMPARE(shop.store(kind, bodyOf(kind, taken, Json::array({lineOf(kind, shop.otherProduct, 280, 1)})), shop.other)
                 .status,
             201);
    QCOMPARE(shop.documentRows(), 3);
}

void TestDocuments::takenNumberCarriesTheCounter_data()
{
    // For a conversion the kind is the one it makes, a sale, because that is the number that is
    // refused and the counter that is returned.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("convert"); // the sale an estimate's conversion makes
    QTest::addColumn<QByteArray>("counterPath"); // empty: the kind has no counter
    QTest::addColumn<QString>("counterKey");

    QTest::newRow("sale") << Kind::Sale << false << QByteArray("/salesNum") << "numSales";
    QTest::newRow("purchase") << Kind::Purchase << false << QByteArray("/purchasesNum") << "numPurchases";
    QTest::newRow("estimate") << Kind::Estimate << false << QByteArray("/estimatesNum") << "numEstimates";
    QTest::newRow("conversion") << Kind::Sale << true << QByteArray("/salesNum") << "numSales";
    QTest::newRow("sale return") << Kind::SaleReturn << false << QByteArray() << "";
}

// A refused number comes back with the kind's counter as it stands, so that the
// till numbers the document again from the refusal alone: the highest number of
// the kind and business, counted as the counter counts.
void TestDocuments::takenNumberCarriesTheCounter()
{
    QFETCH(Kind, kind);
    QFETCH(bool, convert);
    QFETCH(QByteArray, counterPath);
    QFETCH(QString, counterKey);
    Shop shop;
    QVERIFY(shop.ready());
    // Returns need stamps where the other kinds have small numbers. In both cases the second
    // number is above the one that will be tried again, and the other business's is above them
    // both.
    const bool stamped = kind == Kind::SaleReturn;
    const std::string taken = stamped ? "16122026230509" : "3";
    const std::string highest = stamped ? "17122026090000" : "7";
    const std::string theirs = stamped ? "18122026090000" : "90";
    // Storing a higher number after the taken one tells "the highest number" apart from "the
    // number that was refused". Otherwise an answer that merely repeats the refused number would
    // pass.
    for (const std::string &number : {taken, highest}) {
        QCOMPARE(shop.store(kind, bodyOf(kind, number, Json::array({lineOf(kind, shop.tea, 275, 1)}))).status, 201);
    }
    // Neither a number no till can count on nor another business's moves it.
    shop.storeLegacy(kind, QStringLiteral("9007199254740993"));
    QCOMPARE(shop.store(kind, bodyOf(kind, theirs, Json::array({lineOf(kind, shop.otherProduct, 280, 1)})), shop.other)
                 .status,
             201);
    // Counted after the preparations and before the refused try. At this point there are four
    // rows: two numbers, the older one and the other business's.
    const int rows = shop.documentRows();

    HttpResult again;
    // The estimate is stored here, after the rows were counted, so one more row is expected for it
    // below. Its conversion asks for sale number 3, which is taken.
    if (convert) {
        const HttpResult estimate = shop.store(
            Kind::Estimate, bodyOf(Kind::Estimate, "5", Json::array({lineOf(Kind::Estimate, shop.tea, 275, 2)})));
        QCOMPARE(estimate.status, 201);
        const Json conversion{{"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 550.0}}})},
                              {"invoiceNum", taken},
                              {"party", nullptr}};
        again = shop.fixture.api("POST", "/estimate/" + segment(jsonString(estimate.json["estimate"]["_id"])),
                                 conversion, shop.cashier);
    } else {
        // Another product than the first time, so this is plainly a different document with the
        // same number.
        again = shop.store(kind, bodyOf(kind, taken, Json::array({lineOf(kind, shop.salt, 28, 1)})), shop.cashier);
    }
    QCOMPARE(again.status, 409);
    COMPARE_JSON(again.json["numberTaken"], infoOf(kind).numberKey);
    QCOMPARE(shop.documentRows(), rows + (convert ? 1 : 0));
    // Returns are numbered by the clock and have no counter, so the refusal must not offer one.
    if (counterPath.isEmpty()) {
        for (const char *key : {"numSales", "numPurchases", "numEstimates"})
            QVERIFY2(!again.json.contains(key), key);
        // What follows compares counters and does not apply to a return.
        return;
    }
    const std::string key = counterKey.toStdString();
    QVERIFY2(again.json.contains(key) && again.json[key].is_number_integer(), again.body.constData());
    // 3 was refused, and 7 is the highest in use, so a till goes on with 8. The older row with its
    // sixteen digits and the other business's 90 leave this as it is.
    QCOMPARE(again.json[key].get<int>(), 7);
    // The refusal and the counter's own route must give the same answer.
    QCOMPARE(shop.counter(counterPath, key.c_str(), shop.owner), 7);
}

// Tills on two shop servers, each with its own connection to one database file,
// store a sale under the number they both read from the counter.
void TestDocuments::concurrentSalesWithOneNumberStoreOne()
{
    // Declared first and therefore destroyed last: the directory holds the database file, and both
    // services use it until the end of the test.
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    // Both services are started with the same options, and that is what puts them on one file.
    const svc::ServiceOptions options = ServiceFixture::sharedOptions(directory);
    Shop shop(options);
    QVERIFY(shop.ready());
    ServiceThread secondServer(options);
    secondServer.start();
    // Waits until the second service listens and gives its port; 0 is taken as a start that
    // failed.
    const quint16 secondPort = secondServer.waitForPort();
    QVERIFY(secondPort != 0);

    // Six tills on each of two services make twelve requests for the same number.
    constexpr int kPerServer = 6;
    // One network manager for each till. A single one would queue requests to a host beyond its
    // limit of parallel connections and so take away the overlap the test needs. The managers are
    // held by pointer because they own their replies and must not move or vanish while the list
    // grows.
    std::vector<std::unique_ptr<QNetworkAccessManager>> tills;
    QList<QNetworkReply *> replies;
    for (const quint16 port : {shop.fixture.port(), secondPort}) {
        for (int i = 0; i < kPerServer; ++i) {
            tills.push_back(cookielessNetwork());
            const Json body = bodyOf(Kind::Sale, "43", Json::array({lineOf(Kind::Sale, shop.tea, 275, 1)}));
            // Starts the request without waiting for its answer, so all are on their way before
            // the first one is awaited.
            replies.append(startRequest(*tills.back(), port, "POST", "/api/v1/salesOrder/new",
                                        QByteArray::fromStdString(body.dump()), shop.owner.cookies()));
        }
    }
    const QList<HttpResult> results = awaitReplies(replies, kHungMs);
    // Stopped before the results are checked, because a failed check returns from the function at
    // once.
    secondServer.quit();
    secondServer.wait();

    int stored = 0;
    for (const HttpResult &result : results) {
        if (result.status == 201) {
            ++stored;
            // The one that stored is counted, and all others must be refused for the number and
            // for nothing else, such as a locked database.
            continue;
        }
        QVERIFY2(result.status == 409, result.body.constData());
        QCOMPARE(result.message(), QStringLiteral("Invoice number 43 is already used"));
        // Read in the refused write, after the one that stored: the next free number is 44.
        COMPARE_JSON(result.json["numSales"], 43);
    }
    // Twelve requests leave one document and one tea sold, 12 - 1 = 11.
    QCOMPARE(stored, 1);
    QCOMPARE(shop.documentRows(), 1);
    QCOMPARE(shop.stockOf(shop.tea), 11.0);
}

void TestDocuments::badBodiesStoreNothing_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("pointer"); // empty: the whole body
    QTest::addColumn<QString>("value"); // JSON text; empty removes the key
    QTest::addColumn<QString>("message");

    // Shortens the many rows for sales. The name has to be its own for each row, as it is how a
    // failure is found in the output.
    const auto sale = [](const char *name, const char *pointer, const QString &value, const char *message) {
        QTest::newRow(name) << Kind::Sale << pointer << value << message;
    };
    sale("body a list", "", "[1, 2]", "Request body must be a JSON object");
    sale("body a text", "", "\"sale\"", "Request body must be a JSON object");
    // Lines.
    sale("no lines", "/orderItems", "", "\"orderItems\" is required");
    // Null counts as missing, for the list as for the fields below. A wrong type and an empty list
    // have messages of their own.
    sale("lines null", "/orderItems", "null", "\"orderItems\" is required");
    sale("lines a map", "/orderItems", "{}", "\"orderItems\" must be a list");
    sale("lines empty", "/orderItems", "[]", "\"orderItems\" must hold at least one line");
    sale("too many lines", "/orderItems", manyLines(501), "\"orderItems\" may hold at most 500 lines");
    sale("line a text", "/orderItems/1", "\"Tata Salt\"", "\"orderItems[1]\" must be a map");
    // Removes the key; the row after it sends null and expects the same message.
    sale("price missing", "/orderItems/0/price", "", "\"orderItems[0].price\" is required");
    sale("price null", "/orderItems/0/price", "null", "\"orderItems[0].price\" is required");
    sale("price words", "/orderItems/0/price", "\"275 rupees\"",
         "\"orderItems[0].price\" must be a number or a decimal text");
    sale("price not a number", "/orderItems/0/price", "\"NaN\"",
         "\"orderItems[0].price\" must be a number or a decimal text");
    sale("price infinite", "/orderItems/0/price", "\"inf\"",
         "\"orderItems[0].price\" must be a number or a decimal text");
    sale("price a list", "/orderItems/0/price", "[275]", "\"orderItems[0].price\" must be a number or a decimal text");
    sale("price negative", "/orderItems/0/price", "-1", "\"orderItems[0].price\" must not be negative");
    // The text is a readable number, so the refusal comes from the upper limit and not from its
    // form. The same holds for the quantity of 1e7 below, whose limit is a million.
    sale("price huge", "/orderItems/1/price", "\"1e23\"", "\"orderItems[1].price\" must be at most 1000000000");
    sale("quantity missing", "/orderItems/1/quantity", "", "\"orderItems[1].quantity\" is required");
    sale("quantity words", "/orderItems/0/quantity", "\"two\"",
         "\"orderItems[0].quantity\" must be a number or a decimal text");
    // A quantity must be above zero while a price may be zero, so the two have different messages
    // for their lower end.
    sale("quantity zero", "/orderItems/0/quantity", "0", "\"orderItems[0].quantity\" must be more than 0");
    sale("quantity zero text", "/orderItems/0/quantity", "\"0.0\"", "\"orderItems[0].quantity\" must be more than 0");
    sale("quantity negative", "/orderItems/0/quantity", "-2", "\"orderItems[0].quantity\" must not be negative");
    sale("quantity huge", "/orderItems/0/quantity", "1e7", "\"orderItems[0].quantity\" must be at most 1000000");
    sale("product missing", "/orderItems/0/product", "", "\"orderItems[0].product\" is required");
    sale("product null", "/orderItems/1/product", "null", "\"orderItems[1].product\" is required");
    sale("product a number", "/orderItems/0/product", "7", "\"orderItems[0].product\" must be a text");
    sale("product empty", "/orderItems/0/product", "\"\"", "\"orderItems[0].product\" must not be empty");
    sale("product id too long", "/orderItems/0/product", longText(65),
         "\"orderItems[0].product\" must be at most 64 characters");
    sale("product unknown", "/orderItems/1/product", "\"65f0c0ffee0000000000a001\"",
         "\"orderItems[1].product\" is not a product of this business");
    sale("product not an id", "/orderItems/0/product", "\"tea\"",
         "\"orderItems[0].product\" is not a product of this business");
    // The product exists, but not for this business. The answer is the same as for an id nobody
    // has, so nothing is told about the other shop's goods.
    sale("product of another business", "/orderItems/1/product", "\"$otherProduct\"",
         "\"orderItems[1].product\" is not a product of this business");
    sale("tax part words", "/orderItems/0/saleCGST", "\"six\"",
         "\"orderItems[0].saleCGST\" must be a number or a decimal text");
    // Discounts and tax parts are texts in a till's line, yet they keep the same rules as numbers.
    sale("discount negative", "/orderItems/0/discountAmt", "\"-5\"",
         "\"orderItems[0].discountAmt\" must not be negative");
    // Money that cannot be right.
    sale("tax part negative", "/orderItems/0/saleCGST", "\"-500\"", "\"orderItems[0].saleCGST\" must not be negative");
    sale("tax part hugely negative", "/orderItems/1/saleIGST", "\"-1e9\"",
         "\"orderItems[1].saleIGST\" must not be negative");
    // Anything below zero is refused, even half a paisa. A zero written with a minus sign is
    // accepted, as the table of accepted forms shows.
    sale("tax part a paisa below zero", "/orderItems/0/saleSGST", "-0.005",
         "\"orderItems[0].saleSGST\" must not be negative");
    // Beyond the range of a double, so it reads as infinite and counts as no number.
    sale("tax part infinite", "/orderItems/0/saleIGST", "\"1e999\"",
         "\"orderItems[0].saleIGST\" must be a number or a decimal text");
    sale("base price negative", "/orderItems/0/baseSellingPrice", "\"-261.90\"",
         "\"orderItems[0].baseSellingPrice\" must not be negative");
    // The line says base 261.90 and discount 5000, so the price before the discount would have to
    // be 5261.90, while it carries 261.90. The message gives the sum it expects.
    sale("discount its line does not carry", "/orderItems/0/discountAmt", "\"5000\"",
         "\"orderItems[0].originalbaseSellingPrice\" must be the line's base price plus its discount, 5261.90");
    // Replaces the whole line, since a discount and a missing price before it have to come
    // together. The base of 241.90 and the discount of 40.00 are sound by themselves.
    sale("discount without the price before it", "/orderItems/0",
         "{\"price\": 275, \"quantity\": 2, \"product\": \"$tea\", \"baseSellingPrice\": \"241.90\","
         " \"discountAmt\": \"40.00\"}",
         "\"orderItems[0].originalbaseSellingPrice\" is required with a discount");
    sale("price before the discount changed", "/orderItems/0/originalbaseSellingPrice", "\"300\"",
         "\"orderItems[0].originalbaseSellingPrice\" must be the line's base price plus its discount, 261.90");
    // One row pays 1 of 634.00. From here on the sum of the payment rows is checked against the
    // total, whichever row is off.
    sale("one row of a rupee", "/modeOfPayment/0/amount", "1",
         "\"modeOfPayment\" adds up to 1.00, not the total 634.00");
    sale("a payment far above the total", "/modeOfPayment/0/amount", "1e9",
         "\"modeOfPayment\" adds up to 1000000000.00, not the total 634.00");
    // An empty list is allowed in its form, so it is the sum of 0.00 that is refused, unlike a
    // missing list.
    sale("no payments", "/modeOfPayment", "[]", "\"modeOfPayment\" adds up to 0.00, not the total 634.00");
    sale("payment of nothing", "/modeOfPayment/0/amount", "\"0\"",
         "\"modeOfPayment\" adds up to 0.00, not the total 634.00");
    // 600 + 33 is 633.00, short by exactly one rupee, and refused. 633.01 is accepted further
    // down, so the gap allowed is less than one rupee.
    sale("payments short by a rupee", "/modeOfPayment",
         "[{\"mode\": \"Cash\", \"amount\": 600}, {\"mode\": \"UPI\", \"amount\": 33}]",
         "\"modeOfPayment\" adds up to 633.00, not the total 634.00");
    // Payments.
    sale("payments missing", "/modeOfPayment", "", "\"modeOfPayment\" is required");
    sale("payments a map", "/modeOfPayment", "{\"mode\": \"Cash\", \"amount\": 100}",
         "\"modeOfPayment\" must be a list");
    sale("payment a text", "/modeOfPayment/0", "\"Cash\"", "\"modeOfPayment[0]\" must be a map");
    // Modes are matched letter for letter, including capitals. An empty mode is allowed, but a
    // missing one is not and gets the same message.
    sale("payment mode unknown", "/modeOfPayment/0/mode", "\"Cheque\"",
         "\"modeOfPayment[0].mode\" must be Cash, Credit, Bank Transfer, UPI or empty");
    sale("payment mode in small letters", "/modeOfPayment/0/mode", "\"cash\"",
         "\"modeOfPayment[0].mode\" must be Cash, Credit, Bank Transfer, UPI or empty");
    sale("payment mode missing", "/modeOfPayment/0/mode", "",
         "\"modeOfPayment[0].mode\" must be Cash, Credit, Bank Transfer, UPI or empty");
    sale("payment amount missing", "/modeOfPayment/0/amount", "", "\"modeOfPayment[0].amount\" is required");
    sale("payment amount words", "/modeOfPayment/0/amount", "\"ten\"",
         "\"modeOfPayment[0].amount\" must be a number or a decimal text");
    // An empty amount is no number. It is not read as zero.
    sale("payment amount empty", "/modeOfPayment/0/amount", "\"\"",
         "\"modeOfPayment[0].amount\" must be a number or a decimal text");
    sale("payment amount negative", "/modeOfPayment/0/amount", "-100",
         "\"modeOfPayment[0].amount\" must not be negative");
    // 21 rows of 1 would not meet the total either. The expected message is about their number, so
    // the count is checked before the sum.
    sale("too many payments", "/modeOfPayment",
         QStringLiteral("[%1]").arg(
             QStringList(21, QStringLiteral("{\"mode\": \"Cash\", \"amount\": 1}")).join(QLatin1Char(','))),
         "\"modeOfPayment\" may hold at most 20 rows");
    // Party.
    sale("party a map", "/party", "{\"_id\": \"$otherParty\"}", "\"party\" must be a party id text or null");
    sale("party empty", "/party", "\"\"", "\"party\" must not be empty");
    sale("party unknown", "/party", "\"65f0dd0000000000000000c1\"", "\"party\" is not a party of this business");
    sale("party of another business", "/party", "\"$otherParty\"", "\"party\" is not a party of this business");
    // The id exists in this business but belongs to a product, so looking only for a known id
    // would not be enough.
    sale("party is a product", "/party", "\"$tea\"", "\"party\" is not a party of this business");
    // The body made by bodyOf() has no party unless one is passed, so changing the mode is all
    // this row needs.
    sale("credit without a party", "/modeOfPayment/0/mode", "\"Credit\"", "A credit payment needs a party");
    // Texts.
    sale("receiver too long", "/reciverName", longText(201), "\"reciverName\" must be at most 200 characters");
    sale("receiver a number", "/reciverName", "7", "\"reciverName\" must be a text or null");
    sale("address too long", "/businessAddress", longText(501), "\"businessAddress\" must be at most 500 characters");
    // The doubled backslash reaches the JSON text as an escape, so the value the service reads
    // contains a real line break.
    sale("gst with a line break", "/gst", "\"27AAAP\\nR1234\"", "\"gst\" must not contain control characters");
    sale("sub-user too long", "/subUserName", longText(201), "\"subUserName\" must be at most 200 characters");
    sale("kotId too long", "/kotId", longText(65), "\"kotId\" must be at most 64 characters");
    // The number.
    sale("number missing", "/invoiceNum", "", "\"invoiceNum\" is required");
    sale("number null", "/invoiceNum", "null", "\"invoiceNum\" is required");
    sale("number empty", "/invoiceNum", "\"\"", "\"invoiceNum\" must not be empty");
    // Blanks alone count as empty, while a blank before a digit, further down, is refused for the
    // form of the number.
    sale("number blank", "/invoiceNum", "\"   \"", "\"invoiceNum\" must not be empty");
    sale("number a number", "/invoiceNum", "42", "\"invoiceNum\" must be a text");
    // 65 sevens break the rule of fifteen digits too, and the length is what must be reported.
    sale("number too long", "/invoiceNum", longText(65), "\"invoiceNum\" must be at most 64 characters");
    sale("number with a tab", "/invoiceNum", "\"4\\t2\"", "\"invoiceNum\" must not contain control characters");
    // One number, one text: plain digits without a leading zero, fifteen at most.
    const char *const kNotANumber = "\"invoiceNum\" must be a whole number of 1 to 15 digits without a leading zero";
    // "0007" and "7" would be two texts for one number, and both could then be stored side by
    // side. The rows up to the exponent refuse such other spellings.
    sale("number with leading zeros", "/invoiceNum", "\"0007\"", kNotANumber);
    sale("number with a leading space", "/invoiceNum", "\" 7\"", kNotANumber);
    sale("number with a fraction", "/invoiceNum", "\"7.0\"", kNotANumber);
    sale("number with a sign", "/invoiceNum", "\"+7\"", kNotANumber);
    // A full-width seven is a digit in Unicode, so a check that asks only for "a digit" would let
    // it through. Only 0 to 9 count.
    sale("number in wide digits", "/invoiceNum", "\"\uff17\"", kNotANumber);
    sale("number zero", "/invoiceNum", "\"0\"", kNotANumber);
    // Sixteen digits, and one more than two to the power of 53, above which a double cannot tell
    // neighbouring whole numbers apart. Fifteen digits stay well below that.
    sale("number beyond what a till adds 1 to", "/invoiceNum", "\"9007199254740993\"", kNotANumber);
    sale("number of twenty digits", "/invoiceNum", "\"99999999999999999999\"", kNotANumber);
    sale("number of words", "/invoiceNum", "\"INV 2026/7\"", kNotANumber);
    sale("number with an exponent", "/invoiceNum", "\"1e3\"", kNotANumber);

    // The same as the helper above, with the kind to be named, for rules that hold for one kind or
    // must be shown to hold for others too.
    const auto other = [](Kind kind, const char *name, const char *pointer, const QString &value, const char *message) {
        QTest::newRow(name) << kind << pointer << value << message;
    };
    other(Kind::SaleReturn, "return total missing", "/total", "", "\"total\" is required");
    // A return's total has to be a JSON number, although prices and amounts may be texts.
    other(Kind::SaleReturn, "return total a text", "/total", "\"261.90\"", "\"total\" must be a number");
    other(Kind::SaleReturn, "return total negative", "/total", "-1", "\"total\" must not be negative");
    other(Kind::SaleReturn, "return total huge", "/total", "1e300", "\"total\" must be at most 1000000000");
    other(Kind::SaleReturn, "return time missing", "/createdAt", "", "\"createdAt\" is required");
    // A return's time is the till's wall clock without a zone, so a text in UTC is refused and not
    // converted.
    other(Kind::SaleReturn, "return time in UTC", "/createdAt", "\"2026-12-16T23:05:09.123Z\"",
          "\"createdAt\" must be a local time text YYYY-MM-DD hh:mm:ss.mmm");
    other(Kind::SaleReturn, "return time without milliseconds", "/createdAt", "\"2026-12-16 23:05:09\"",
          "\"createdAt\" must be a local time text YYYY-MM-DD hh:mm:ss.mmm");
    // The form is right but February has no 30th day; the service checks the calendar and the
    // clock, not only the pattern.
    other(Kind::SaleReturn, "return time impossible day", "/createdAt", "\"2026-02-30 23:05:09.123\"",
          "\"createdAt\" must be a local time text YYYY-MM-DD hh:mm:ss.mmm");
    other(Kind::SaleReturn, "return time impossible hour", "/createdAt", "\"2026-12-16 24:05:09.123\"",
          "\"createdAt\" must be a local time text YYYY-MM-DD hh:mm:ss.mmm");
    other(Kind::SaleReturn, "return time a number", "/createdAt", "1734390309123",
          "\"createdAt\" must be a local time text YYYY-MM-DD hh:mm:ss.mmm");
    other(Kind::SaleReturn, "return mode unknown", "/modeOfPayment/0/mode", "\"Refund\"",
          "\"modeOfPayment[0].mode\" must be Cash, Credit, Bank Transfer, UPI or empty");
    other(Kind::SaleReturn, "return number empty", "/invoiceNum", "\"\"", "\"invoiceNum\" must not be empty");
    const char *const kNotAStamp = "\"invoiceNum\" must be the return's time stamp DDMMYYYYHHmmss";
    // A return is numbered by its time, and a sale's number is no stamp. The three rows after it
    // have too few digits, the 31st of February and an hour of 25.
    other(Kind::SaleReturn, "return numbered as a sale", "/invoiceNum", "\"7\"", kNotAStamp);
    other(Kind::SaleReturn, "return stamp in milliseconds", "/invoiceNum", "\"1734390309123\"", kNotAStamp);
    other(Kind::SaleReturn, "return stamp of an impossible day", "/invoiceNum", "\"31022026230509\"", kNotAStamp);
    other(Kind::SaleReturn, "return stamp of an impossible hour", "/invoiceNum", "\"16122026250509\"", kNotAStamp);
    // Unlike the other kinds a return sends its total, and it has to be the sum of its lines,
    // neither above it nor zero.
    other(Kind::SaleReturn, "return total far above its lines", "/total", "900000000",
          "\"total\" must be the lines' total 634.00");
    other(Kind::SaleReturn, "return of nothing", "/total", "0", "\"total\" must be the lines' total 634.00");
    other(Kind::SaleReturn, "return paid back short", "/modeOfPayment/0/amount", "600",
          "\"modeOfPayment\" adds up to 600.00, not the total 634.00");
    // The limit is the line's own amount, 275 × 2 = 550.00, and not the document's total.
    other(Kind::Purchase, "purchase discount above its line", "/orderItems/0/discount", "1e9",
          "\"orderItems[0].discount\" must not be more than the line's amount 550.00");
    other(Kind::Purchase, "purchase discount negative", "/orderItems/1/discount", "-1",
          "\"orderItems[1].discount\" must not be negative");
    other(Kind::Purchase, "purchase numbered with words", "/invoiceNum", "\"P-88\"", kNotANumber);
    // 1268 is twice 634: paying too much is refused as paying too little is.
    other(Kind::Purchase, "purchase paid twice over", "/modeOfPayment/0/amount", "1268",
          "\"modeOfPayment\" adds up to 1268.00, not the total 634.00");
    other(Kind::Estimate, "estimate number with leading zeros", "/estimateNum", "\"007\"",
          "\"estimateNum\" must be a whole number of 1 to 15 digits without a leading zero");
    other(Kind::Purchase, "purchase discount words", "/orderItems/0/discount", "\"none\"",
          "\"orderItems[0].discount\" must be a number or a decimal text");
    other(Kind::Purchase, "purchase line without a product", "/orderItems/0/product", "null",
          "\"orderItems[0].product\" is required");
    // The rule on credit holds for purchases as well as for sales.
    other(Kind::Purchase, "purchase on credit without a party", "/modeOfPayment/0/mode", "\"Credit\"",
          "A credit payment needs a party");
    other(Kind::Purchase, "purchase of another business's product", "/orderItems/0/product", "\"$otherProduct\"",
          "\"orderItems[0].product\" is not a product of this business");
    other(Kind::Estimate, "estimate number missing", "/estimateNum", "", "\"estimateNum\" is required");
    other(Kind::Estimate, "estimate number a number", "/estimateNum", "3", "\"estimateNum\" must be a text");
    // Estimates go through the same checks of their lines, though they move no stock and are not
    // paid.
    other(Kind::Estimate, "estimate without lines", "/orderItems", "[]", "\"orderItems\" must hold at least one line");
    other(Kind::Estimate, "estimate quantity zero", "/orderItems/1/quantity", "0",
          "\"orderItems[1].quantity\" must be more than 0");
    other(Kind::Estimate, "estimate of another business's product", "/orderItems/0/product", "\"$otherProduct\"",
          "\"orderItems[0].product\" is not a product of this business");
}

// One test for the whole table. Any refusal must be a 400 with the expected message and must leave
// no trace.
void TestDocuments::badBodiesStoreNothing()
{
    QFETCH(Kind, kind);
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(QString, message);
    Shop shop;
    QVERIFY(shop.ready());

    const Json lines = Json::array({lineOf(kind, shop.tea, 275, 2), lineOf(kind, shop.salt, 28, 3)});
    // The change is applied after the shop exists, because the row may name one of its ids.
    const Json body = changed(bodyOf(kind, numberFor(kind), lines), pointer, value, shop);
    const HttpResult reply = shop.store(kind, body);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
    // A refusal that came after part of the work would show here: no row at all, and the stock of
    // both businesses as it was at the start.
    QCOMPARE(shop.documentRows(), 0);
    QCOMPARE(shop.stockOf(shop.tea), 12.0);
    QCOMPARE(shop.stockOf(shop.salt), 40.0);
    QCOMPARE(shop.stockOf(shop.otherProduct), 5.0);
}

void TestDocuments::acceptedBodyForms_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored"); // the stored value at the pointer, JSON text
    QTest::addColumn<double>("teaStock");
    // The price the tea line is built with. It differs from 275 where the row changes the price or
    // a tax part in a way that fits only another price, so that the GST parts still go with it.
    QTest::addColumn<double>("teaPrice"); // the tea line's price, its GST as the till works it out from it

    // The default of 275 covers most rows. The stored text is given beside the sent one, since the
    // service turns some values into numbers and keeps others as they are.
    const auto row = [](Kind kind, const char *name, const char *pointer, const QString &value, const QString &stored,
                        double teaStock, double teaPrice = 275) {
        QTest::newRow(name) << kind << pointer << value << stored << teaStock << teaPrice;
    };
    // What the till may send: numbers as decimal texts are kept as numbers.
    row(Kind::Sale, "price as a decimal text", "/orderItems/0/price", "\"275.50\"", "275.5", 10, 275.5);
    // Blanks around the number are ignored: 12 - 1.5 leaves 10.5.
    row(Kind::Sale, "quantity as a decimal text", "/orderItems/0/quantity", "\" 1.5 \"", "1.5", 10.5);
    // A price of 0 is allowed, unlike a quantity of 0. It comes back as 0.0, because prices are
    // stored as doubles.
    row(Kind::Sale, "price of nothing", "/orderItems/0/price", "0", "0.0", 10, 0);
    // A payment amount stays the text it was, "634.00", while a price sent as text becomes a
    // number.
    row(Kind::Sale, "payment as a decimal text", "/modeOfPayment/0/amount", "\"634.00\"", "\"634.00\"", 10);
    // 99 paise short of 634.00, just inside the gap that is allowed.
    row(Kind::Sale, "payment a rupee short", "/modeOfPayment/0/amount", "633.01", "633.01", 10);
    row(Kind::Sale, "payments with an empty row", "/modeOfPayment",
        "[{\"mode\": \"Cash\", \"amount\": 634.0}, {\"mode\": \"UPI\", \"amount\": \"0\"}]",
        "[{\"mode\": \"Cash\", \"amount\": 634.0}, {\"mode\": \"UPI\", \"amount\": \"0\"}]", 10);
    // A till may write a tax of nothing as "-0.00". The tea is priced at 0 here so that a zero tax
    // belongs to the line, and the text is kept with its sign.
    row(Kind::Sale, "tax part of a zero tax with its sign", "/orderItems/0/saleCGST", "\"-0.00\"", "\"-0.00\"", 10, 0);
    row(Kind::Sale, "payment without a mode", "/modeOfPayment/0/mode", "\"\"", "\"\"", 10);
    row(Kind::Sale, "payment by UPI", "/modeOfPayment/0/mode", "\"UPI\"", "\"UPI\"", 10);
    row(Kind::Sale, "payment by bank transfer", "/modeOfPayment/0/mode", "\"Bank Transfer\"", "\"Bank Transfer\"", 10);
    row(Kind::Sale, "no party", "/party", "null", "null", 10);
    // A party left out and a party of null are stored alike, as null.
    row(Kind::Sale, "party left out", "/party", "", "null", 10);
    row(Kind::Sale, "no held order", "/kotId", "null", "null", 10);
    row(Kind::Sale, "held order's kotId", "/kotId", "\"2026-12-16 13:00:00.000\"", "\"2026-12-16 13:00:00.000\"", 10);
    row(Kind::Sale, "sub-user named", "/subUserName", "\"Sunil\"", "\"Sunil\"", 10);
    row(Kind::Sale, "receiver left out", "/reciverName", "", "null", 10);
    // A blank tax part is taken and kept as it is, though a blank payment amount is refused. The
    // text "null" in the next row is taken too.
    row(Kind::Sale, "tax part left blank", "/orderItems/0/saleIGST", "\"\"", "\"\"", 10);
    row(Kind::Sale, "tax part null text", "/orderItems/0/saleCGST", "\"null\"", "\"null\"", 10);
    // Fifteen nines, the highest number that can be given to a sale.
    row(Kind::Sale, "number at its limit", "/invoiceNum", "\"999999999999999\"", "\"999999999999999\"", 10);
    row(Kind::Sale, "address at its limit", "/businessAddress", longText(500), longText(500), 10);
    // The till's wall clock, read in the shop's zone (the machine's here) and kept in UTC.
    row(Kind::SaleReturn, "return time with microseconds", "/createdAt", "\"2026-12-16 23:05:09.123456\"",
        QLatin1Char('"') + QDateTime(QDate(2026, 12, 16), QTime(23, 5, 9, 123)).toUTC().toString(Qt::ISODateWithMs)
            + QLatin1Char('"'),
        14);
    // 634 and 634.0 are the same total; the stored one is a double. A return of 2 tea brings the
    // stock to 14.
    row(Kind::SaleReturn, "return total a whole number", "/total", "634", "634.0", 14);
    row(Kind::Purchase, "purchase discount as text", "/orderItems/0/discount", "\"0\"", "\"0\"", 14);
}

void TestDocuments::acceptedBodyForms()
{
    QFETCH(Kind, kind);
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QFETCH(double, teaStock);
    QFETCH(double, teaPrice);
    Shop shop;
    QVERIFY(shop.ready());

    const Json lines = Json::array({lineOf(kind, shop.tea, teaPrice, 2), lineOf(kind, shop.salt, 28, 3)});
    // The body is built from teaPrice and then changed, so what is sent in the end is the value
    // from the row.
    Json body = changed(bodyOf(kind, numberFor(kind), lines), pointer, value, shop);
    // Lines priced otherwise are paid as the checkout pays them.
    if (pointer.startsWith(QLatin1String("/orderItems"))) {
        // A changed price or quantity changes the total, and payments for the old one would be
        // refused. With a price of 275.50 the total is 551 + 84 = 635.00, so the one payment row
        // is set to that. This happens for any row that points into the lines, where it may give
        // the same amount as before.
        const double total = grandTotalOf(body["orderItems"]);
        body["modeOfPayment"][0]["amount"] = total;
        if (kind == Kind::SaleReturn)
            body["total"] = total;
    }
    const HttpResult reply = shop.store(kind, body);
    QVERIFY2(reply.status == 201, reply.body.constData());
    const Json record = shop.storedRecord(reply.json[infoOf(kind).replyKey]);
    // Looks in the stored record at the place where the body was changed, since both have the same
    // layout there.
    const Json kept = record[Json::json_pointer(pointer.toStdString())];
    // Only the row that replaces the whole payment list gets the list back with ids in it. The
    // others point at a single value.
    COMPARE_JSON(pointer == QLatin1String("/modeOfPayment") ? withoutRowIds(kept) : kept,
                 Json::parse(stored.toStdString()));
    QCOMPARE(shop.stockOf(shop.tea), teaStock);
}

void TestDocuments::estimateUpdateReplacesLinesAndReceiver()
{
    Shop shop;
    QVERIFY(shop.ready());
    const HttpResult created = shop.store(
        Kind::Estimate, bodyOf(Kind::Estimate, "3", Json::array({lineOf(Kind::Estimate, shop.tea, 275, 2)})));
    QCOMPARE(created.status, 201);
    const Json first = created.json["estimate"];
    // So the update time differs: a new millisecond.
    const qint64 lastMillisecond = QDateTime::currentMSecsSinceEpoch();
    // Waits until the clock shows a later millisecond, because update times are compared as texts
    // in milliseconds and two within the same one would look unchanged.
    QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > lastMillisecond);

    // Reopened in the cart: tea dropped, salt added, another receiver.
    Json body = bodyOf(Kind::Estimate, "3", Json::array({lineOf(Kind::Estimate, shop.salt, 28, 5)}));
    // The receiver and the lines are both replaced. The number stays "3", as a till sends it when
    // it opens the estimate again.
    body["reciverName"] = "Priya";
    body["gst"] = "27AAAPP5678K1Z9";
    const QByteArray path = "/estimate/" + QByteArray::fromStdString(first["_id"].get<std::string>());
    // The cashier may change what the owner made, as they belong to one business.
    const HttpResult reply = shop.fixture.api("PUT", path, body, shop.cashier);
    QVERIFY2(reply.status == 200, reply.body.constData());
    const Json updated = reply.json["estimate"];

    COMPARE_JSON(updated["_id"], first["_id"]);
    COMPARE_JSON(updated["estimateNum"], "3");
    COMPARE_JSON(updated["createdAt"], first["createdAt"]);
    // Id, number and creation time remain; only the update time is new.
    QVERIFY(updated["updatedAt"] != first["updatedAt"]);
    QCOMPARE(updated["orderItems"].size(), size_t(1));
    COMPARE_JSON(updated["orderItems"][0]["product"]["_id"], shop.salt);
    COMPARE_JSON(updated["orderItems"][0]["quantity"], 5.0);
    COMPARE_JSON(updated["reciverName"], "Priya");
    COMPARE_JSON(updated["gst"], "27AAAPP5678K1Z9");
    // Five salt at 28. The total is worked out again from the new lines, in the record and in the
    // column.
    COMPARE_JSON(updated["total"], 140.0);
    COMPARE_JSON(shop.fixture.apiGet("/estimate/3", shop.owner).json["estimate"], updated);
    QCOMPARE(shop.documentRow(updated).value("total").toDouble(), 140.0);
    // An update replaces the row and does not add one, and an estimate takes no stock before or
    // after it.
    QCOMPARE(shop.documentRows(), 1);
    QCOMPARE(shop.stockOf(shop.tea), 12.0);
    QCOMPARE(shop.stockOf(shop.salt), 40.0);

    // A body without its number updates the estimate of the path.
    body.erase("estimateNum");
    // The path decides which estimate is meant. Without a number in the body the estimate keeps
    // its own, so the counter stays at 3.
    body["reciverName"] = "Priya Sharma";
    QCOMPARE(shop.fixture.api("PUT", path, body, shop.owner).status, 200);
    COMPARE_JSON(shop.fixture.apiGet("/estimate/3", shop.owner).json["estimate"]["reciverName"], "Priya Sharma");
    QCOMPARE(shop.counter("/estimatesNum", "numEstimates", shop.owner), 3);
}

void TestDocuments::estimateUpdateRefusals_data()
{
    // Says whose estimate the path names. The two words are replaced by real ids in the test, and
    // anything else is put into the path as it is.
    QTest::addColumn<QString>("target"); // "own", "other" (another business's), or an id text
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("convertFirst");

    // A converted estimate is no longer a draft: its lines are the sale's.
    QTest::newRow("already converted") << "own"
                                       << ""
                                       << "" << 409 << "Estimate 3 is already converted into sale 8" << true;
    // A number in the body has to be that of the estimate in the path, so an update cannot
    // renumber it.
    QTest::newRow("number changed") << "own"
                                    << "/estimateNum"
                                    << "\"4\"" << 400 << "\"estimateNum\" does not match the estimate being updated"
                                    << false;
    QTest::newRow("number a number") << "own"
                                     << "/estimateNum"
                                     << "3" << 400 << "\"estimateNum\" must be a text" << false;
    QTest::newRow("lines empty") << "own"
                                 << "/orderItems"
                                 << "[]" << 400 << "\"orderItems\" must hold at least one line" << false;
    QTest::newRow("product of another business")
        << "own"
        << "/orderItems/0/product"
        << "\"$otherProduct\"" << 400 << "\"orderItems[0].product\" is not a product of this business" << false;
    QTest::newRow("receiver too long") << "own"
                                       << "/reciverName" << longText(201) << 400
                                       << "\"reciverName\" must be at most 200 characters" << false;
    // Well-formed but unknown. The next two rows, the estimate's number used as an id and an id of
    // another business, get the same 404.
    QTest::newRow("unknown estimate") << "65f0aa0000000000000000e1"
                                      << ""
                                      << "" << 404 << "Estimate not found" << false;
    QTest::newRow("not an id") << "3"
                               << ""
                               << "" << 404 << "Estimate not found" << false;
    QTest::newRow("another business's estimate") << "other"
                                                 << ""
                                                 << "" << 404 << "Estimate not found" << false;
}

void TestDocuments::estimateUpdateRefusals()
{
    QFETCH(QString, target);
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, convertFirst);
    Shop shop;
    QVERIFY(shop.ready());
    const Json lines = Json::array({lineOf(Kind::Estimate, shop.tea, 275, 2)});
    // Not constant, because its record is replaced below when the estimate is converted first.
    HttpResult own = shop.store(Kind::Estimate, bodyOf(Kind::Estimate, "3", lines));
    QCOMPARE(own.status, 201);
    if (convertFirst) {
        const HttpResult converted = shop.fixture.api(
            "POST", "/estimate/" + QByteArray::fromStdString(own.json["estimate"]["_id"].get<std::string>()),
            Json{{"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 550.0}}})},
                 {"invoiceNum", "8"},
                 {"party", nullptr}},
            shop.owner);
        QCOMPARE(converted.status, 201);
        // The conversion changes the estimate's record, so the one from the conversion's reply
        // becomes the state that the refused update must leave alone.
        own.json["estimate"] = converted.json["estimate"];
    }
    // Also number 3, in the other business, so a service that finds estimates by number alone
    // would hit the wrong one.
    const HttpResult theirs = shop.store(
        Kind::Estimate, bodyOf(Kind::Estimate, "3", Json::array({lineOf(Kind::Estimate, shop.otherProduct, 280, 1)})),
        shop.other);
    QCOMPARE(theirs.status, 201);
    QString id = target;
    if (target == QLatin1String("own"))
        id = jsonString(own.json["estimate"]["_id"]);
    else if (target == QLatin1String("other"))
        id = jsonString(theirs.json["estimate"]["_id"]);

    Json body = bodyOf(Kind::Estimate, "3", Json::array({lineOf(Kind::Estimate, shop.salt, 28, 5)}));
    // With an empty pointer the body is meant to stay as it is. changed() would take it for the
    // whole body and fail to parse the empty value.
    if (!pointer.isEmpty())
        body = changed(body, pointer, value, shop);
    const HttpResult reply = shop.fixture.api("PUT", "/estimate/" + segment(id), body, shop.owner);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.message(), message);
    // Both estimates as they were.
    COMPARE_JSON(shop.storedRecord(own.json["estimate"]), own.json["estimate"]);
    COMPARE_JSON(shop.storedRecord(theirs.json["estimate"]), theirs.json["estimate"]);
}

void TestDocuments::conversionMakesASale()
{
    Shop shop;
    QVERIFY(shop.ready());
    Json estimateBody = bodyOf(
        Kind::Estimate, "3",
        Json::array({lineOf(Kind::Estimate, shop.tea, 275, 2), lineOf(Kind::Estimate, shop.salt, 28, 1.5)}));
    // Set so that at least one more receiver field has a value to be carried over into the sale.
    estimateBody["businessName"] = "Ravi Traders";
    const HttpResult created = shop.store(Kind::Estimate, estimateBody);
    QCOMPARE(created.status, 201);
    const Json estimate = created.json["estimate"];
    const QByteArray path = "/estimate/" + QByteArray::fromStdString(estimate["_id"].get<std::string>());
    // The product's price changed since: the sale keeps the estimate's prices and shows the product now.
    Json form = productForm("Tata Tea Premium 500g", "290", "246", "12");
    // Raised from 275 to 290 after the estimate was made, with the quantity still 12, so only the
    // price tells the old product from the new.
    form["id"] = shop.tea;
    QCOMPARE(
        shop.fixture.api("PUT", "/update/inventory/" + QByteArray::fromStdString(shop.tea), form, shop.owner).status,
        200);

    // 275 × 2 + 28 × 1.5 is 550 + 42 = 592.00, at the estimate's prices. At the new price it would
    // be 622.00, and this payment would be refused.
    const Json payments = Json::array({Json{{"mode", "Credit"}, {"amount", 592.0}}});
    const HttpResult reply = shop.fixture.api(
        "POST", path, Json{{"modeOfPayment", payments}, {"invoiceNum", "8"}, {"party", shop.ravi}}, shop.cashier);
    QVERIFY2(reply.status == 201, reply.body.constData());
    const Json sale = reply.json["salesOrder"];
    QVERIFY(isRecordId(sale["_id"]));
    QVERIFY(sale["_id"] != estimate["_id"]);
    COMPARE_JSON(sale["invoiceNum"], "8");
    COMPARE_JSON(withoutRowIds(sale["modeOfPayment"]), payments);
    QCOMPARE(jsonString(sale["party"]["_id"]), QString::fromStdString(shop.ravi));
    // The conversion's body has only payments, number and party, so these fields can come from
    // nowhere but the estimate.
    for (const char *key : {"reciverName", "businessName", "businessAddress", "gst"})
        COMPARE_JSON(sale[key], estimate[key]);
    // The sale names the user who converted, here the cashier, and not the owner who made the
    // estimate.
    COMPARE_JSON(sale["subUserName"], "Cashier");
    COMPARE_JSON(sale["total"], 592.0);
    QCOMPARE(sale["orderItems"].size(), size_t(2));
    COMPARE_JSON(sale["orderItems"][0]["price"], 275.0);
    COMPARE_JSON(sale["orderItems"][0]["quantity"], 2.0);
    // The product in the line is the record as it is at the sale, with the new price, while the
    // line itself is charged at the old one.
    COMPARE_JSON(sale["orderItems"][0]["product"]["sellingPrice"], "290");
    COMPARE_JSON(sale["orderItems"][1]["product"]["_id"], shop.salt);
    COMPARE_JSON(shop.fixture.apiGet("/salesOrder/8", shop.owner).json["salesOrder"], sale);

    // The estimate stays, and records the sale it became.
    const Json after = shop.fixture.apiGet("/estimate/3", shop.owner).json["estimate"];
    // The link is kept in the estimate's record and in a column of its row, and both must hold the
    // sale's id.
    COMPARE_JSON(after["convertedTo"], sale["_id"]);
    COMPARE_JSON(after["orderItems"], estimate["orderItems"]);
    COMPARE_JSON(reply.json["estimate"], after);
    QCOMPARE(shop.documentRow(estimate).value("converted_to").toString(), jsonString(sale["_id"]));
    QCOMPARE(shop.documentRow(sale).value("kind").toString(), QStringLiteral("sale"));
    // The estimate remains beside its sale.
    QCOMPARE(shop.documentRows(), 2);

    // Stock moves now, at the conversion, and not when the estimate was made: 12 - 2 and 40 - 1.5.
    QCOMPARE(shop.stockOf(shop.tea), 10.0);
    QCOMPARE(shop.stockOf(shop.salt), 38.5);
}

void TestDocuments::conversionRefusals_data()
{
    // Works as in the table for updates: "own" and "other" are replaced by ids, other texts are
    // used as they are.
    QTest::addColumn<QString>("target"); // "own", "other" or an id text
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("convertFirst");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("number of a stored sale") << "own"
                                             << "/invoiceNum"
                                             << "\"1\"" << false << 409 << "Invoice number 1 is already used";
    // Asks for number 9, which is free. The refusal can then only be about the estimate and not
    // about the 8 that its first conversion took.
    QTest::newRow("already converted") << "own"
                                       << "/invoiceNum"
                                       << "\"9\"" << true << 409 << "Estimate 3 is already converted into sale 8";
    QTest::newRow("number missing") << "own"
                                    << "/invoiceNum"
                                    << "" << false << 400 << "\"invoiceNum\" is required";
    QTest::newRow("payments missing") << "own"
                                      << "/modeOfPayment"
                                      << "" << false << 400 << "\"modeOfPayment\" is required";
    // The body these rows start from pays by credit, so taking the party away is enough to break
    // it.
    QTest::newRow("credit without a party") << "own"
                                            << "/party"
                                            << "null" << false << 400 << "A credit payment needs a party";
    // The estimate is 2 tea at 275, so its total is 550.00. The rule for payments is the one for a
    // sale sent directly.
    QTest::newRow("payments short of the estimate")
        << "own"
        << "/modeOfPayment/0/amount"
        << "500" << false << 400 << "\"modeOfPayment\" adds up to 500.00, not the total 550.00";
    QTest::newRow("no payments") << "own"
                                 << "/modeOfPayment"
                                 << "[]" << false << 400 << "\"modeOfPayment\" adds up to 0.00, not the total 550.00";
    QTest::newRow("number of words")
        << "own"
        << "/invoiceNum"
        << "\"S-9\"" << false << 400
        << "\"invoiceNum\" must be a whole number of 1 to 15 digits without a leading zero";
    QTest::newRow("party of another business")
        << "own"
        << "/party"
        << "\"$otherParty\"" << false << 400 << "\"party\" is not a party of this business";
    QTest::newRow("body a list") << "own"
                                 << ""
                                 << "[]" << false << 400 << "Request body must be a JSON object";
    QTest::newRow("unknown estimate") << "65f0aa0000000000000000e1"
                                      << "/invoiceNum"
                                      << "\"8\"" << false << 404 << "Estimate not found";
    QTest::newRow("another business's estimate") << "other"
                                                 << "/invoiceNum"
                                                 << "\"8\"" << false << 404 << "Estimate not found";
}

void TestDocuments::conversionRefusals()
{
    QFETCH(QString, target);
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(bool, convertFirst);
    QFETCH(int, status);
    QFETCH(QString, message);
    Shop shop;
    QVERIFY(shop.ready());
    // Takes sale number 1, for the row that tries to convert into it. It sells salt, so the tea's
    // stock is not touched.
    QCOMPARE(
        shop.store(Kind::Sale, bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.salt, 28, 1)}))).status,
        201);
    const HttpResult own = shop.store(
        Kind::Estimate, bodyOf(Kind::Estimate, "3", Json::array({lineOf(Kind::Estimate, shop.tea, 275, 2)})));
    QCOMPARE(own.status, 201);
    const HttpResult theirs = shop.store(
        Kind::Estimate, bodyOf(Kind::Estimate, "3", Json::array({lineOf(Kind::Estimate, shop.otherProduct, 280, 1)})),
        shop.other);
    QCOMPARE(theirs.status, 201);
    QString id = target;
    if (target == QLatin1String("own"))
        id = jsonString(own.json["estimate"]["_id"]);
    else if (target == QLatin1String("other"))
        id = jsonString(theirs.json["estimate"]["_id"]);
    // A body that would be accepted; a row changes one place in it.
    const Json good{{"modeOfPayment", Json::array({Json{{"mode", "Credit"}, {"amount", 550.0}}})},
                    {"invoiceNum", "8"},
                    {"party", shop.ravi}};
    // For the row on an estimate that is already converted, the first conversion has to succeed,
    // as sale 8.
    if (convertFirst)
        QCOMPARE(shop.fixture.api("POST", "/estimate/" + segment(id), good, shop.owner).status, 201);
    // These three are read after the optional conversion, because it adds a row, changes the
    // estimate and takes two tea. The refused try must leave the state from here on alone.
    const int rows = shop.documentRows();
    const Json estimateBefore = shop.storedRecord(own.json["estimate"]);
    const double teaBefore = shop.stockOf(shop.tea);

    const HttpResult reply = shop.fixture.api("POST", "/estimate/" + segment(id), changed(good, pointer, value, shop),
                                              shop.owner);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.message(), message);
    QCOMPARE(shop.documentRows(), rows);
    // Compared with what the table held before the try and not with the first reply, which is out
    // of date once the estimate has been converted.
    COMPARE_JSON(shop.storedRecord(own.json["estimate"]), estimateBefore);
    COMPARE_JSON(shop.storedRecord(theirs.json["estimate"]), theirs.json["estimate"]);
    QCOMPARE(shop.stockOf(shop.tea), teaBefore);
    QCOMPARE(shop.stockOf(shop.otherProduct), 5.0);
}

void TestDocuments::conversionOfAGoneProductStoresNothing()
{
    Shop shop;
    QVERIFY(shop.ready());
    // Salt comes first and the tea that will vanish second, so the failure is met after a line
    // that is fine.
    const HttpResult created = shop.store(
        Kind::Estimate,
        bodyOf(Kind::Estimate, "3",
               Json::array({lineOf(Kind::Estimate, shop.salt, 28, 1), lineOf(Kind::Estimate, shop.tea, 275, 2)})));
    QCOMPARE(created.status, 201);
    QCOMPARE(
        shop.fixture.api("DELETE", "/del/inventory/" + QByteArray::fromStdString(shop.tea), Json(), shop.owner).status,
        200);

    // 28 + 550 = 578 pays the estimate in full, so the payments give no reason to refuse.
    const HttpResult reply = shop.fixture.api(
        "POST", "/estimate/" + QByteArray::fromStdString(created.json["estimate"]["_id"].get<std::string>()),
        Json{{"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 578.0}}})},
             {"invoiceNum", "8"},
             {"party", nullptr}},
        shop.owner);
    QCOMPARE(reply.status, 400);
    // The index is that of the estimate's line, though the conversion's body has no lines of its
    // own.
    QCOMPARE(reply.message(), QStringLiteral("\"orderItems[1].product\" is not a product of this business"));
    QCOMPARE(shop.documentRows(), 1);
    COMPARE_JSON(shop.storedRecord(created.json["estimate"]), created.json["estimate"]);
    // The salt line before the missing product must not have taken stock.
    QCOMPARE(shop.stockOf(shop.salt), 40.0);
}

void TestDocuments::triesUnderOneKeyStoreOneDocument_data()
{
    QTest::addColumn<Kind>("kind");
    // For a return the later number is a later stamp, two seconds on.
    QTest::addColumn<QString>("nextNumber"); // a try numbered again after another till took the number

    QTest::newRow("sale") << Kind::Sale << "8";
    QTest::newRow("sale return") << Kind::SaleReturn << "16122026230511";
    QTest::newRow("purchase") << Kind::Purchase << "8";
    QTest::newRow("estimate") << Kind::Estimate << "8";
}

// A try whose answer was lost reaches the service again under the key its Save
// made (the network layer sends it once more, or the till numbers it again):
// it gets what the first store answered, to the byte, and the stock moves once.
void TestDocuments::triesUnderOneKeyStoreOneDocument()
{
    QFETCH(Kind, kind);
    QFETCH(QString, nextNumber);
    Shop shop;
    QVERIFY(shop.ready());
    const KindInfo info = infoOf(kind);
    // Kept as the first try; the later ones are this same body or a copy with another number.
    const Json body = bodyOf(kind, numberFor(kind), Json::array({lineOf(kind, shop.tea, 275, 2)}));

    const HttpResult first = shop.storeUnderKey(kind, body, "7f3c9a2e-4b1d-4e8a-9c61-2d5b8e0f1a34");
    QVERIFY2(first.status == 201, first.body.constData());
    Json renumbered = body;
    renumbered[info.numberKey] = nextNumber.toStdString();
    // The rest of the document is unchanged. A return's time moves along with its number, so the
    // service has to leave both out when it decides whether two tries mean the same document.
    if (kind == Kind::SaleReturn)
        renumbered["createdAt"] = "2026-12-16 23:05:11.480"; // the till's clock at the later try
    for (const Json &again : {body, renumbered}) {
        const HttpResult repeat = shop.storeUnderKey(kind, again, "7f3c9a2e-4b1d-4e8a-9c61-2d5b8e0f1a34");
        QCOMPARE(repeat.status, 201);
        // Compared as bytes and not as JSON, and so with the first number even for the try that
        // asks for another.
        QCOMPARE(repeat.body, first.body);
    }

    QCOMPARE(shop.documentRows(), 1);
    COMPARE_JSON(shop.storedRecord(first.json[info.replyKey]), first.json[info.replyKey]);
    // 12 and two tea by the kind's sign: 10 for a sale, 14 for a purchase or return, 12 for an
    // estimate. Had a repeat moved stock, a sale would end at 8 or 6.
    QCOMPARE(shop.stockOf(shop.tea), 12 + 2 * info.stockSign);
    // The same document sent without a key is a new one, as an older till sends it.
    if (kind != Kind::SaleReturn) {
        // Number 8 is still free, because the renumbered try under the key was answered and not
        // stored.
        QCOMPARE(shop.store(kind, renumbered).status, 201);
        QCOMPARE(shop.documentRows(), 2);
    }
}

// A conversion tried again after its answer was lost is answered as it was the
// first time, though its estimate is a sale by then: one sale, stock moved once.
void TestDocuments::triesOfAConversionStoreOneSale()
{
    Shop shop;
    QVERIFY(shop.ready());
    const HttpResult created = shop.store(
        Kind::Estimate, bodyOf(Kind::Estimate, "5", Json::array({lineOf(Kind::Estimate, shop.tea, 275, 2)})));
    QCOMPARE(created.status, 201);
    const QByteArray path = "/estimate/"
        + QByteArray::fromStdString(created.json["estimate"]["_id"].get<std::string>());
    const Json payments = Json::array({Json{{"mode", "UPI"}, {"amount", 550.0}}});
    const Json conversion{{"modeOfPayment", payments}, {"invoiceNum", "909"}, {"party", nullptr}};

    // The key goes with the conversion's path, as it does with the routes that store a new
    // document.
    const HttpResult first = shop.storeUnderKey(path, conversion, "conversion-1", shop.owner);
    QVERIFY2(first.status == 201, first.body.constData());
    Json renumbered = conversion;
    renumbered["invoiceNum"] = "910";
    // The estimate is already converted when these arrive, so without the key they would get a
    // 409.
    for (const Json &again : {conversion, renumbered}) {
        const HttpResult repeat = shop.storeUnderKey(path, again, "conversion-1", shop.owner);
        QCOMPARE(repeat.status, 201);
        QCOMPARE(repeat.body, first.body);
    }
    QCOMPARE(shop.documentRows(), 2); // the estimate and its sale
    // 910 was asked for and never used.
    QCOMPARE(shop.counter("/salesNum", "numSales", shop.owner), 909);
    QCOMPARE(shop.stockOf(shop.tea), 10.0);
    // Another conversion of it is still refused: the key is what makes a try the same.
    const HttpResult other = shop.storeUnderKey(path, renumbered, "conversion-2", shop.owner);
    // Shows that the first answer is tied to the key. The same body under another key is a new
    // attempt and meets the converted estimate.
    QCOMPARE(other.status, 409);
    QCOMPARE(other.message(), QStringLiteral("Estimate 5 is already converted into sale 909"));
}

// Tries of one Save that arrive together, on two services of one database: one
// document, and every try answered with it.
void TestDocuments::triesAtOnceOnTwoServicesStoreOne()
{
    // Declared first so that the directory with the shared database file outlives both services.
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const svc::ServiceOptions options = ServiceFixture::sharedOptions(directory);
    Shop shop(options);
    QVERIFY(shop.ready());
    ServiceThread secondServer(options);
    secondServer.start();
    const quint16 secondPort = secondServer.waitForPort();
    QVERIFY(secondPort != 0);

    // Four tries on each of two services, eight in all.
    constexpr int kPerServer = 4;
    std::vector<std::unique_ptr<QNetworkAccessManager>> tills;
    QList<QNetworkReply *> replies;
    // One body for all of them, number included. What makes them one save is the key they share.
    const Json body = bodyOf(Kind::Sale, "43", Json::array({lineOf(Kind::Sale, shop.tea, 275, 1)}));
    for (const quint16 port : {shop.fixture.port(), secondPort}) {
        for (int i = 0; i < kPerServer; ++i) {
            tills.push_back(cookielessNetwork());
            replies.append(startRequest(*tills.back(), port, "POST", "/api/v1/salesOrder/new",
                                        QByteArray::fromStdString(body.dump()), shop.owner.cookies(),
                                        {{"Idempotency-Key", "one-save"}}));
        }
    }
    const QList<HttpResult> results = awaitReplies(replies, kHungMs);
    secondServer.quit();
    secondServer.wait();

    for (const HttpResult &result : results) {
        QVERIFY2(result.status == 201, result.body.constData());
        // All eight must be stored or answered as stored, none refused for the number 43 that one
        // of them took, and the bodies must be the same bytes whichever service answered.
        QCOMPARE(result.body, results.first().body);
    }
    QCOMPARE(shop.documentRows(), 1);
    QCOMPARE(shop.stockOf(shop.tea), 11.0);
}

void TestDocuments::keyOfAnotherDocumentIsRefused_data()
{
    // The change is made to the sale already stored under the key. For the last row the columns
    // are empty, because a purchase is sent in its place.
    QTest::addColumn<QString>("pointer"); // changed in the sale stored first
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("asPurchase"); // sent to the purchases instead

    QTest::newRow("another quantity") << "/orderItems/0/quantity"
                                      << "3" << false;
    QTest::newRow("another payment") << "/modeOfPayment/0/mode"
                                     << "\"UPI\"" << false;
    QTest::newRow("another receiver") << "/reciverName"
                                      << "\"Meena\"" << false;
    QTest::newRow("a purchase") << ""
                                << "" << true;
}

// A key is a till's name for one document: sent again with another document it
// is the till's fault, refused with nothing stored.
void TestDocuments::keyOfAnotherDocumentIsRefused()
{
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(bool, asPurchase);
    Shop shop;
    QVERIFY(shop.ready());
    // One tea line of 2, paid with 550.
    const Json sale = bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.tea, 275, 2)}));
    QCOMPARE(shop.storeUnderKey(Kind::Sale, sale, "key-of-sale-1").status, 201);

    // The row with a quantity of 3 still pays 550, which does not meet its total of 825. It is
    // expected to be refused for its key and not for that sum. The purchase branch does not call
    // changed(), which could not work with an empty value.
    const HttpResult refused = asPurchase
        ? shop.storeUnderKey(Kind::Purchase,
                             bodyOf(Kind::Purchase, "1", Json::array({lineOf(Kind::Purchase, shop.tea, 246, 2)})),
                             "key-of-sale-1")
        : shop.storeUnderKey(Kind::Sale, changed(sale, pointer, value, shop), "key-of-sale-1");
    // 422 and not 409: the till should take a new key, and numbering the document again would not
    // help.
    QCOMPARE(refused.status, 422);
    QCOMPARE(refused.message(),
             QStringLiteral("This request's Idempotency-Key was used before for another "
                            "document: a new document needs a key of its own"));
    QCOMPARE(shop.documentRows(), 1);
    QCOMPARE(shop.stockOf(shop.tea), 10.0);
}

// Two shops' tills may make the same key: each business keeps its own.
void TestDocuments::keysArePerBusiness()
{
    Shop shop;
    QVERIFY(shop.ready());
    // Number 1 and the same key are used by both businesses, so neither may be looked up without
    // the business.
    const HttpResult own = shop.storeUnderKey(
        Kind::Sale, bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.tea, 275, 1)})), "shared-key");
    QVERIFY2(own.status == 201, own.body.constData());
    const HttpResult other = shop.storeUnderKey(
        infoOf(Kind::Sale).path, bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.otherProduct, 280, 1)})),
        "shared-key", shop.other);
    QVERIFY2(other.status == 201, other.body.constData());
    QVERIFY(other.json["salesOrder"]["_id"] != own.json["salesOrder"]["_id"]);
    QCOMPARE(jsonString(other.json["salesOrder"]["user"]), shop.otherId);
    QCOMPARE(shop.documentRows(), 2);
    // Both stocks went down by one, so the second sale was stored as a sale of its own and not
    // answered with the first.
    QCOMPARE(shop.stockOf(shop.tea), 11.0);
    QCOMPARE(shop.stockOf(shop.otherProduct), 4.0);
}

void TestDocuments::keysNoTillMakesAreRefused_data()
{
    // A blank, one character above the limit of 255, and two bytes outside ASCII.
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("with a blank") << QByteArray("two words");
    QTest::newRow("256 characters") << QByteArray(256, 'k');
    QTest::newRow("not ASCII") << QByteArray("cl\xc3\xa9");
}

void TestDocuments::keysNoTillMakesAreRefused()
{
    QFETCH(QByteArray, key);
    Shop shop;
    QVERIFY(shop.ready());
    // The body itself is a good sale, so only the key can be the reason for the refusal.
    const HttpResult refused = shop.storeUnderKey(
        Kind::Sale, bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.tea, 275, 1)})), key);
    QCOMPARE(refused.status, 400);
    QCOMPARE(refused.message(),
             QStringLiteral("\"Idempotency-Key\" must be 1 to 255 printable characters without blanks"));
    QCOMPARE(shop.documentRows(), 0);
}

// The sale of a held order takes it off the board in its own write: a refused
// sale leaves it there, and the till's delete afterwards finds it gone as asked.
void TestDocuments::saleTakesItsHeldOrderOffTheBoard()
{
    Shop shop;
    QVERIFY(shop.ready());
    // Two orders are held so that the test can see the right one go and the other stay.
    QVERIFY(shop.hold("2026-12-16 17:30:00.123456"));
    QVERIFY(shop.hold("2026-12-16 17:45:10.000"));
    Json sale = bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.tea, 275, 1)}));
    // The sale names the order by its kotId and by nothing else.
    sale["kotId"] = "2026-12-16 17:30:00.123456";

    // Refused after the held order was looked at: nothing changes.
    const HttpResult refused = shop.store(Kind::Sale, changed(sale, "/party", "\"$otherParty\"", shop));
    QCOMPARE(refused.status, 400);
    // The refused sale named the first order, and both are still on the board.
    QCOMPARE(shop.heldKotIds().size(), 2);

    const HttpResult stored = shop.store(Kind::Sale, sale);
    QVERIFY2(stored.status == 201, stored.body.constData());
    QCOMPARE(shop.heldKotIds(), QStringList{"2026-12-16 17:45:10.000"});
    // segment() prepares the kotId for the path, since it holds a blank and colons.
    const QByteArray heldPath = "/billingOrder/" + segment("2026-12-16 17:30:00.123456");
    // The order is already gone through the sale, and the delete is still answered with 200. The
    // kotId in the next request was never held or sold and gives 404, so the service does tell the
    // two cases apart.
    QCOMPARE(shop.fixture.api("DELETE", heldPath, Json(), shop.owner).status, 200);
    QCOMPARE(
        shop.fixture.api("DELETE", "/billingOrder/" + segment("2026-12-16 18:00:00.000"), Json(), shop.owner).status,
        404);
    // Another business's sale of the same kotId is its own.
    QCOMPARE(shop.fixture.api("DELETE", heldPath, Json(), shop.other).status, 404);
}

// A held order is paid once: a second sale of it, from another till or after a
// delete that failed, is answered with the first sale and stores nothing.
void TestDocuments::secondSaleOfAHeldOrderIsTheFirst()
{
    Shop shop;
    QVERIFY(shop.ready());
    QVERIFY(shop.hold("2026-12-16 17:30:00.123456"));
    Json sale = bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.tea, 275, 1)}));
    sale["kotId"] = "2026-12-16 17:30:00.123456";
    // This sale takes the order off the board and is stored with the kotId, by which the later
    // ones are recognised.
    const HttpResult first = shop.storeUnderKey(Kind::Sale, sale, "first-till");
    QVERIFY2(first.status == 201, first.body.constData());

    // Another mode and another number, as a second till would send. Neither makes it a new sale,
    // because the order is the same.
    Json second = changed(sale, "/modeOfPayment/0/mode", "\"UPI\"", shop);
    second["invoiceNum"] = "2";
    // An empty key stands for a request without the header. The answer must be the first sale in
    // both cases, so it depends on the kotId and not on the key.
    for (const QByteArray &key : {QByteArray("second-till"), QByteArray()}) {
        const HttpResult again = key.isEmpty() ? shop.store(Kind::Sale, second)
                                               : shop.storeUnderKey(Kind::Sale, second, key);
        QCOMPARE(again.status, 201);
        QCOMPARE(again.body, first.body);
    }
    QCOMPARE(shop.documentRows(), 1);
    QCOMPARE(shop.stockOf(shop.tea), 11.0);
    // Number 2 was asked for and not used, which is why the next sale below can take it.
    QCOMPARE(shop.counter("/salesNum", "numSales", shop.owner), 1);
    // A sale that was never held carries no held order.
    Json loose = bodyOf(Kind::Sale, "2", Json::array({lineOf(Kind::Sale, shop.tea, 275, 1)}));
    // An empty text and the text "null" mean that there was no order. If they were matched like a
    // kotId, the sales here would be answered with one another.
    for (const char *kotId : {"", "null"}) {
        loose["kotId"] = kotId;
        loose["invoiceNum"] = kotId[0] == '\0' ? "2" : "3";
        QCOMPARE(shop.store(Kind::Sale, loose).status, 201);
    }
    // The one sale of the held order and the two loose ones.
    QCOMPARE(shop.documentRows(), 3);
}

// Sales an older version stored keep their held order's kotId when the database
// is migrated: the order the sale left on the board is taken off by the next
// sale of it, which is answered with the one stored before.
void TestDocuments::salesStoredBeforeAnswerForTheirHeldOrder()
{
    // Declared before the fixture so that the folder with the database file is removed last.
    QTemporaryDir folder;
    const QString database = testdatabase::empty(folder.path());
    const QString ownerId = svc::credentials::newId();
    const QString saleId = svc::credentials::newId();
    // The record has few keys, as it is only read back and compared whole. Its kotId is the only
    // link to the order on the board, since the row inserted below gives no kotId of its own.
    const Json oldSale{{"_id", saleId.toStdString()},
                       {"user", ownerId.toStdString()},
                       {"invoiceNum", "906"},
                       {"kotId", "2026-12-16 17:30:00.123456"},
                       {"orderItems", Json::array()},
                       {"modeOfPayment", Json::array()},
                       {"party", nullptr},
                       {"total", 0.0}};
    {
        // Opened and filled before the service starts. The block ends the life of the query and
        // the connection object, because removeDatabase() wants no one to use the connection any
        // more.
        QSqlDatabase db = testdatabase::openOlder(database, 28, QStringLiteral("older"));
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        // Called before the first password is hashed.
        svc::credentials::initialise();
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO users (id, email, password_hash, role, profile, created_at,"
                                             " updated_at) VALUES (?, ?, ?, 'business', '{}', '', '')")));
        query.addBindValue(ownerId);
        query.addBindValue(kOwnerEmail);
        // The owner has to log in through the service later, so the row needs a real hash of the
        // test's password and not a made-up text.
        query.addBindValue(*svc::credentials::hashPassword(kOwnerPassword, true));
        QVERIFY(query.exec());
        QVERIFY(
            query.prepare(QStringLiteral("INSERT INTO documents (id, business_id, kind, number, number_value,"
                                         " created_ms, total, record) VALUES (?, ?, 'sale', '906', 906, 1000, 0, ?)")));
        query.addBindValue(saleId);
        query.addBindValue(ownerId);
        query.addBindValue(QString::fromStdString(oldSale.dump()));
        QVERIFY(query.exec());
        // The order that the sale left on the board: same business, same kotId.
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO billing_orders (id, business_id, kot_id, created_ms, record)"
                                             " VALUES (?, ?, '2026-12-16 17:30:00.123456', 900, '{}')")));
        query.addBindValue(svc::credentials::newId());
        query.addBindValue(ownerId);
        QVERIFY(query.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));

    svc::ServiceOptions options = ServiceFixture::testOptions();
    // The service is pointed at the prepared file and brings it up to date when the fixture
    // starts, so the rows have to be in it by then.
    options.database = database;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    const Credentials owner = fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!owner.token.isEmpty());
    // A product is needed only to make the new sale's body valid; it is not part of the old sale.
    const HttpResult product = fixture.api("POST", "/inventory/new",
                                           productForm("Tata Tea Premium 500g", "275", "246", "12"), owner);
    QCOMPARE(product.status, 201);
    const Json line = lineOf(Kind::Sale, product.json["inventory"]["_id"].get<std::string>(), 275, 1);
    // Sent without the receiver's keys, which may be left out. It asks for number 907.
    const Json sale{{"kotId", "2026-12-16 17:30:00.123456"},
                    {"orderItems", Json::array({line})},
                    {"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 275.0}}})},
                    {"party", nullptr},
                    {"invoiceNum", "907"}};
    const HttpResult again = fixture.api("POST", "/salesOrder/new", sale, owner);
    QCOMPARE(again.status, 201);
    // The answer is the old sale with number 906, as it was stored. Nothing from the new body is
    // in it.
    COMPARE_JSON(again.json["salesOrder"], oldSale);
    // The board is cleared by this request, though it stored no sale, and 907 does not appear
    // among the documents.
    QVERIFY(fixture.select(QStringLiteral("SELECT id FROM billing_orders")).isEmpty());
    QCOMPARE(fixture.select(QStringLiteral("SELECT id FROM documents")).size(), 1);
}

void TestDocuments::newIsNeverTakenForAnEstimateId()
{
    Shop shop;
    QVERIFY(shop.ready());
    // The fixed word wins over the id segment of the conversion.
    const HttpResult created = shop.fixture.api(
        "POST", "/estimate/new", bodyOf(Kind::Estimate, "1", Json::array({lineOf(Kind::Estimate, shop.tea, 275, 1)})),
        shop.owner);
    // The path would also fit a conversion of an estimate whose id is "new", which would answer
    // 404.
    QCOMPARE(created.status, 201);
    COMPARE_JSON(created.json["estimate"]["estimateNum"], "1");
    QCOMPARE(shop.documentRows(), 1);
    QCOMPARE(shop.stockOf(shop.tea), 12.0);
    // A conversion body sent there is a bad estimate, not a conversion of an estimate "new".
    const HttpResult conversion = shop.fixture.api(
        "POST", "/estimate/new", Json{{"modeOfPayment", Json::array()}, {"invoiceNum", "5"}, {"party", nullptr}},
        shop.owner);
    // The message about missing lines can only come from reading the body as an estimate, since a
    // conversion's body has none.
    QCOMPARE(conversion.status, 400);
    QCOMPARE(conversion.message(), QStringLiteral("\"orderItems\" is required"));
    QCOMPARE(shop.documentRows(), 1);
}

void TestDocuments::lookupsByNumber_data()
{
    // Numbers are already percent-encoded here. %2F has to be decoded after the path is split, or
    // "A/7" would become two segments.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("byOther");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("found"); // the number found, or the message

    QTest::newRow("sale") << QByteArray("/salesOrder/12") << false << 200 << "12";
    QTest::newRow("sale numbered with a slash") << QByteArray("/salesOrder/A%2F7") << false << 200 << "A/7";
    QTest::newRow("sale numbered with a space") << QByteArray("/salesOrder/B%207") << false << 200 << "B 7";
    QTest::newRow("estimate") << QByteArray("/estimate/12") << false << 200 << "12";
    QTest::newRow("unknown sale") << QByteArray("/salesOrder/13") << false << 404 << "No sale with invoice number 13";
    // The number is compared as a text, so "012" is not the sale 12.
    QTest::newRow("number with leading zero")
        << QByteArray("/salesOrder/012") << false << 404 << "No sale with invoice number 012";
    // The purchase 99 and the return exist in this shop, so these rows show that the kind is part
    // of the search and not only the number.
    QTest::newRow("a purchase is no sale")
        << QByteArray("/salesOrder/99") << false << 404 << "No sale with invoice number 99";
    QTest::newRow("a sale return is no sale")
        << QByteArray("/salesOrder/16122026230509") << false << 404 << "No sale with invoice number 16122026230509";
    QTest::newRow("unknown estimate") << QByteArray("/estimate/13") << false << 404 << "No estimate with number 13";
    QTest::newRow("a sale is no estimate")
        << QByteArray("/estimate/A%2F7") << false << 404 << "No estimate with number A/7";
    // Sale 12 belongs to the first business. The other one is told that there is none, in the same
    // words as for an unknown number.
    QTest::newRow("another business's sale")
        << QByteArray("/salesOrder/12") << true << 404 << "No sale with invoice number 12";
    QTest::newRow("another business's estimate")
        << QByteArray("/estimate/12") << true << 404 << "No estimate with number 12";
}

void TestDocuments::lookupsByNumber()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, byOther);
    QFETCH(int, status);
    QFETCH(QString, found);
    Shop shop;
    QVERIFY(shop.ready());
    // Sells one salt under the given number. The check stands inside, so the calls below need none
    // of their own.
    const auto store = [&](Kind kind, const char *number) {
        QCOMPARE(shop.store(kind, bodyOf(kind, number, Json::array({lineOf(kind, shop.salt, 28, 1)}))).status, 201);
    };
    store(Kind::Sale, "12");
    // Numbered before numbers were plain digits: still found by their numbers.
    shop.storeLegacy(Kind::Sale, QStringLiteral("A/7"));
    // These go past the route, which would refuse such numbers today, and the lookup must still
    // find them.
    shop.storeLegacy(Kind::Sale, QStringLiteral("B 7"));
    store(Kind::Estimate, "12");
    store(Kind::Purchase, "99");
    store(Kind::SaleReturn, "16122026230509");

    const HttpResult reply = shop.fixture.apiGet(path, byOther ? shop.other : shop.owner);
    QCOMPARE(reply.status, status);
    // For a refusal the last column holds the message and there is no record to look at.
    if (status != 200) {
        QCOMPARE(reply.message(), found);
        return;
    }
    // The path tells which of the two keys the reply uses, and with it the name of the number.
    const bool sale = path.startsWith("/salesOrder/");
    const Json record = reply.json[sale ? "salesOrder" : "estimate"];
    QCOMPARE(jsonString(record[sale ? "invoiceNum" : "estimateNum"]), found);
    QCOMPARE(jsonString(record["user"]), shop.ownerId);
}

void TestDocuments::everyRouteNeedsSession_data()
{
    // Routes that store, change, look up and count, so a new route for documents should get a row
    // here.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("sale") << QByteArray("POST") << QByteArray("/salesOrder/new");
    QTest::newRow("sale return") << QByteArray("POST") << QByteArray("/salesOrder/return");
    QTest::newRow("purchase") << QByteArray("POST") << QByteArray("/purchaseOrder/new");
    QTest::newRow("estimate") << QByteArray("POST") << QByteArray("/estimate/new");
    QTest::newRow("estimate update") << QByteArray("PUT") << QByteArray("/estimate/65f0aa0000000000000000e1");
    QTest::newRow("conversion") << QByteArray("POST") << QByteArray("/estimate/65f0aa0000000000000000e1");
    QTest::newRow("sale by number") << QByteArray("GET") << QByteArray("/salesOrder/1");
    QTest::newRow("estimate by number") << QByteArray("GET") << QByteArray("/estimate/1");
    QTest::newRow("sales counter") << QByteArray("GET") << QByteArray("/salesNum");
    QTest::newRow("purchases counter") << QByteArray("GET") << QByteArray("/purchasesNum");
    QTest::newRow("estimates counter") << QByteArray("GET") << QByteArray("/estimatesNum");
}

void TestDocuments::everyRouteNeedsSession()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    Shop shop;
    QVERIFY(shop.ready());
    // The same sale is sent to all the routes that take a body, though it fits only one of them.
    // That is enough, as the session has to be asked for before the body is read, and any other
    // answer than 401 fails.
    const Json body = bodyOf(Kind::Sale, "1", Json::array({lineOf(Kind::Sale, shop.tea, 275, 1)}));

    // Once without any credentials and once with a token the service never gave out.
    QCOMPARE(shop.fixture.api(method, path, method == "GET" ? Json() : body).status, 401);
    QCOMPARE(shop.fixture.api(method, path, method == "GET" ? Json() : body, Credentials{"not-a-token", {}}).status,
             401);
    QCOMPARE(shop.documentRows(), 0);
    QCOMPARE(shop.stockOf(shop.tea), 12.0);
}

// The demo shop's documents are what its tills could have sent: each one, read
// back as the body a till sends, passes the rules a stored document keeps.
void TestDocuments::demoShopDocumentsKeepTheRules()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QString error;
    // Seeds directly into the fixture's store. The result has to be there and also say that
    // something was created; the error text is shown if not.
    const auto seeded = svc::seedDemo(fixture.store(), &error);
    QVERIFY2(seeded && seeded->created, qPrintable(error));
    // From the text in the kind column to the service's own kind, which read() needs.
    const QHash<QString, svc::DocumentKind> kinds{{"sale", svc::DocumentKind::Sale},
                                                  {"saleReturn", svc::DocumentKind::SaleReturn},
                                                  {"purchase", svc::DocumentKind::Purchase},
                                                  {"estimate", svc::DocumentKind::Estimate}};
    const auto rows = fixture.select(QStringLiteral("SELECT kind, record FROM documents"));
    // The loop below proves nothing if it has nothing to go through, so there must be a good
    // number of documents first.
    QVERIFY(rows.size() > 10);
    QSet<QString> seen;
    for (const QVariantMap &row : rows) {
        const QString kind = row.value(QStringLiteral("kind")).toString();
        seen.insert(kind);
        Json body = Json::parse(row.value(QStringLiteral("record")).toString().toStdString());
        // Undoes what storing did to the line: the product record is replaced by its id, as a till
        // sends it.
        for (Json &line : body["orderItems"])
            line["product"] = line["product"]["_id"];
        // A stored party is a record too and goes back to its id. A null stays null.
        if (body["party"].is_object())
            body["party"] = body["party"]["_id"];
        // Every payment row has an id of its own, as the tills' rows get when stored.
        for (const Json &payment : body["modeOfPayment"])
            QVERIFY2(isRecordId(payment.value("_id", Json())), payment.dump().c_str());
        // A sale return is stored in UTC like the others; its till sent its wall clock without a zone.
        const QDateTime createdAt = QDateTime::fromString(jsonString(body["createdAt"]), Qt::ISODateWithMs);
        // Valid, not a local time and without an offset, which together mean UTC.
        QVERIFY2(createdAt.isValid() && createdAt.timeSpec() != Qt::LocalTime && createdAt.offsetFromUtc() == 0,
                 body["createdAt"].dump().c_str());
        // read() expects a return's time as the till writes it, local and without a zone, with
        // three digits after the second. The stored UTC time is therefore turned back into local
        // time before it is handed over.
        if (kind == QLatin1String("saleReturn"))
            body["createdAt"] = QDateTime::fromString(jsonString(body["createdAt"]), Qt::ISODateWithMs)
                                    .toLocalTime()
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                    .toStdString();
        // read() reports a broken rule by throwing. It is caught here so that the failure names
        // the kind and number of the document beside the message.
        try {
            svc::DocumentBody::read(kinds.value(kind), body);
        } catch (const svc::HttpError &refusal) {
            QFAIL(qPrintable(kind + QLatin1Char(' ') + jsonString(body["invoiceNum"]) + QStringLiteral(": ")
                             + refusal.message()));
        }
    }
    // All four kinds must have occurred, so none of them passes merely by being absent from the
    // demo data.
    QCOMPARE(seen.size(), 4);
}

// Makes a main function with a core application, which gives the network requests their event loop
// without a display. The moc file is included after it because the test class, with its Q_OBJECT,
// is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDocuments)
#include "tst_documents.moc"
