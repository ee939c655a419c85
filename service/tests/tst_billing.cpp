/*
 * Drives the billing service through its HTTP routes and checks how it keeps held orders and
 * customers' QR orders. Helpers build bodies as a till sends them; a data row then usually changes
 * one value of such a body through a JSON pointer, so the expected status and message belong to
 * that change alone. All tests but the demo shop one start a fresh pair of businesses with their
 * products, check that it is ready, send requests as one of their users and often compare the
 * reply with the record read straight from the database. An order's revision links many of the
 * checks: it starts at 0, grows by one at each store, and shows both as `__v` and as the quoted
 * ETag.
 */
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>

#include "api/orderbody.h"
#include "api/productbody.h"
#include "seed/demoseed.h"
#include "servicefixture.h"
#include "store/billingstore.h"
#include "store/credentials.h"
#include "store/productstore.h"
#include "store/writetransaction.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// The menus: the held lines name these products by id.
const char *const kPaneerTikka = "65f0c0ffee0000000000a001";
const char *const kButterNaan = "65f0c0ffee0000000000a002";
const char *const kMasalaDosa = "65f0c0ffee0000000000a003";
// The one product seeded for the second business. It serves as a valid product there and as a
// foreign one in the first business's orders.
const char *const kOtherDal = "65f0c0ffee0000000000b001";

// A kotId as tills make it from the local time: a space, colons and a point.
const std::string kTimeKotId = "2024-03-05 14:07:09.123456";

std::string twoDecimals(double value)
{
    // The 'f' format keeps plain decimals however large the amount, so the text does not switch to
    // an exponent. Digits past the second are rounded: 209.5238 becomes "209.52".
    return QString::number(value, 'f', 2).toStdString();
}

// The base and tax parts the product form gives a price with GST in it, at `rate` %.
struct GstTexts
{
    std::string base;
    // The whole tax, which is the price less its base.
    std::string igst;
    // Half the tax, used for both SGST and CGST. It is rounded from the unrounded tax, so two
    // halves can differ from `igst` by a paisa: a price of 120 at 5 % has a tax of 5.714, giving
    // "5.71" whole but "2.86" for each half.
    std::string half;
};

// Takes the tax out of a price that already includes it, instead of adding it on top. For 220 at 5
// % the base is 22000 / 105 = 209.52, the tax 10.48 and each half 5.24. For 40 at 5 % they are
// 38.10, 1.90 and 0.95. The service recomputes these parts and refuses others, so a change to this
// formula turns the usual body into a refused one.
GstTexts gstOf(double price, double rate = 5)
{
    // Kept unrounded until the texts are made; subtracting an already rounded base would carry its
    // rounding into the tax parts.
    const double base = price * 100 / (100 + rate);
    return GstTexts{twoDecimals(base), twoDecimals(price - base), twoDecimals((price - base) / 2)};
}

// A product inside a held-order line, the way the till writes it.
Json billingProduct(const std::string &id, const std::string &name, double price, double toBeSold)
{
    // Uses the default rate of 5, which has to agree with the "GSTRate" text below: the service
    // checks a line's parts against the rate its product carries.
    const GstTexts gst = gstOf(price);
    return Json{
        {"name", name},
        {"sellingPrice", price},
        {"barCode", nullptr},
        {"image", nullptr},
        {"quantity", 0},
        {"user", "65f0aa0000000000000000b1"},
        {"hsn", "996331"},
        {"mrp", price},
        {"_id", id},
        {"purchasePrice", price / 2},
        {"createdAt", "2024-03-01 09:15:00.000Z"},
        {"__v", 0},
        {"GSTRate", "5"},
        {"saleSGST", gst.half},
        {"saleCGST", gst.half},
        {"saleIGST", gst.igst},
        {"baseSellingPrice", gst.base},
        {"sellerName", nullptr},
        {"batchNumber", nullptr},
        {"quantityToBeSold", toBeSold},
    };
}

// Makes one order line whose tax parts follow from `price`, both on the line and in the product
// inside it. The parts are for one unit and do not grow with `quantity`: two Paneer Tikka at 220
// still carry a half of 5.24. The default price fits Paneer Tikka, so callers give the price for
// the other products.
Json heldLine(const std::string &id, const std::string &name, double quantity, double price = 220.0)
{
    const GstTexts gst = gstOf(price);
    return Json{
        {"price", price},       {"quantity", quantity}, {"product", billingProduct(id, name, price, quantity)},
        {"saleCGST", gst.half}, {"saleSGST", gst.half}, {"baseSellingPrice", gst.base},
        {"saleIGST", gst.igst}, {"discountAmt", "0"},   {"originalbaseSellingPrice", gst.base},
    };
}

// The second line of the usual body at another GST rate (null: a product
// without GST details), its parts as the product form gives them; as JSON text.
QString naanLineAt(const Json &rate, const std::string &zeroPart = "0.00")
{
    // Starts from the usual naan line, 3 at 40, and rewrites only what depends on the rate. At 18
    // % the base becomes 4000 / 118 = 33.90, the tax 6.10 and each half 3.05, in the line and in
    // its product alike.
    Json line = heldLine(kButterNaan, "Butter Naan", 3.0, 40.0);
    Json &product = line["product"];
    // Drops the details worked out at 5 % first, so that a product without GST details really has
    // none of these keys and no part of the old rate stays behind.
    for (const char *key : {"GSTRate", "saleSGST", "saleCGST", "saleIGST", "baseSellingPrice"})
        product.erase(key);
    // Two forms of "no rate" come here. A JSON null leaves the product without a "GSTRate" key,
    // while the text "null" is kept as the rate. Both give the line parts of "0" and leave the
    // product without any parts.
    if (rate.is_null() || rate == "null") {
        if (!rate.is_null())
            product["GSTRate"] = rate;
        for (const char *key : {"saleCGST", "saleSGST", "baseSellingPrice", "saleIGST"})
            line[key] = "0";
        line["originalbaseSellingPrice"] = "0.0";
        return QString::fromStdString(line.dump());
    }
    // The rate may be a number or a text, and the product keeps it in the form given. A text that
    // does not start with a number would make std::stod throw, so callers pass only numeric texts
    // here.
    const double value = rate.is_number() ? rate.get<double>() : std::stod(rate.get<std::string>());
    const GstTexts gst = gstOf(40.0, value);
    // At rate 0 the tax texts come from `zeroPart` instead of the calculation, which lets a row
    // send "-0.00". The base is still calculated and is the full price, "40.00".
    const std::string half = value == 0 ? zeroPart : gst.half;
    product["GSTRate"] = rate;
    product["saleSGST"] = half;
    product["saleCGST"] = half;
    product["saleIGST"] = value == 0 ? zeroPart : gst.igst;
    product["baseSellingPrice"] = gst.base;
    line["saleCGST"] = half;
    line["saleSGST"] = half;
    line["baseSellingPrice"] = gst.base;
    line["saleIGST"] = value == 0 ? zeroPart : gst.igst;
    line["originalbaseSellingPrice"] = gst.base;
    return QString::fromStdString(line.dump());
}

// A held-order body as the till's sale cart sends it.
Json heldBody(const std::string &kotId, const std::string &tableNo, Json lines = Json())
{
    // A null `lines` stands for the usual two lines: 2 Paneer Tikka at 220 as item 0 and 3 Butter
    // Naan at 40 as item 1. The data rows address these by index, so their order matters. An empty
    // list is not null and is kept as an order without lines.
    if (lines.is_null())
        lines = Json::array(
            {heldLine(kPaneerTikka, "Paneer Tikka", 2.0), heldLine(kButterNaan, "Butter Naan", 3.0, 40.0)});
    return Json{
        {"userName", "Ravi Shetty"},
        {"subUserName", nullptr},
        {"orderReady", false},
        {"id", "-1"},
        {"kotId", kotId},
        {"orderItems", std::move(lines)},
        {"modeOfPayment", nullptr},
        {"party", nullptr},
        {"reciverName", nullptr},
        {"businessName", nullptr},
        {"businessAddress", nullptr},
        {"gst", nullptr},
        {"tableNo", tableNo},
    };
}

bool isRecordId(const Json &value)
{
    // Exactly 24 lower-case hex digits; capitals fail. The pattern is static, so it is compiled
    // once for the whole run.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{24}$"));
    return value.is_string() && pattern.match(jsonString(value)).hasMatch();
}

QStringList kotIdsOf(const Json &list)
{
    // A reply of another shape gives a marker that equals no expected list, so the comparison
    // fails and shows why instead of looking like an empty board.
    if (!list.is_array())
        return {QStringLiteral("<not a list>")};
    QStringList ids;
    for (const Json &order : list)
        ids.append(jsonString(order["kotId"]));
    return ids;
}

// A service with two businesses and a small menu for each: three products for the first and one
// for the second. The methods fall into two kinds. Those that go through the HTTP routes test the
// service as a till meets it; those that open a store directly set up or read data without passing
// the routes' checks. Each test makes its own, so nothing carries over between tests or data rows.
struct Restaurants : TwoBusinessFixture
{
    Restaurants()
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness)
    {
        // The products must exist before any order is held, since the service refuses a line whose
        // product is not in the business's own catalogue. The names and prices are those the tests
        // use in their lines.
        addProduct(ownerId, kPaneerTikka, "Paneer Tikka", 220);
        addProduct(ownerId, kButterNaan, "Butter Naan", 40);
        addProduct(ownerId, kMasalaDosa, "Masala Dosa", 120);
        addProduct(otherId, kOtherDal, "Dal Makhani", 180);
    }

    void addProduct(const QString &businessId, const char *id, const char *name, double price)
    {
        // Writes to the store directly, with no session needed, which lets the constructor fill
        // both businesses. The record is brought into canonical form first and the row is derived
        // from it, so the two agree.
        svc::ProductStore products(fixture.store());
        svc::WriteTransaction transaction(products.database());
        const Json record = svc::ProductBody::canonical(Json{{"_id", id},
                                                             {"name", name},
                                                             {"sellingPrice", price},
                                                             {"quantity", 0},
                                                             {"available", true},
                                                             {"user", businessId.toStdString()},
                                                             {"createdAt", "2024-03-01T09:15:00.000Z"},
                                                             {"__v", 0}});
        svc::ProductRow row = svc::ProductBody::row(businessId, record);
        // Asked for inside the write transaction, just before the insert, so the time is chosen
        // against the products already stored for this business.
        row.createdMs = products.nextCreatedMs(businessId, QDateTime::currentMSecsSinceEpoch());
        products.insert(row);
        transaction.commit();
    }
    HttpResult removeProduct(const char *id)
    {
        // Goes through the service's own delete route as the first business's owner, so it works
        // on that business's products only. Tests use it to make a product disappear while orders
        // still name it.
        return fixture.api("DELETE", "/del/inventory/" + QByteArray(id), Json(), owner);
    }

    // Creates a held order through the route. The caller may be an owner or a cashier, or a user
    // of the other business to test the separation.
    HttpResult hold(const Json &body, const Credentials &who)
    {
        return fixture.api("POST", "/billingorder/new", body, who);
    }
    HttpResult hold(const Json &body) { return hold(body, owner); }
    // A held order stored before kotIds were held to the tills' form, as it was stored then.
    void storeAsBefore(const std::string &kotId, const Json &body)
    {
        // Bypasses the create route, because that route takes only kotIds in the till's time form.
        // It is the way to get an order with a kotId such as "T5/2024-03-05 14:07" into the
        // database. The body still goes through the service's own reader and record builder, so
        // the record has the shape the other routes expect.
        svc::BillingStore orders(fixture.store());
        svc::WriteTransaction transaction(orders.database());
        const qint64 createdMs = orders.nextCreatedMs(ownerId, QDateTime::currentMSecsSinceEpoch());
        const QString createdAt = QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC).toString(Qt::ISODateWithMs);
        const QString id = QString::fromStdString(kotId);
        // The same time text goes in twice because a new record's creation and update times are
        // equal. `createdMs` is that same moment as a number, so the row and its record agree.
        orders.insertHeld(ownerId, id,
                          svc::OrderBody::heldRecord(svc::OrderBody::read(body).map(), svc::credentials::newId(), id,
                                                     ownerId, createdAt, createdAt),
                          createdMs);
        transaction.commit();
    }
    HttpResult update(const std::string &kotId, const Json &body, const Credentials &who)
    {
        // Sends no If-Match header, so the store goes through whatever revision the order has. Use
        // the overload below to test revisions.
        return fixture.api("PUT", "/billingorder/" + segment(kotId), body, who);
    }
    // The update as a till that read the order at a revision sends it.
    HttpResult update(const std::string &kotId, const Json &body, const Credentials &who, const QByteArray &ifMatch,
                      const QByteArray &storeKey = {})
    {
        // The call with free headers takes no credentials, so the session cookies are joined here
        // into one Cookie header, as "a=1; b=2".
        QByteArray cookie;
        for (const auto &[name, value] : who.cookies())
            cookie += (cookie.isEmpty() ? "" : "; ") + name + '=' + value;
        // `ifMatch` is sent exactly as given, quotes included: a caller passes "\"0\"" for
        // revision 0. That allows malformed tags to be tested too.
        Headers headers{{"Cookie", cookie}, {"If-Match", ifMatch}};
        // Without a key the header is left out altogether, not sent with an empty value.
        if (!storeKey.isEmpty())
            headers.append({"Idempotency-Key", storeKey});
        return fixture.apiWithHeaders("PUT", "/billingorder/" + segment(kotId), QByteArray::fromStdString(body.dump()),
                                      headers);
    }
    HttpResult remove(const std::string &kotId, const Credentials &who)
    {
        // Listing and deleting use "billingOrder" with a capital O, while creating and updating
        // use "billingorder". The service tells them apart, so the spelling here must stay as it
        // is.
        return fixture.api("DELETE", "/billingOrder/" + segment(kotId), Json(), who);
    }
    Json heldOrders(const Credentials &who)
    {
        // A refused list only warns here, with the status and body in the log; the comparison in
        // the calling test is what fails.
        const HttpResult reply = fixture.apiGet("/billingOrder/all", who);
        if (reply.status != 200)
            qWarning("Held-order list refused: %d %s", reply.status, reply.body.constData());
        return reply.json["allBillingOrder"];
    }
    Json qrOrders(const Credentials &who)
    {
        const HttpResult reply = fixture.apiGet("/qrOrder/all", who);
        if (reply.status != 200)
            qWarning("QR list refused: %d %s", reply.status, reply.body.constData());
        return reply.json["allQrOrder"];
    }

    // Counts the rows of both businesses together. A test that holds orders for both has to expect
    // the sum.
    int heldRows() { return int(fixture.select(QStringLiteral("SELECT id FROM billing_orders")).size()); }
    Json storedHeld(const QString &businessId, const std::string &kotId)
    {
        // Reads the database directly, so a test can compare what was stored with what the service
        // answered. The business is part of the condition because both may have an order under the
        // same kotId. The result is a null Json when there is no such order, which the tests use
        // to see that one was deleted.
        const auto rows = fixture.select(
            QStringLiteral("SELECT record FROM billing_orders WHERE business_id = ? AND kot_id = ?"),
            {businessId, QString::fromStdString(kotId)});
        return rows.isEmpty() ? Json()
                              : Json::parse(rows.first().value(QStringLiteral("record")).toString().toStdString());
    }

    // A customer's QR order, as the order-taking side records it.
    Json addQrOrder(const QString &businessId, const std::string &tableNo, qint64 createdMs)
    {
        // There is no route for this in the tests, so the order is put into the store directly. It
        // has one Masala Dosa line and an empty payment list. `createdMs` decides its place among
        // the waiting orders, and the returned record carries the `_id` that accept and reject
        // need.
        svc::BillingStore store(fixture.store());
        Json order{{"orderReady", false},
                   {"orderItems", Json::array({heldLine(kMasalaDosa, "Masala Dosa", 1.0, 120.0)})},
                   {"modeOfPayment", Json::array()},
                   {"tableNo", tableNo}};
        return store.addQrOrder(businessId, std::move(order), createdMs);
    }
};

// A JSON text of `length` characters.
QString longText(int length)
{
    // The length counts the characters between the quotes: longText(201) is one over a limit of
    // 200, although the JSON text itself is 203 characters long.
    return QStringLiteral("\"%1\"").arg(QString(length, QLatin1Char('x')));
}

// A JSON list nested `depth` levels deep, within what a request body may hold.
QString nestedList(int depth)
{
    // Depth 3 gives "[[[]]]", which is valid JSON with an empty list at its centre.
    return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
}

// Applies one change to a body: a JSON value at a JSON pointer, or removal when `value` is empty.
Json changed(Json body, const QString &pointer, const QString &value)
{
    // The body is taken by value, so the caller's copy keeps its usual content. For
    // "/orderItems/0/price" and an empty value, the parent "/orderItems/0" is looked up and its
    // key "price" erased. With a value, the pointer may also name a key that is not there yet,
    // such as "/orderItems/0/notes", which is then added.
    const Json::json_pointer at(pointer.toStdString());
    if (value.isEmpty())
        body[at.parent_pointer()].erase(at.back());
    else
        body[at] = Json::parse(value.toStdString());
    return body;
}

} // namespace

// Qt Test runs these slots in the order declared. A slot whose name ends in `_data` fills the
// table for the slot of the same name without the ending, which then runs once per row; its QFETCH
// names and types must match the columns declared there. A failed QCOMPARE or QVERIFY leaves the
// slot at once, so later checks can build on earlier ones.
class TestBilling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void holdStoresTheOrderAsSent();
    void badBodiesStoreNothing_data();
    void badBodiesStoreNothing();
    void acceptedBodyForms_data();
    void acceptedBodyForms();
    void onlyTheOrderKeysAreKept_data();
    void onlyTheOrderKeysAreKept();
    void takenKotIdConflicts();
    void repeatedCreateAnswersTheOrderStored();
    void updateReplacesTheOrder();
    void storeOverAnOlderRevisionIsRefused_data();
    void storeOverAnOlderRevisionIsRefused();
    void storeSentAgainIsKnown();
    void updateRefusals_data();
    void updateRefusals();
    void productGoneFromTheCatalogueStaysOnItsOrder();
    void timeKotIdAddressedAsOneSegment();
    void deleteRemovesOnlyThatOrder();
    void heldOrdersAreScopedToTheBusiness();
    void listIsOldestFirst();
    void pathLetterCase_data();
    void pathLetterCase();
    void everyRouteNeedsSession_data();
    void everyRouteNeedsSession();
    void qrOrderAcceptedBecomesHeld();
    void qrAcceptRefusals_data();
    void qrAcceptRefusals();
    void qrRejectRemovesIt();
    void qrAcceptOfAGoneProductLeavesItWaiting();
    void demoShopHoldsTables();
};

void TestBilling::holdStoresTheOrderAsSent()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    const Json body = heldBody(kTimeKotId, "5");
    // Taken before the request, as the lower bound for the creation time the service gives.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    const HttpResult reply = shops.hold(body);
    QCOMPARE(reply.status, 201);
    QVERIFY(!reply.message().isEmpty());
    const Json stored = reply.json["billingOrder"];
    // Compares only the keys that were sent; the keys the service adds are checked one by one
    // below.
    for (const auto &[key, value] : body.items())
        COMPARE_JSON(stored[key], value);
    QVERIFY(isRecordId(stored["_id"]));
    QCOMPARE(jsonString(stored["user"]), shops.ownerId);
    const QDateTime createdAt = QDateTime::fromString(jsonString(stored["createdAt"]), Qt::ISODateWithMs);
    QVERIFY(createdAt.isValid());
    // A time text without its zone would be read as local time, so this makes sure that the record
    // says UTC.
    QCOMPARE(createdAt.timeSpec(), Qt::UTC);
    QVERIFY(createdAt.toMSecsSinceEpoch() >= before - 1);
    // An order that was not updated yet carries its creation time as its update time.
    COMPARE_JSON(stored["updatedAt"], stored["createdAt"]);

    // The reply, the database record and the list must give the same order, so a till can use any
    // of them.
    COMPARE_JSON(shops.storedHeld(shops.ownerId, kTimeKotId), stored);
    const Json list = shops.heldOrders(shops.owner);
    QCOMPARE(list.size(), size_t(1));
    COMPARE_JSON(list[0], stored);
    // A cashier of the same shop sees the same board.
    COMPARE_JSON(shops.heldOrders(shops.cashier), list);
}

void TestBilling::badBodiesStoreNothing_data()
{
    // Each row makes one change to the usual body and names the exact message expected for it. The
    // messages give the path of the value, such as "orderItems[1].quantity", so the index in the
    // pointer and the one in the message must agree.
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("value"); // JSON text; empty removes the key
    QTest::addColumn<QString>("message");

    QTest::newRow("kotId missing") << "/kotId"
                                   << ""
                                   << "\"kotId\" is required";
    QTest::newRow("kotId null") << "/kotId"
                                << "null"
                                << "\"kotId\" is required";
    QTest::newRow("kotId a number") << "/kotId"
                                    << "20240305"
                                    << "\"kotId\" must be a text";
    QTest::newRow("kotId blank") << "/kotId"
                                 << "\"  \""
                                 << "\"kotId\" must not be empty";
    // This text has no time form either, yet the message is about its length: the limits on length
    // and control characters come before the check of the form. The next row shows the same for a
    // line break.
    QTest::newRow("kotId too long") << "/kotId" << QString("\"%1\"").arg(QString(65, QLatin1Char('7')))
                                    << "\"kotId\" must be at most 64 characters";
    QTest::newRow("kotId with a line break") << "/kotId"
                                             << "\"2024-03-05\\n14:07\""
                                             << "\"kotId\" must not contain control characters";
    // A new held order takes the kotId its till made from its clock.
    const QString notTillTime = QStringLiteral(
        "\"kotId\" must be the till's local time, such as \"2024-03-05 14:07:09.123\"");
    // The seconds are "015", three digits where the form has two. The rows that follow each break
    // the form in one other way.
    QTest::newRow("kotId with three digits of seconds") << "/kotId"
                                                        << "\"2026-12-17 22:00:015.000\"" << notTillTime;
    QTest::newRow("kotId any text") << "/kotId"
                                    << "\"Table 4\"" << notTillTime;
    QTest::newRow("kotId without milliseconds") << "/kotId"
                                                << "\"2026-12-17 22:00:01\"" << notTillTime;
    QTest::newRow("kotId with T") << "/kotId"
                                  << "\"2026-12-17T22:00:01.000\"" << notTillTime;
    // Has the right shape, but February 2026 ends on the 28th. The kotId must be a real time, not
    // only digits in the right places.
    QTest::newRow("kotId of an impossible day") << "/kotId"
                                                << "\"2026-02-30 22:00:01.000\"" << notTillTime;
    // The hours run from 00 to 23, so 24:00:01 is not taken as one second past midnight of the
    // next day.
    QTest::newRow("kotId past midnight") << "/kotId"
                                         << "\"2026-12-17 24:00:01.000\"" << notTillTime;
    // A blank in front is refused, not trimmed; the kotId is the order's address and is stored as
    // sent.
    QTest::newRow("kotId with blanks around") << "/kotId"
                                              << "\" 2026-12-17 22:00:01.000\"" << notTillTime;
    QTest::newRow("no lines") << "/orderItems"
                              << ""
                              << "\"orderItems\" is required";
    QTest::newRow("lines a map") << "/orderItems"
                                 << "{}"
                                 << "\"orderItems\" must be a list";
    QTest::newRow("line a text") << "/orderItems/1"
                                 << "\"Butter Naan\""
                                 << "\"orderItems[1]\" must be a map";
    QTest::newRow("price missing") << "/orderItems/0/price"
                                   << ""
                                   << "\"orderItems[0].price\" is required";
    QTest::newRow("price not numeric") << "/orderItems/0/price"
                                       << "\"220 rupees\""
                                       << "\"orderItems[0].price\" must be a number or a decimal text";
    // A quantity must be a JSON number, even when the text reads as one. Prices and tax parts are
    // looser and may come as decimal texts.
    QTest::newRow("quantity a text") << "/orderItems/1/quantity"
                                     << "\"3\""
                                     << "\"orderItems[1].quantity\" must be a number or null";
    // The tax parts may be numbers or texts, so the sign is tested in both forms: a number here, a
    // text in the next row.
    QTest::newRow("tax part below zero") << "/orderItems/0/saleIGST"
                                         << "-500"
                                         << "\"orderItems[0].saleIGST\" must not be negative";
    QTest::newRow("half a tax part below zero") << "/orderItems/1/saleCGST"
                                                << "\"-0.5\""
                                                << "\"orderItems[1].saleCGST\" must not be negative";
    QTest::newRow("base price below zero") << "/orderItems/0/baseSellingPrice"
                                           << "\"-220\""
                                           << "\"orderItems[0].baseSellingPrice\" must not be negative";
    QTest::newRow("product tax part below zero") << "/orderItems/0/product/saleIGST"
                                                 << "\"-10.48\""
                                                 << "\"orderItems[0].product.saleIGST\" must not be negative";
    QTest::newRow("product base price below zero") << "/orderItems/1/product/baseSellingPrice"
                                                   << "-38.1"
                                                   << "\"orderItems[1].product.baseSellingPrice\" must not be negative";
    // The usual product has no "purchaseIGST", so this row adds the key. Parts of the purchase
    // price are held to the same lower bound as those of the selling price.
    QTest::newRow("product purchase tax part below zero")
        << "/orderItems/1/product/purchaseIGST"
        << "\"-0.01\""
        << "\"orderItems[1].product.purchaseIGST\" must not be negative";
    // 9e8 is below the upper limit of 1000000000, so it passes the range and is caught by the
    // comparison with the price. For 220 at 5 % the tax is 10.48 and its half 5.24.
    QTest::newRow("tax part of another price") << "/orderItems/0/saleCGST"
                                               << "\"9e8\""
                                               << "\"orderItems[0].saleCGST\" must be 5.24, as the price and the "
                                                  "product's GST rate 5 give";
    // 209.52 is the right base for 220, but item 1 costs 40, whose base is 4000 / 105 = 38.10. A
    // part that is valid for another line is still refused on this one.
    QTest::newRow("base price of another price") << "/orderItems/1/baseSellingPrice"
                                                 << "\"209.52\""
                                                 << "\"orderItems[1].baseSellingPrice\" must be 38.10, as the price "
                                                    "and the product's GST rate 5 give";
    QTest::newRow("tax part of blanks") << "/orderItems/1/saleIGST"
                                        << "\"  \""
                                        << "\"orderItems[1].saleIGST\" must be a number or a decimal text";
    // The smallest step is 0.01, one paisa; 0.001 would need a third decimal.
    QTest::newRow("discount a tenth of a paisa") << "/orderItems/0/discountAmt"
                                                 << "\"0.001\""
                                                 << "\"orderItems[0].discountAmt\" must be in whole paise (at most "
                                                    "two decimals)";
    // Above the limit of 1000000000, so the message is about the range and not about the part
    // expected for the price.
    QTest::newRow("tax part past any amount") << "/orderItems/0/saleSGST"
                                              << "9e9"
                                              << "\"orderItems[0].saleSGST\" must be at most 1000000000";
    QTest::newRow("discount a map") << "/orderItems/0/discountAmt"
                                    << "{}"
                                    << "\"orderItems[0].discountAmt\" must be a text, a number or null";
    QTest::newRow("original base price not numeric")
        << "/orderItems/0/originalbaseSellingPrice"
        << "\"n/a\""
        << "\"orderItems[0].originalbaseSellingPrice\" must be a number or a decimal text";
    QTest::newRow("product a number") << "/orderItems/0/product"
                                      << "7"
                                      << "\"orderItems[0].product\" must be a product map, an id text or null";
    // A product sent as a map must have a readable creation time. A product given by its id or as
    // null has no such key and needs none.
    QTest::newRow("product without creation time") << "/orderItems/0/product/createdAt"
                                                   << ""
                                                   << "\"orderItems[0].product.createdAt\" must be a date-time text";
    QTest::newRow("product creation time unreadable") << "/orderItems/1/product/createdAt"
                                                      << "\"yesterday\""
                                                      << "\"orderItems[1].product.createdAt\" must be a date-time text";
    // 2024 is a leap year, but its February still ends on the 29th.
    QTest::newRow("product creation day impossible") << "/orderItems/1/product/createdAt"
                                                     << "\"2024-02-30 10:00:00.000\""
                                                     << "\"orderItems[1].product.createdAt\" must be a date-time text";
    QTest::newRow("product name a number") << "/orderItems/0/product/name"
                                           << "5"
                                           << "\"orderItems[0].product.name\" must be a text or null";
    QTest::newRow("product selling price not numeric")
        << "/orderItems/0/product/sellingPrice"
        << "\"free\""
        << "\"orderItems[0].product.sellingPrice\" must be a number or a decimal text";
    // As with the line's own quantity, stock must be a number and not a text that looks like one.
    QTest::newRow("product stock a text") << "/orderItems/0/product/quantity"
                                          << "\"5\""
                                          << "\"orderItems[0].product.quantity\" must be a number or null";
    QTest::newRow("quantity to be sold a text")
        << "/orderItems/0/product/quantityToBeSold"
        << "\"2\""
        << "\"orderItems[0].product.quantityToBeSold\" must be a number or null";
    QTest::newRow("version a fraction") << "/orderItems/0/product/__v"
                                        << "1.5"
                                        << "\"orderItems[0].product.__v\" must be a whole number or null";
    QTest::newRow("in-stock flag a text") << "/orderItems/0/product/available"
                                          << "\"yes\""
                                          << "\"orderItems[0].product.available\" must be true, false or null";
    // The date part must be written with two digits for month and day, so "2025-6-30" fails where
    // "2025-06-30" would pass.
    QTest::newRow("expiry without leading zeros")
        << "/orderItems/0/product/expiryDate"
        << "\"2025-6-30\""
        << "\"orderItems[0].product.expiryDate\" must be a text starting with a yyyy-MM-dd date";
    QTest::newRow("ready flag a text") << "/orderReady"
                                       << "\"true\""
                                       << "\"orderReady\" must be true, false or null";
    QTest::newRow("user name a number") << "/userName"
                                        << "42"
                                        << "\"userName\" must be a text or null";
    QTest::newRow("payments a map") << "/modeOfPayment"
                                    << "{}"
                                    << "\"modeOfPayment\" must be a list or null";
    QTest::newRow("payment a text") << "/modeOfPayment"
                                    << "[\"cash\"]"
                                    << "\"modeOfPayment[0]\" must be a map";
    QTest::newRow("party embedded") << "/party"
                                    << "{\"name\": \"Walk-in\"}"
                                    << "\"party\" must be a text or null";
    QTest::newRow("receiver a number") << "/reciverName"
                                       << "7"
                                       << "\"reciverName\" must be a text or null";
    QTest::newRow("table a list") << "/tableNo"
                                  << "[5]"
                                  << "\"tableNo\" must be a text, a number or null";
    // Texts: bounded, no control characters.
    QTest::newRow("user name too long") << "/userName" << longText(201)
                                        << "\"userName\" must be at most 200 characters";
    // Addresses may be longer than names: 500 characters against 200. Ids and table numbers stop
    // at 64. These rows go one character past the limit, and the accepted forms include a name of
    // 200 and an address of 500.
    QTest::newRow("address too long") << "/businessAddress" << longText(501)
                                      << "\"businessAddress\" must be at most 500 characters";
    QTest::newRow("table too long") << "/tableNo" << longText(65) << "\"tableNo\" must be at most 64 characters";
    QTest::newRow("table with a control character") << "/tableNo"
                                                    << "\"5\\u0007\""
                                                    << "\"tableNo\" must not contain control characters";
    QTest::newRow("party id too long") << "/party" << longText(65) << "\"party\" must be at most 64 characters";
    QTest::newRow("receiver with a line break") << "/reciverName"
                                                << "\"Ravi\\nShetty\""
                                                << "\"reciverName\" must not contain control characters";
    QTest::newRow("product name too long") << "/orderItems/0/product/name" << longText(201)
                                           << "\"orderItems[0].product.name\" must be at most 200 characters";
    QTest::newRow("product name with an escape")
        << "/orderItems/1/product/name"
        << "\"Naan\\u001b[2J\""
        << "\"orderItems[1].product.name\" must not contain control characters";
    QTest::newRow("product id too long") << "/orderItems/0/product" << longText(65)
                                         << "\"orderItems[0].product\" must be at most 64 characters";
    QTest::newRow("seller too long") << "/orderItems/0/product/sellerName" << longText(201)
                                     << "\"orderItems[0].product.sellerName\" must be at most 200 characters";
    // A numeric field has no length message of its own. A long text of letters is refused simply
    // because it is not a decimal.
    QTest::newRow("tax part a long text")
        << "/orderItems/0/saleCGST" << longText(65) << "\"orderItems[0].saleCGST\" must be a number or a decimal text";
    // The mode is checked inside each entry of the list, and the message gives the entry's index.
    QTest::newRow("payment mode too long")
        << "/modeOfPayment" << QString("[{\"mode\": %1, \"amount\": 10}]").arg(longText(201))
        << "\"modeOfPayment[0].mode\" must be at most 200 characters";
    // Numbers: finite and within sane bounds.
    QTest::newRow("quantity huge") << "/orderItems/0/quantity"
                                   << "1e23"
                                   << "\"orderItems[0].quantity\" must be at most 1000000";
    QTest::newRow("quantity negative") << "/orderItems/1/quantity"
                                       << "-3"
                                       << "\"orderItems[1].quantity\" must not be negative";
    // A price may reach 1000000000 and a sold quantity 1000000. The next row sends the same value
    // as a text, so the limit has to hold in both forms.
    QTest::newRow("price huge") << "/orderItems/0/price"
                                << "1e23"
                                << "\"orderItems[0].price\" must be at most 1000000000";
    QTest::newRow("price huge text") << "/orderItems/0/price"
                                     << "\"1e23\""
                                     << "\"orderItems[0].price\" must be at most 1000000000";
    // Number parsers often read "NaN" as a value. It must count as no number here, because it
    // would compare false with both limits.
    QTest::newRow("price not a number") << "/orderItems/0/price"
                                        << "\"NaN\""
                                        << "\"orderItems[0].price\" must be a number or a decimal text";
    QTest::newRow("price negative") << "/orderItems/0/price"
                                    << "-220"
                                    << "\"orderItems[0].price\" must not be negative";
    QTest::newRow("discount negative") << "/orderItems/0/discountAmt"
                                       << "\"-5\""
                                       << "\"orderItems[0].discountAmt\" must not be negative";
    QTest::newRow("discount words") << "/orderItems/0/discountAmt"
                                    << "\"ten\""
                                    << "\"orderItems[0].discountAmt\" must be a number or a decimal text";
    QTest::newRow("tax part huge") << "/orderItems/1/saleSGST"
                                   << "\"1e300\""
                                   << "\"orderItems[1].saleSGST\" must be at most 1000000000";
    // The GST rate is a percentage and stops at 100; it may come as a text.
    QTest::newRow("rate above 100") << "/orderItems/0/product/GSTRate"
                                    << "\"150\""
                                    << "\"orderItems[0].product.GSTRate\" must be at most 100";
    QTest::newRow("stock huge") << "/orderItems/0/product/quantity"
                                << "1e23"
                                << "\"orderItems[0].product.quantity\" must be at most 1000000000";
    // Limited like the line's quantity, to 1000000, and not like the product's stock, which may
    // reach 1000000000.
    QTest::newRow("quantity to be sold huge") << "/orderItems/0/product/quantityToBeSold"
                                              << "1e23"
                                              << "\"orderItems[0].product.quantityToBeSold\" must be at most 1000000";
    QTest::newRow("mrp negative") << "/orderItems/0/product/mrp"
                                  << "-1"
                                  << "\"orderItems[0].product.mrp\" must not be negative";
    QTest::newRow("payment amount huge") << "/modeOfPayment"
                                         << "[{\"mode\": \"Cash\", \"amount\": 1e23}]"
                                         << "\"modeOfPayment[0].amount\" must be at most 1000000000";
    QTest::newRow("table number huge") << "/tableNo"
                                       << "1e23"
                                       << "\"tableNo\" must be at most 1000000000";
    // A line holds plain values only, known keys or not.
    QTest::newRow("nested value in a line") << "/orderItems/0/notes" << nestedList(20)
                                            << "\"orderItems[0].notes\" must be a text, a number, true, false or null";
    // Even a key the service does not know may not hold a map or a list inside a line. Compare an
    // unknown key at the top of the body, which is dropped whatever it holds.
    QTest::newRow("nested value in a line's product")
        << "/orderItems/1/product/extra"
        << "{\"a\": {\"b\": [1]}}"
        << "\"orderItems[1].product.extra\" must be a text, a number, true, false or null";
    QTest::newRow("nested value in a payment")
        << "/modeOfPayment" << QString("[{\"mode\": \"Cash\", \"note\": %1}]").arg(nestedList(10))
        << "\"modeOfPayment[0].note\" must be a text, a number, true, false or null";
    // For a known key the message names the type that key needs, and not the general rule for
    // plain values.
    QTest::newRow("nested value for a price")
        << "/orderItems/0/price" << nestedList(20) << "\"orderItems[0].price\" must be a number or a decimal text";
    // A held line's product is one of the shop's own, or none.
    QTest::newRow("product of another business") << "/orderItems/1/product/_id"
                                                 << "\"65f0c0ffee0000000000b001\""
                                                 << "\"orderItems[1].product\" is not a product of this business";
    // An id that exists nowhere gets the same message as the product of another business, so the
    // answer does not tell the two cases apart.
    QTest::newRow("product unknown") << "/orderItems/0/product/_id"
                                     << "\"ffffffffffffffffffffffff\""
                                     << "\"orderItems[0].product\" is not a product of this business";
    QTest::newRow("product id a path") << "/orderItems/0/product/_id"
                                       << "\"../../../etc/passwd\""
                                       << "\"orderItems[0].product\" is not a product of this business";
    QTest::newRow("product given by an unknown id") << "/orderItems/1/product"
                                                    << "\"65f0c0ffee00000000000bad\""
                                                    << "\"orderItems[1].product\" is not a product of this business";
    // A value of the wrong type is refused for its type, before it is looked up in the catalogue.
    QTest::newRow("product id a number") << "/orderItems/0/product/_id"
                                         << "7"
                                         << "\"orderItems[0].product._id\" must be a text or null";
}

void TestBilling::badBodiesStoreNothing()
{
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(QString, message);
    Restaurants shops;
    QVERIFY(shops.isReady());

    // The kotId here has the till's time form and the rest of the body is valid, so the row's
    // change is the only reason for a refusal.
    const HttpResult reply = shops.hold(changed(heldBody("2024-03-05 13:00:00.000", "4"), pointer, value));
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
    // A refused order must leave no row at all, for either business.
    QCOMPARE(shops.heldRows(), 0);
}

void TestBilling::acceptedBodyForms_data()
{
    // These rows mark the other side of the limits: each form is accepted and stored exactly as
    // sent, with no conversion between text and number.
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("value");

    // What the till's reader takes, so what it may send.
    QTest::newRow("price as a decimal text") << "/orderItems/0/price"
                                             << "\"220.00\"";
    // A line may have no product. Its tax parts are still those for 40 at 5 %, and without a
    // product's rate they are taken as sent.
    QTest::newRow("line without a product") << "/orderItems/1/product"
                                            << "null";
    QTest::newRow("product given by id") << "/orderItems/1/product"
                                         << "\"65f0c0ffee0000000000a002\"";
    // The product map stays whole but names no catalogue entry, so there is nothing to look up and
    // the line is accepted.
    QTest::newRow("product map without an id") << "/orderItems/1/product/_id"
                                               << "null";
    QTest::newRow("fractional quantity") << "/orderItems/0/quantity"
                                         << "1.2346";
    QTest::newRow("creation time in UTC with T") << "/orderItems/0/product/createdAt"
                                                 << "\"2024-03-01T09:15:00.000Z\"";
    // 14:45 at +05:30 is the same moment as the 09:15 UTC of the row above. The stored text must
    // keep its offset, because the test compares the text and not the moment.
    QTest::newRow("creation time with an offset") << "/orderItems/0/product/createdAt"
                                                  << "\"2024-03-01T14:45:00+05:30\"";
    // Only the beginning of the text has to be a date; what follows it is allowed.
    QTest::newRow("expiry with time and zone") << "/orderItems/0/product/expiryDate"
                                               << "\"2025-06-30T18:30:00.000Z\"";
    QTest::newRow("table as a number") << "/tableNo"
                                       << "5";
    QTest::newRow("no table") << "/tableNo"
                              << "null";
    QTest::newRow("payments listed") << "/modeOfPayment"
                                     << "[{\"mode\": \"Cash\", \"amount\": 120}]";
    QTest::newRow("party by id") << "/party"
                                 << "\"65f0dd0000000000000000c1\"";
    QTest::newRow("no lines at all") << "/orderItems"
                                     << "[]";
    // What the till writes for its lines and products.
    QTest::newRow("zero quantity") << "/orderItems/0/quantity"
                                   << "0";
    // The line's tax parts are still those of the full price, 5.24 for each half at 220. The check
    // compares them with the price before the discount.
    QTest::newRow("discount as a decimal text") << "/orderItems/0/discountAmt"
                                                << "\"12.50\"";
    QTest::newRow("discount empty") << "/orderItems/0/discountAmt"
                                    << "\"\"";
    // At rate 0 the tax parts are "-0.00" and the base is "40.00". A minus sign before zero is not
    // a negative amount, while "-0.01" is refused above.
    QTest::newRow("negative zero tax part") << "/orderItems/1" << naanLineAt("0", "-0.00");
    QTest::newRow("tax part left blank") << "/orderItems/1/saleIGST"
                                         << "\"\"";
    // The rate is the text "null" and the line's parts are "0", as is its base. With no rate to
    // calculate by, these are not compared with the price of 40.
    QTest::newRow("rate null text") << "/orderItems/1" << naanLineAt("null");
    // The same line parts as the row above, but the product has no "GSTRate" key at all.
    QTest::newRow("no GST details") << "/orderItems/1" << naanLineAt(Json());
    // Rate 18 as a number here and as a text in the next row. Both must lead to the same parts for
    // 40: base 33.90, tax 6.10 and halves of 3.05.
    QTest::newRow("rate as a number") << "/orderItems/1" << naanLineAt(18.0);
    QTest::newRow("included, rate 18") << "/orderItems/1" << naanLineAt("18");
    QTest::newRow("seller as a number") << "/orderItems/0/product/sellerName"
                                        << "7";
    // A product's stock may be negative, unlike the quantity of a line, which is refused below
    // zero.
    QTest::newRow("stock sold below zero") << "/orderItems/0/product/quantity"
                                           << "-3";
    // The product's own selling price may have more than two decimals and may differ from the
    // line's price, which stays at 220. The line's tax parts follow the line's price.
    QTest::newRow("selling price as a text") << "/orderItems/0/product/sellingPrice"
                                             << "\"117.98819999999999\"";
    QTest::newRow("no table mark") << "/tableNo"
                                   << "\"-1\"";
    QTest::newRow("payment of nothing") << "/modeOfPayment"
                                        << "[{\"mode\": \"Cash\", \"amount\": \"0\"}]";
    // Exactly 200 characters; the row with 201 is refused, so the limit itself is still allowed.
    QTest::newRow("name at its limit") << "/orderItems/0/product/name" << longText(200);
    QTest::newRow("address at its limit") << "/businessAddress" << longText(500);
    // Six digits after the point are as good as three. The lookup below must use the kotId of the
    // changed body to find this order.
    QTest::newRow("kotId with microseconds") << "/kotId"
                                             << "\"2024-03-05 14:07:09.123456\"";
}

void TestBilling::acceptedBodyForms()
{
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    Restaurants shops;
    QVERIFY(shops.isReady());

    const Json body = changed(heldBody("2024-03-05 13:00:00.000", "4"), pointer, value);
    const HttpResult reply = shops.hold(body);
    QVERIFY2(reply.status == 201, qPrintable(reply.message()));
    // Looked up by the body's own kotId, not by the usual one, since one row changes it.
    const Json stored = shops.storedHeld(shops.ownerId, body["kotId"].get<std::string>());
    // The value the row is about comes first, so that a failure points at it before the comparison
    // of the whole body.
    COMPARE_JSON(stored[Json::json_pointer(pointer.toStdString())], body[Json::json_pointer(pointer.toStdString())]);
    // Unchanged as a whole, not only where it differs from the usual body.
    for (const auto &[key, sent] : body.items())
        COMPARE_JSON(stored[key], sent);
}

void TestBilling::onlyTheOrderKeysAreKept_data()
{
    // One test serves both ways of storing, since a create and an update must drop the same keys.
    // The branches below hold the few differences.
    QTest::addColumn<bool>("update");

    QTest::newRow("hold") << false;
    QTest::newRow("update") << true;
}

void TestBilling::onlyTheOrderKeysAreKept()
{
    QFETCH(bool, update);
    Restaurants shops;
    QVERIFY(shops.isReady());
    Json first;
    if (update) {
        const HttpResult created = shops.hold(heldBody(kTimeKotId, "5"));
        QCOMPARE(created.status, 201);
        first = created.json["billingOrder"];
        // So the update time differs: a new millisecond.
        const qint64 lastMillisecond = QDateTime::currentMSecsSinceEpoch();
        // Waits for the clock to move on. Without it both stores could fall into one millisecond
        // and the times would not tell them apart.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > lastMillisecond, kTryMs);
    }
    // Table 6 instead of the first order's 5, so an update that stored nothing would show. `clean`
    // stays as it is for comparison, while `body` gets the extra keys.
    const Json clean = heldBody(kTimeKotId, "6");
    Json body = clean;
    // Keys of the service's own, as another business's record would have them.
    body["_id"] = "65f0aa00000000000000ffff";
    body["user"] = shops.otherId.toStdString();
    body["createdAt"] = "2020-01-01T00:00:00.000Z";
    body["updatedAt"] = "2020-01-01T00:00:00.000Z";
    // Neither the 7 sent here nor the ids and times above may reach the record: the service sets
    // its own keys itself.
    body["__v"] = 7;
    // An unknown key at the top is dropped with all it holds, even a list nested 20 deep. The same
    // list inside a line would be refused.
    body["discountCoupon"] = Json{{"code", "FREE"}, {"nested", Json::parse(nestedList(20).toStdString())}};
    // Unknown plain values in a line or in its product are also dropped without an error, so the
    // stored lines equal those of `clean`.
    body["orderItems"][0]["tip"] = 50;
    body["orderItems"][1]["product"]["colour"] = "gold";
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    const HttpResult reply = update ? shops.update(kTimeKotId, body, shops.cashier) : shops.hold(body);
    QCOMPARE(reply.status, update ? 200 : 201);
    const Json stored = shops.storedHeld(shops.ownerId, kTimeKotId);
    COMPARE_JSON(reply.json["billingOrder"], stored);
    QStringList keys;
    for (const auto &[key, value] : stored.items())
        keys.append(QString::fromStdString(key));
    // QStringList compares position by position, so this fixes the order of the keys too: first
    // the order's keys as the till sends them, then the five the service adds. A missing,
    // additional or moved key fails here.
    QCOMPARE(keys,
             (QStringList{"userName", "subUserName", "orderReady", "id", "kotId", "orderItems", "modeOfPayment",
                          "party", "reciverName", "businessName", "businessAddress", "gst", "tableNo", "_id", "user",
                          "createdAt", "updatedAt", "__v"}));
    // The revision is the service's own: 0 when made, one more at each store.
    COMPARE_JSON(stored["__v"], update ? 1 : 0);
    // The order keys and the lines as the till wrote them, nothing more.
    for (const auto &[key, value] : clean.items())
        COMPARE_JSON(stored[key], value);
    // The body claimed the other business as its user; the record belongs to the business of the
    // session.
    QCOMPARE(jsonString(stored["user"]), shops.ownerId);
    QVERIFY(isRecordId(stored["_id"]));
    QVERIFY(stored["_id"] != body["_id"]);
    const QDateTime updatedAt = QDateTime::fromString(jsonString(stored["updatedAt"]), Qt::ISODateWithMs);
    QVERIFY(updatedAt.toMSecsSinceEpoch() >= before - 1);
    // An update keeps the identity and creation time of the first store, and only the update time
    // and the revision move on.
    if (update) {
        COMPARE_JSON(stored["_id"], first["_id"]);
        COMPARE_JSON(stored["createdAt"], first["createdAt"]);
    } else {
        COMPARE_JSON(stored["createdAt"], stored["updatedAt"]);
    }
    QCOMPARE(shops.heldRows(), 1);
    // The claimed user did not put the order on the other business's board either.
    COMPARE_JSON(shops.heldOrders(shops.other), Json::array());
}

void TestBilling::takenKotIdConflicts()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.hold(heldBody(kTimeKotId, "5")).status, 201);

    // A second till holding under the same kotId does not replace or merge the first order.
    const HttpResult again = shops.hold(heldBody(kTimeKotId, "9"), shops.cashier);
    // Table 9 differs from the stored 5, so this is another order under the same kotId and not a
    // repeat of the first. A repeat with the same content is answered with 201.
    QCOMPARE(again.status, 409);
    QCOMPARE(again.message(), QStringLiteral("A held order with this kotId already exists"));
    QCOMPARE(shops.heldRows(), 1);
    QCOMPARE(jsonString(shops.storedHeld(shops.ownerId, kTimeKotId)["tableNo"]), QStringLiteral("5"));

    // The kotId is unique within a business only.
    QCOMPARE(
        shops
            .hold(heldBody(kTimeKotId, "1", Json::array({heldLine(kOtherDal, "Dal Makhani", 1.0, 180.0)})), shops.other)
            .status,
        201);
    QCOMPARE(jsonString(shops.storedHeld(shops.otherId, kTimeKotId)["tableNo"]), QStringLiteral("1"));
}

// A create whose answer was lost, or that the till's network layer sent again,
// is answered as the first was, with the order as it stands.
void TestBilling::repeatedCreateAnswersTheOrderStored()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    const Json body = heldBody(kTimeKotId, "5");
    const HttpResult created = shops.hold(body);
    QCOMPARE(created.status, 201);
    // The ETag is the revision in double quotes, as HTTP writes its tags; a till sends it back in
    // If-Match.
    QCOMPARE(created.header("ETag"), QByteArray("\"0\""));

    // Comes from another user of the same business. What makes it a repeat is the business, the
    // kotId and the content, not who sends it.
    const HttpResult again = shops.hold(body, shops.cashier);
    QCOMPARE(again.status, 201);
    QCOMPARE(again.message(), QStringLiteral("Billing order created"));
    COMPARE_JSON(again.json["billingOrder"], created.json["billingOrder"]);
    QCOMPARE(again.header("ETag"), QByteArray("\"0\""));
    // The repeat was answered with 201 but added no second row.
    QCOMPARE(shops.heldRows(), 1);

    // Stored over since by another till: the repeat gets the order as it is now.
    Json moved = body;
    // Changes the stored order, so that it no longer equals the body of the first create.
    moved["tableNo"] = "8";
    QCOMPARE(shops.update(kTimeKotId, moved, shops.owner, "\"0\"").status, 200);
    // The body still says table 5 while the stored order says 8. It counts as a repeat all the
    // same, so the service has to recognise it by what was first sent and not by comparing it with
    // the present record. It also must not write table 5 back.
    const HttpResult late = shops.hold(body);
    QCOMPARE(late.status, 201);
    COMPARE_JSON(late.json["billingOrder"], shops.storedHeld(shops.ownerId, kTimeKotId));
    QCOMPARE(jsonString(late.json["billingOrder"]["tableNo"]), QStringLiteral("8"));
    QCOMPARE(late.header("ETag"), QByteArray("\"1\""));
    QCOMPARE(shops.heldRows(), 1);

    // Another order under the kotId is still no repeat.
    QCOMPARE(shops.hold(heldBody(kTimeKotId, "9")).status, 409);
    QCOMPARE(shops.heldRows(), 1);
}

void TestBilling::storeOverAnOlderRevisionIsRefused_data()
{
    QTest::addColumn<QByteArray>("ifMatch"); // sent when the order is at revision 1
    QTest::addColumn<bool>("stored");

    // The order is at revision 1 when the tag is sent. A row that stores takes it to 2; a refused
    // one leaves it at 1.
    QTest::newRow("the revision read") << QByteArray("\"1\"") << true;
    // If-Match may list several tags, and one that fits is enough.
    QTest::newRow("among others") << QByteArray("\"7\", \"1\"") << true;
    QTest::newRow("any revision") << QByteArray("*") << true;
    QTest::newRow("an older revision") << QByteArray("\"0\"") << false;
    // A revision that does not exist yet is refused like an old one: the tags must be equal, it is
    // not enough to be at least as new.
    QTest::newRow("a later revision") << QByteArray("\"2\"") << false;
    // HTTP compares If-Match strongly, so a weak tag does not match even when its number is right.
    QTest::newRow("a weak tag") << QByteArray("W/\"1\"") << false;
    // A bare 1 is no HTTP tag. It is answered as a tag that does not match, with 412, and not as a
    // malformed request.
    QTest::newRow("no quotes") << QByteArray("1") << false;
}

// Two tills on one order: the one that read it before the other stored is
// refused with the order as it is now, and stores its change over that.
void TestBilling::storeOverAnOlderRevisionIsRefused()
{
    QFETCH(QByteArray, ifMatch);
    QFETCH(bool, stored);
    Restaurants shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.hold(heldBody(kTimeKotId, "5")).status, 201);
    // The other till takes Paneer Tikka to 3 and moves the table.
    const Json other = heldBody(
        kTimeKotId, "6",
        Json::array({heldLine(kPaneerTikka, "Paneer Tikka", 3.0), heldLine(kButterNaan, "Butter Naan", 3.0, 40.0)}));
    // Takes the order from revision 0 to 1, which is the state the rows are written for.
    const HttpResult first = shops.update(kTimeKotId, other, shops.cashier, "\"0\"");
    QCOMPARE(first.status, 200);
    QCOMPARE(first.header("ETag"), QByteArray("\"1\""));
    COMPARE_JSON(first.json["billingOrder"]["__v"], 1);
    const Json before = shops.storedHeld(shops.ownerId, kTimeKotId);

    // Differs from the other till's order in its lines, table and ready mark, so any mixing of the
    // two would show.
    Json mine = heldBody(kTimeKotId, "5", Json::array({heldLine(kMasalaDosa, "Masala Dosa", 1.0, 120.0)}));
    mine["orderReady"] = true;
    const HttpResult reply = shops.update(kTimeKotId, mine, shops.owner, ifMatch);
    const Json after = shops.storedHeld(shops.ownerId, kTimeKotId);
    // Rows whose tag fits end here; the checks after this block are for refused stores only.
    if (stored) {
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("ETag"), QByteArray("\"2\""));
        COMPARE_JSON(after["orderItems"], mine["orderItems"]);
        COMPARE_JSON(after["__v"], 2);
        return;
    }
    QCOMPARE(reply.status, 412);
    QCOMPARE(reply.message(),
             QStringLiteral("The held order has changed since it was read; store the change over "
                            "the order as it is now"));
    // The order as it is, to store the change over, and nothing of the refused one.
    COMPARE_JSON(reply.json["billingOrder"], before);
    QCOMPARE(reply.header("ETag"), QByteArray("\"1\""));
    COMPARE_JSON(after, before);

    // A till that sends no revision stores as sent, as before revisions were kept.
    const HttpResult blind = shops.update(kTimeKotId, mine, shops.owner);
    QCOMPARE(blind.status, 200);
    QCOMPARE(blind.header("ETag"), QByteArray("\"2\""));
    COMPARE_JSON(shops.storedHeld(shops.ownerId, kTimeKotId)["orderItems"], mine["orderItems"]);
    // The list gives each order its revision.
    COMPARE_JSON(shops.heldOrders(shops.owner)[0]["__v"], 2);
}

// A store whose answer was lost is sent again as it went, its revision old by
// then: it went through the first time, and is answered with the order as it is.
void TestBilling::storeSentAgainIsKnown()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.hold(heldBody(kTimeKotId, "5")).status, 201);
    const Json mine = heldBody(kTimeKotId, "6");
    // Moves the order from revision 0 to 1 under the key "store-1". The key marks this one store,
    // so that the same request can be recognised later.
    QCOMPARE(shops.update(kTimeKotId, mine, shops.owner, "\"0\"", "store-1").status, 200);
    // Another till stores over it.
    const Json other = heldBody(kTimeKotId, "7");
    QCOMPARE(shops.update(kTimeKotId, other, shops.cashier, "\"1\"", "store-2").status, 200);

    // Its If-Match of "0" is two revisions old and would be refused with 412. Key and body are
    // those of the first store, so the service must look at the key before the revision.
    const HttpResult again = shops.update(kTimeKotId, mine, shops.owner, "\"0\"", "store-1");
    QCOMPARE(again.status, 200);
    // Still revision 2 and table 7: the repeat is answered as done but does not put table 6 back
    // over the other till's change.
    QCOMPARE(again.header("ETag"), QByteArray("\"2\""));
    COMPARE_JSON(again.json["billingOrder"], shops.storedHeld(shops.ownerId, kTimeKotId));
    QCOMPARE(jsonString(again.json["billingOrder"]["tableNo"]), QStringLiteral("7"));

    // The key with another order is the till's fault; a key of blanks is no key.
    QCOMPARE(shops.update(kTimeKotId, heldBody(kTimeKotId, "9"), shops.owner, "\"2\"", "store-1").status, 422);
    // This key has a blank inside it and is refused as malformed, though the body and revision
    // would do.
    QCOMPARE(shops.update(kTimeKotId, mine, shops.owner, "\"2\"", "store 3").status, 400);
    // Neither of the two refused requests made a new revision.
    COMPARE_JSON(shops.storedHeld(shops.ownerId, kTimeKotId)["__v"], 2);
}

void TestBilling::updateReplacesTheOrder()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    const HttpResult created = shops.hold(heldBody(kTimeKotId, "5"));
    QCOMPARE(created.status, 201);
    const Json first = created.json["billingOrder"];

    // Edited in the cart: naan removed, dosa added, marked ready, table moved; the gst key left out.
    Json body = heldBody(
        kTimeKotId, "6",
        Json::array({heldLine(kPaneerTikka, "Paneer Tikka", 1.5), heldLine(kMasalaDosa, "Masala Dosa", 2.0, 120.0)}));
    body["orderReady"] = true;
    // An update replaces the whole order, it does not merge. A key left out must be gone from the
    // record and not keep its earlier value.
    body.erase("gst");
    // So the update time differs: a new millisecond.
    const qint64 lastMillisecond = QDateTime::currentMSecsSinceEpoch();
    // The update time is compared below with a strict greater-than, so the clock has to have moved
    // since the create.
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > lastMillisecond, kTryMs);
    const HttpResult reply = shops.update(kTimeKotId, body, shops.cashier);
    QCOMPARE(reply.status, 200);

    const Json stored = shops.storedHeld(shops.ownerId, kTimeKotId);
    COMPARE_JSON(reply.json["billingOrder"], stored);
    for (const auto &[key, value] : body.items())
        COMPARE_JSON(stored[key], value);
    QVERIFY(!stored.contains("gst"));
    // The record is the same one, with its id and creation time, although a different user stored
    // over it.
    COMPARE_JSON(stored["_id"], first["_id"]);
    COMPARE_JSON(stored["createdAt"], first["createdAt"]);
    QVERIFY(QDateTime::fromString(jsonString(stored["updatedAt"]), Qt::ISODateWithMs)
            > QDateTime::fromString(jsonString(first["updatedAt"]), Qt::ISODateWithMs));
    QCOMPARE(shops.heldRows(), 1);

    // A body without its kotId updates the order of the path.
    body.erase("kotId");
    body["tableNo"] = "8";
    QCOMPARE(shops.update(kTimeKotId, body, shops.owner).status, 200);
    const Json again = shops.storedHeld(shops.ownerId, kTimeKotId);
    QCOMPARE(jsonString(again["kotId"]), QString::fromStdString(kTimeKotId));
    QCOMPARE(jsonString(again["tableNo"]), QStringLiteral("8"));
}

void TestBilling::updateRefusals_data()
{
    // This is the kotId of the path. The test builds the body with the same one, so path and body
    // agree unless a row changes the body's.
    QTest::addColumn<QByteArray>("kotId");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QByteArray held = QByteArray::fromStdString(kTimeKotId);
    // Path and body name the same kotId here, so the request passes the check that they agree and
    // fails only because no such order exists.
    QTest::newRow("unknown kotId") << QByteArray("2024-03-05 14:07:09.999") << "/kotId"
                                   << "\"2024-03-05 14:07:09.999\"" << 404 << "Billing order not found";
    // The path names the held order and the body another kotId. An update cannot give an order a
    // new kotId.
    QTest::newRow("kotId of the body differs")
        << held << "/kotId"
        << "\"2024-03-05 14:07:10.000\"" << 400 << "\"kotId\" does not match the held order being updated";
    // From here on the rows show that an update checks its body as a create does, with a few
    // samples of the create's rows.
    QTest::newRow("malformed line") << held << "/orderItems/0/price"
                                    << "" << 400 << "\"orderItems[0].price\" is required";
    QTest::newRow("lines missing") << held << "/orderItems"
                                   << "" << 400 << "\"orderItems\" is required";
    QTest::newRow("quantity huge") << held << "/orderItems/1/quantity"
                                   << "1e23" << 400 << "\"orderItems[1].quantity\" must be at most 1000000";
    QTest::newRow("sub-user name too long")
        << held << "/subUserName" << longText(201) << 400 << "\"subUserName\" must be at most 200 characters";
    QTest::newRow("product name with a control character")
        << held << "/orderItems/0/product/name"
        << "\"Tikka\\u0000\"" << 400 << "\"orderItems[0].product.name\" must not contain control characters";
    QTest::newRow("nested value in a line") << held << "/orderItems/1/extra" << nestedList(25) << 400
                                            << "\"orderItems[1].extra\" must be a text, a number, true, false or null";
    QTest::newRow("product of another business")
        << held << "/orderItems/0/product/_id"
        << "\"65f0c0ffee0000000000b001\"" << 400 << "\"orderItems[0].product\" is not a product of this business";
    QTest::newRow("product unknown") << held << "/orderItems/1/product/_id"
                                     << "\"ffffffffffffffffffffffff\"" << 400
                                     << "\"orderItems[1].product\" is not a product of this business";
}

// The board marks a held order ready and moves it to another table by sending
// it back whole, also when one of its products was deleted meanwhile.
void TestBilling::productGoneFromTheCatalogueStaysOnItsOrder()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.hold(heldBody(kTimeKotId, "5")).status, 201);
    // The order still names Butter Naan as item 1 when the product leaves the catalogue.
    QCOMPARE(shops.removeProduct(kButterNaan).status, 200);

    Json ready = heldBody(kTimeKotId, "6");
    ready["orderReady"] = true;
    // The update is accepted because the stored order already holds the gone product. Checking
    // each line against the catalogue alone would leave such an order impossible to mark ready or
    // move.
    const HttpResult marked = shops.update(kTimeKotId, ready, shops.owner);
    QVERIFY2(marked.status == 200, marked.body.constData());
    COMPARE_JSON(shops.storedHeld(shops.ownerId, kTimeKotId)["orderReady"], true);

    // A gone product is not added to an order that did not hold it, nor held anew.
    QCOMPARE(shops.removeProduct(kMasalaDosa).status, 200);
    Json added = ready;
    // Becomes item 2. Masala Dosa was not on the order before and is gone from the catalogue, so
    // there is no ground to accept it.
    added["orderItems"].push_back(heldLine(kMasalaDosa, "Masala Dosa", 1.0, 120.0));
    const HttpResult refused = shops.update(kTimeKotId, added, shops.owner);
    QCOMPARE(refused.status, 400);
    // The message names item 2 and not item 1, although both products are gone: the naan was on
    // the order before.
    QCOMPARE(refused.message(), QStringLiteral("\"orderItems[2].product\" is not a product of this business"));
    // A new order has no earlier lines to rely on, so here the naan, item 1, is refused.
    const HttpResult again = shops.hold(heldBody("2024-03-05 15:00:00.000", "8"));
    QCOMPARE(again.status, 400);
    QCOMPARE(again.message(), QStringLiteral("\"orderItems[1].product\" is not a product of this business"));
    QCOMPARE(shops.heldRows(), 1);
}

void TestBilling::updateRefusals()
{
    QFETCH(QByteArray, kotId);
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(int, status);
    QFETCH(QString, message);
    Restaurants shops;
    QVERIFY(shops.isReady());
    // The held order that must come through each refusal untouched. For the row with the unknown
    // kotId it shows that no other order is changed instead.
    QCOMPARE(shops.hold(heldBody(kTimeKotId, "5")).status, 201);
    const Json before = shops.storedHeld(shops.ownerId, kTimeKotId);

    // The body says table 9 where the held order says 5, so a partly applied update would be seen
    // in the record.
    const HttpResult reply = shops.update(kotId.toStdString(),
                                          changed(heldBody(kotId.toStdString(), "9"), pointer, value), shops.owner);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.message(), message);
    COMPARE_JSON(shops.storedHeld(shops.ownerId, kTimeKotId), before);
    QCOMPARE(shops.heldRows(), 1);
}

void TestBilling::timeKotIdAddressedAsOneSegment()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    // Encoded by the till as one path segment: the space as %20, a slash as %2F. A
    // new order takes the till's time form; other texts are orders stored before.
    for (const std::string &kotId : {kTimeKotId, std::string("T5/2024-03-05 14:07"), std::string("Tisch 5 – Ecke")}) {
        // Only the first kotId has the till's time form and can be held through the route. The
        // other two, one with a slash and one with a character outside ASCII, are put into the
        // store directly.
        if (kotId == kTimeKotId)
            QCOMPARE(shops.hold(heldBody(kotId, "5")).status, 201);
        else
            shops.storeAsBefore(kotId, heldBody(kotId, "5"));
        Json body = heldBody(kotId, "5");
        body["orderReady"] = true;
        // The update must work for kotIds that a create would refuse, because such orders may
        // already be stored.
        QCOMPARE(shops.update(kotId, body, shops.owner).status, 200);
        COMPARE_JSON(shops.storedHeld(shops.ownerId, kotId)["orderReady"], true);
        // Also leaves the table empty for the next kotId, and lets the same kotId be held again
        // below.
        QCOMPARE(shops.remove(kotId, shops.owner).status, 200);
        QVERIFY(shops.storedHeld(shops.ownerId, kotId).is_null());
    }
    // Fixes the encoding itself: the blank becomes %20 and each colon %3A, while the hyphens and
    // the point stay.
    QCOMPARE(segment(kTimeKotId), QByteArray("2024-03-05%2014%3A07%3A09.123456"));
    // Colons left as they are reach the same order.
    QCOMPARE(shops.hold(heldBody(kTimeKotId, "5")).status, 201);
    QCOMPARE(shops.fixture.api("DELETE", "/billingOrder/2024-03-05%2014:07:09.123456", Json(), shops.owner).status,
             200);
}

void TestBilling::deleteRemovesOnlyThatOrder()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.hold(heldBody("2024-03-05 12:00:00.000", "3")).status, 201);
    QCOMPARE(shops.hold(heldBody("2024-03-05 12:30:00.000", "5")).status, 201);
    // Gives the first order a kitchen ticket under the same kotId, to see what the delete leaves
    // behind.
    QCOMPARE(
        shops.fixture
            .api("POST", "/kot/new",
                 Json{{"kotId", "2024-03-05 12:00:00.000"},
                      {"item",
                       Json::array({Json{
                           {"name", "Paneer Tikka"}, {"quantity", 2.0}, {"createdAt", "2024-03-05 12:00:00.100"}}})}},
                 shops.owner)
            .status,
        201);

    // A cashier may delete an order the owner held.
    const HttpResult reply = shops.remove("2024-03-05 12:00:00.000", shops.cashier);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.message(), QStringLiteral("Billing order deleted"));
    // The later order is still listed, so the delete went by the full kotId.
    QCOMPARE(kotIdsOf(shops.heldOrders(shops.owner)), QStringList{"2024-03-05 12:30:00.000"});
    // Its ticket stays for the KOT history.
    const HttpResult ticket = shops.fixture.apiGet("/kot/" + segment("2024-03-05 12:00:00.000"), shops.owner);
    QCOMPARE(ticket.status, 200);
    QCOMPARE(ticket.json["kot"]["item"].size(), size_t(1));

    // A second delete finds nothing and is answered with 404, not with a repeated success.
    const HttpResult again = shops.remove("2024-03-05 12:00:00.000", shops.owner);
    QCOMPARE(again.status, 404);
    QCOMPARE(again.message(), QStringLiteral("Billing order not found"));
}

void TestBilling::heldOrdersAreScopedToTheBusiness()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.hold(heldBody(kTimeKotId, "5")).status, 201);
    const Json before = shops.storedHeld(shops.ownerId, kTimeKotId);

    // An empty list, not a refusal: the other business has a valid session and simply no orders.
    COMPARE_JSON(shops.heldOrders(shops.other), Json::array());
    // The body is built from the first business's products, yet the answer is 404 and not 400. The
    // missing order decides, and the reply does not show that another business has one under this
    // kotId.
    const HttpResult update = shops.update(kTimeKotId, heldBody(kTimeKotId, "1"), shops.other);
    QCOMPARE(update.status, 404);
    QCOMPARE(update.message(), QStringLiteral("Billing order not found"));
    QCOMPARE(shops.remove(kTimeKotId, shops.other).status, 404);

    COMPARE_JSON(shops.storedHeld(shops.ownerId, kTimeKotId), before);
    QCOMPARE(kotIdsOf(shops.heldOrders(shops.owner)), QStringList{QString::fromStdString(kTimeKotId)});
}

void TestBilling::listIsOldestFirst()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    // Held in this order; the kotIds' own order differs on purpose.
    const QStringList held{"2024-03-05 12:30:00.000", "2024-03-05 12:00:00.000", "2024-03-05 13:15:00.000"};
    for (const QString &kotId : held)
        QCOMPARE(shops.hold(heldBody(kotId.toStdString(), "2")).status, 201);
    QCOMPARE(kotIdsOf(shops.heldOrders(shops.owner)), held);
}

void TestBilling::pathLetterCase_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");

    // The routes are exact about letter case. Creating and updating use "billingorder"; listing
    // and deleting use "billingOrder". Each row takes the other spelling.
    QTest::newRow("create with a capital O") << QByteArray("POST") << QByteArray("/billingOrder/new");
    QTest::newRow("update with a capital O")
        << QByteArray("PUT") << QByteArray("/billingOrder/2024-03-05%2012:00:00.000");
    QTest::newRow("list in lower case") << QByteArray("GET") << QByteArray("/billingorder/all");
    QTest::newRow("delete in lower case")
        << QByteArray("DELETE") << QByteArray("/billingorder/2024-03-05%2012:00:00.000");
    QTest::newRow("QR list in lower case") << QByteArray("GET") << QByteArray("/qrorder/all");
    QTest::newRow("QR reject in lower case")
        << QByteArray("DELETE") << QByteArray("/qrorder/reject/65f0aa0000000000000000e1");
    QTest::newRow("ticket in upper case") << QByteArray("GET") << QByteArray("/KOT/2024-03-05%2012:00:00.000");
}

void TestBilling::pathLetterCase()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    Restaurants shops;
    QVERIFY(shops.isReady());
    // Put in so that the update, delete and ticket rows name a kotId that exists; a route found by
    // mistake would then do something visible.
    QCOMPARE(shops.hold(heldBody("2024-03-05 12:00:00.000", "3")).status, 201);

    const HttpResult reply = shops.fixture.api(method, path, heldBody("2024-03-05 12:00:00.000", "3"), shops.owner);
    QCOMPARE(reply.status, 404);
    // The message tells a wrong path from a missing order, which is also a 404 but says "Billing
    // order not found".
    QCOMPARE(reply.message(), QStringLiteral("Route not found"));
    // Neither a second order was made nor the first one deleted.
    QCOMPARE(shops.heldRows(), 1);
}

void TestBilling::everyRouteNeedsSession_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");

    // These paths are spelled as the service knows them, in contrast to the letter case rows. The
    // QR ids name no stored order: the session is asked for before anything is looked up, so the
    // answer is still 401.
    QTest::newRow("create") << QByteArray("POST") << QByteArray("/billingorder/new");
    QTest::newRow("update") << QByteArray("PUT") << QByteArray("/billingorder/2024-03-05%2012:00:00.000");
    QTest::newRow("list") << QByteArray("GET") << QByteArray("/billingOrder/all");
    QTest::newRow("delete") << QByteArray("DELETE") << QByteArray("/billingOrder/2024-03-05%2012:00:00.000");
    QTest::newRow("QR list") << QByteArray("GET") << QByteArray("/qrOrder/all");
    QTest::newRow("QR accept") << QByteArray("POST") << QByteArray("/qrOrder/accept/65f0aa0000000000000000e1");
    QTest::newRow("QR reject") << QByteArray("DELETE") << QByteArray("/qrOrder/reject/65f0aa0000000000000000e1");
    QTest::newRow("ticket create") << QByteArray("POST") << QByteArray("/kot/new");
    QTest::newRow("ticket append") << QByteArray("PUT") << QByteArray("/kot/2024-03-05%2012:00:00.000");
    QTest::newRow("ticket read") << QByteArray("GET") << QByteArray("/kot/2024-03-05%2012:00:00.000");
}

void TestBilling::everyRouteNeedsSession()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    Restaurants shops;
    QVERIFY(shops.isReady());
    // Exists so that the update and delete rows would have an order to act on.
    QCOMPARE(shops.hold(heldBody("2024-03-05 12:00:00.000", "3")).status, 201);

    // No credentials are given, so the request goes out without a session.
    const HttpResult reply = shops.fixture.api(method, path, heldBody("2024-03-05 12:00:00.000", "3"));
    QCOMPARE(reply.status, 401);
    // The same request with a token the service did not issue must end the same way as one with no
    // session at all.
    const HttpResult forged = shops.fixture.api(method, path, heldBody("2024-03-05 12:00:00.000", "3"),
                                                Credentials{"not-a-token", {}});
    QCOMPARE(forged.status, 401);
    QCOMPARE(shops.heldRows(), 1);
}

void TestBilling::qrOrderAcceptedBecomesHeld()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The later order is added first, and the earlier one after it, so the list below can only be
    // right if it goes by time and not by insertion.
    const Json second = shops.addQrOrder(shops.ownerId, "2", now - 1000);
    const Json first = shops.addQrOrder(shops.ownerId, "9", now - 60000);
    // Waits at the other business, and must neither appear in the first one's list nor be touched
    // by its accept.
    shops.addQrOrder(shops.otherId, "4", now);

    const Json waiting = shops.qrOrders(shops.owner);
    QCOMPARE(waiting.size(), size_t(2));
    COMPARE_JSON(waiting[0], first);
    COMPARE_JSON(waiting[1], second);
    QVERIFY(isRecordId(first["_id"]));
    QVERIFY(QDateTime::fromString(jsonString(first["createdAt"]), Qt::ISODateWithMs).isValid());

    const std::string kotId = "2024-03-05 14:20:31.004";
    // The accept sends only the kotId. Lines and table come from the QR order that the service
    // already has.
    const HttpResult reply = shops.fixture.api("POST", "/qrOrder/accept/" + segment(first["_id"].get<std::string>()),
                                               Json{{"kotId", kotId}}, shops.cashier);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.message(), QStringLiteral("QR order accepted"));

    const Json remaining = shops.qrOrders(shops.owner);
    // Accepting moves the order: it leaves the waiting list as it enters the held one.
    QCOMPARE(remaining.size(), size_t(1));
    COMPARE_JSON(remaining[0]["_id"], second["_id"]);

    const Json held = shops.heldOrders(shops.owner);
    QCOMPARE(held.size(), size_t(1));
    COMPARE_JSON(held[0], reply.json["billingOrder"]);
    QCOMPARE(jsonString(held[0]["kotId"]), QString::fromStdString(kotId));
    COMPARE_JSON(held[0]["orderItems"], first["orderItems"]);
    COMPARE_JSON(held[0]["tableNo"], first["tableNo"]);
    QVERIFY(isRecordId(held[0]["_id"]));
    // The held order is a record of its own, with a new id.
    QVERIFY(held[0]["_id"] != first["_id"]);
    // The held order now behaves like any other: the board can mark it ready.
    Json ready = held[0];
    ready["orderReady"] = true;
    QCOMPARE(shops.update(kotId, ready, shops.owner).status, 200);
    QCOMPARE(shops.qrOrders(shops.other).size(), size_t(1));
}

void TestBilling::qrAcceptRefusals_data()
{
    // A row cannot hold the id itself, since the service makes it when the order is added. The
    // test turns this word into an id.
    QTest::addColumn<QString>("order"); // "own", "other's" or "unknown"
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown order") << "unknown"
                                   << "{\"kotId\": \"2024-03-05 14:20:31.004\"}" << 404 << "QR order not found";
    QTest::newRow("another shop's order") << "other's"
                                          << "{\"kotId\": \"2024-03-05 14:20:31.004\"}" << 404 << "QR order not found";
    QTest::newRow("no kotId") << "own"
                              << "{}" << 400 << "\"kotId\" is required";
    QTest::newRow("kotId a number") << "own"
                                    << "{\"kotId\": 5}" << 400 << "\"kotId\" must be a text";
    // Sends zero bytes, which is no JSON object. The answer differs from that for "{}", where the
    // object is there and only the kotId is missing.
    QTest::newRow("no body") << "own"
                             << "" << 400 << "Request body must be a JSON object";
    // This is the kotId that the test holds before the accept; the two have to stay the same for
    // the conflict to arise.
    QTest::newRow("kotId of a held order")
        << "own"
        << "{\"kotId\": \"2024-03-05 12:00:00.000\"}" << 409 << "A held order with this kotId already exists";
}

void TestBilling::qrAcceptRefusals()
{
    QFETCH(QString, order);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    Restaurants shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.hold(heldBody("2024-03-05 12:00:00.000", "3")).status, 201);
    // Taken after the hold and before the accept, to be compared with the list afterwards.
    const Json heldBefore = shops.heldOrders(shops.owner);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const Json own = shops.addQrOrder(shops.ownerId, "9", now);
    const Json others = shops.addQrOrder(shops.otherId, "4", now);

    // Any other word gives an id that no order has.
    const std::string id = order == QLatin1String("own") ? own["_id"].get<std::string>()
        : order == QLatin1String("other's")              ? others["_id"].get<std::string>()
                                                         : std::string("65f0aa0000000000000000e1");
    // Uses the raw request call because the body must go out as the row's bytes, even when they
    // are not JSON. That call needs the full path with "/api/v1" and the cookies given to it.
    const HttpResult reply = shops.fixture.request("POST", "/api/v1/qrOrder/accept/" + segment(id), body.toUtf8(),
                                                   shops.owner.cookies());
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.message(), message);
    // Nothing moved: the QR orders still wait and the held orders are as they were.
    QCOMPARE(shops.qrOrders(shops.owner).size(), size_t(1));
    QCOMPARE(shops.qrOrders(shops.other).size(), size_t(1));
    COMPARE_JSON(shops.heldOrders(shops.owner), heldBefore);
    COMPARE_JSON(shops.heldOrders(shops.other), Json::array());
}

void TestBilling::qrAcceptOfAGoneProductLeavesItWaiting()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    const Json waiting = shops.addQrOrder(shops.ownerId, "9", QDateTime::currentMSecsSinceEpoch());
    // Masala Dosa is the only line of the waiting order, which keeps naming it after the delete.
    QCOMPARE(shops.removeProduct(kMasalaDosa).status, 200);

    const HttpResult reply = shops.fixture.api("POST", "/qrOrder/accept/" + segment(waiting["_id"].get<std::string>()),
                                               Json{{"kotId", "2024-03-05 14:20:31.004"}}, shops.owner);
    // An accept checks the lines as a new hold does. The exception for products already on an
    // order is for held orders only, and this one is not held yet.
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), QStringLiteral("\"orderItems[0].product\" is not a product of this business"));
    // The order stays in the list, so the shop can still see and reject it.
    QCOMPARE(shops.qrOrders(shops.owner).size(), size_t(1));
    COMPARE_JSON(shops.heldOrders(shops.owner), Json::array());
}

void TestBilling::qrRejectRemovesIt()
{
    Restaurants shops;
    QVERIFY(shops.isReady());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const Json rejected = shops.addQrOrder(shops.ownerId, "9", now - 10);
    const Json kept = shops.addQrOrder(shops.ownerId, "2", now);
    const QByteArray path = "/qrOrder/reject/" + segment(rejected["_id"].get<std::string>());

    // The other business gets 404, as for an id that does not exist, and the order stays.
    const HttpResult foreign = shops.fixture.api("DELETE", path, Json(), shops.other);
    QCOMPARE(foreign.status, 404);
    QCOMPARE(shops.qrOrders(shops.owner).size(), size_t(2));

    const HttpResult reply = shops.fixture.api("DELETE", path, Json(), shops.owner);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.message(), QStringLiteral("QR order rejected"));
    const Json waiting = shops.qrOrders(shops.owner);
    QCOMPARE(waiting.size(), size_t(1));
    // Compares the id, so it is clear that the right one of the two was removed.
    COMPARE_JSON(waiting[0]["_id"], kept["_id"]);
    // A reject does not turn the order into a held one.
    COMPARE_JSON(shops.heldOrders(shops.owner), Json::array());

    // Rejected once, the order is gone for good: a second reject and an accept both find nothing.
    QCOMPARE(shops.fixture.api("DELETE", path, Json(), shops.owner).status, 404);
    const HttpResult accept = shops.fixture.api("POST",
                                                "/qrOrder/accept/" + segment(rejected["_id"].get<std::string>()),
                                                Json{{"kotId", "2024-03-05 14:20:31.004"}}, shops.owner);
    QCOMPARE(accept.status, 404);
}

void TestBilling::demoShopHoldsTables()
{
    // Uses the plain service fixture, because the seeding makes the one shop needed here itself.
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QString error;
    const auto seeded = svc::seedDemo(fixture.store(), &error);
    // Requires that the seeding really made the shop on this run; its password comes with the
    // result and is needed for the login.
    QVERIFY2(seeded && seeded->created, qPrintable(error));
    const Credentials demo = fixture.login(svc::kDemoEmail, seeded->password);
    QVERIFY(!demo.token.isEmpty());

    const HttpResult list = fixture.apiGet("/billingOrder/all", demo);
    QCOMPARE(list.status, 200);
    const Json held = list.json["allBillingOrder"];
    QStringList tables;
    for (const Json &order : held)
        tables.append(jsonString(order["tableNo"]));
    // Fixes which tables the demo holds and, as the list is oldest first, the order they were held
    // in.
    QCOMPARE(tables, (QStringList{"3", "5", "7"}));

    for (const Json &order : held) {
        const QString table = jsonString(order["tableNo"]);
        // The seeded kotIds must have the till's form with milliseconds, just as the create route
        // asks of new orders.
        QVERIFY2(QDateTime::fromString(jsonString(order["kotId"]), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid(),
                 qPrintable(table));
        // Sums quantities by product name, so two lines of one product count together, as they do
        // in the ticket.
        QHash<QString, double> lines;
        for (const Json &line : order["orderItems"]) {
            const Json &product = line["product"];
            // Every line is a product of the demo shop, as the till would have sent it.
            const HttpResult found = fixture.apiGet("/inventory/" + segment(product["_id"].get<std::string>()), demo);
            QCOMPARE(found.status, 200);
            COMPARE_JSON(product["name"], found.json["inventory"]["name"]);
            QVERIFY(line["price"].is_number());
            lines[jsonString(product["name"])] += line["quantity"].get<double>();
        }

        // The ticket's entries since the start add up to the order as it stands.
        const HttpResult ticket = fixture.apiGet("/kot/" + segment(order["kotId"].get<std::string>()), demo);
        QCOMPARE(ticket.status, 200);
        QHash<QString, double> recorded;
        for (const Json &entry : ticket.json["kot"]["item"]) {
            // Entries named "Printed" are marks in the ticket and not dishes, so they are left out
            // of the sums.
            if (jsonString(entry["name"]) != QLatin1String("Printed"))
                recorded[jsonString(entry["name"])] += entry["quantity"].get<double>();
        }
        // Both maps must have the same names with the same sums. A dish that was ordered and then
        // fully taken back would stay in `recorded` with 0 and fail here, as the order has no line
        // for it.
        QCOMPARE(recorded, lines);

        // What the board reads back it can store again unchanged (its ready mark does so).
        const HttpResult resent = fixture.api("PUT", "/billingorder/" + segment(order["kotId"].get<std::string>()),
                                              order, demo);
        QVERIFY2(resent.status == 200, qPrintable(table + QLatin1Char(' ') + resent.message()));
    }

    const Json waiting = fixture.apiGet("/qrOrder/all", demo).json["allQrOrder"];
    QCOMPARE(waiting.size(), size_t(2));
    for (const Json &qr : waiting) {
        QVERIFY(isRecordId(qr["_id"]));
        QVERIFY(!qr["orderItems"].empty());
        QVERIFY(QDateTime::fromString(jsonString(qr["createdAt"]), Qt::ISODateWithMs).isValid());
    }
    // The waiting orders of the demo shop must be acceptable too: their products have to be in its
    // catalogue.
    const HttpResult accepted = fixture.api("POST", "/qrOrder/accept/" + segment(waiting[0]["_id"].get<std::string>()),
                                            Json{{"kotId", "2024-03-05 14:20:31.004"}}, demo);
    QCOMPARE(accepted.status, 200);
    // Three seeded tables and the one just accepted.
    QCOMPARE(fixture.apiGet("/billingOrder/all", demo).json["allBillingOrder"].size(), size_t(4));
}

// Provides main() with a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the class with Q_OBJECT is declared in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TestBilling)
#include "tst_billing.moc"
