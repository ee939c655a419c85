/*
 * Places customer orders through the service's API and checks three views of each: the reply to
 * the customer, what the shop's staff see, and the rows in the database. Shops sets up two
 * businesses with products and one ordering key each. Its place helpers send orders under a key,
 * and its reading helpers look with a staff session or straight into a table. Apart from the
 * limiter test, which drives that class alone with a clock moved by hand, every test builds its
 * own Shops and so starts without orders. Each of those tests must check ready() before it uses
 * the products.
 */
#include <string>

#include <QHash>
#include <QSet>
#include <QTest>
#include <QUrl>

#include "api/customerorderlimiter.h"
#include "servicefixture.h"
#include "store/orderingkeystore.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// Fixed notation rounded to two places, as the product's amounts are sent as texts: 2.857 becomes
// "2.86".
std::string twoDecimals(double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

// A product as the product form sends it, its sale parts worked out from its price at 5 %.
Json productBody(const std::string &name, const std::string &price, bool available = true)
{
    // The price has to be a number in text form, since std::stod throws on anything else.
    const double selling = std::stod(price);
    // The price includes the tax, so the base is price × 100 / 105. For "60" the base is 57.14 and
    // the tax 2.86, which splits into two halves of 1.43; the tests below expect these figures.
    const double base = selling * 100 / 105;
    // The purchase side is fixed to match: 20 with 5 % included is 19.05 plus 0.95. The stock of
    // 99999 is a figure no test orders, so shopOnlyTextsIn() can recognise it in a reply.
    return Json{
        {"name", name},
        {"purchasePrice", "20"},
        {"sellingPrice", price},
        {"barCode", nullptr},
        {"quantity", "99999"},
        {"hsn", "996331"},
        {"id", nullptr},
        {"GSTRate", "5"},
        {"saleSGST", twoDecimals((selling - base) / 2)},
        {"saleCGST", twoDecimals((selling - base) / 2)},
        {"saleIGST", twoDecimals(selling - base)},
        {"purchaseSGST", "0.48"},
        {"purchaseCGST", "0.48"},
        {"purchaseIGST", "0.95"},
        {"condition", true},
        {"baseSellingPrice", twoDecimals(base)},
        {"basePurchasePrice", "19.05"},
        {"sellerName", nullptr},
        {"available", available},
        {"GSTincluded", true},
        {"mrp", "100"},
        {"subProducts", Json::array()},
    };
}

// Two shops ready to take orders. The products go in through the API under each owner's session,
// while the ordering keys are issued directly in the store. Each test works on a fresh copy, where
// both keys are still the newest.
struct Shops : TwoBusinessFixture
{
    Shops()
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness)
    {
        dosa = addProduct(owner, "Masala Dosa", "60");
        // Half a rupee in the price makes the rounding of online orders visible.
        coffee = addProduct(owner, "Filter Coffee", "27.5");
        // The one product marked as not available, for the refusal test.
        vada = addProduct(owner, "Medu Vada", "45", false);
        lassi = addProduct(other, "Sweet Lassi", "80");
        // The key store object is only temporary. What it issues lives in the fixture's store, so
        // the key stays valid after this line.
        cafeKey = svc::OrderingKeyStore(fixture.store()).issue(ownerId);
        dhabaKey = svc::OrderingKeyStore(fixture.store()).issue(otherId);
    }

    // Returns the new product's id, which orders refer to. A constructor can't stop a test with
    // QVERIFY, so a failure is only logged here, and an inventory entry without an id gives an
    // empty text for ready() to find.
    std::string addProduct(const Credentials &who, const std::string &name, const std::string &price,
                           bool available = true)
    {
        const HttpResult reply = fixture.api("POST", "/inventory/new", productBody(name, price, available), who);
        if (reply.status != 201)
            qWarning("Product not created: %d %s", reply.status, reply.body.constData());
        return reply.json["inventory"].value("_id", std::string());
    }

    // Without this check an empty product id would show up later as a confusing refusal of an
    // order.
    bool ready() const { return isReady() && !dosa.empty() && !coffee.empty() && !vada.empty() && !lassi.empty(); }

    // Sends the body exactly as given, so tests can also post broken JSON. A null key leaves the
    // header out, whereas an empty key that isn't null sends the header without a value.
    HttpResult place(const QByteArray &path, const QByteArray &body, const QByteArray &key)
    {
        Headers headers;
        if (!key.isNull())
            headers.append({"X-Ordering-Key", key});
        return fixture.apiWithHeaders("POST", path, body, headers);
    }
    HttpResult placeQr(const Json &body, const QByteArray &key)
    {
        return place("/customer/qrOrder", toBytes(body), key);
    }
    HttpResult placeOnline(const Json &body, const QByteArray &key)
    {
        return place("/customer/onlineOrder", toBytes(body), key);
    }
    static QByteArray toBytes(const Json &body) { return QByteArray::fromStdString(body.dump()); }

    // Reads the board with a staff session, not with the ordering key, so it shows only what that
    // session's shop may see.
    Json qrOrders(const Credentials &who) { return fixture.apiGet("/qrOrder/all", who).json["allQrOrder"]; }
    Json onlineOrders(const Credentials &who) { return fixture.apiGet("/myorders", who).json; }
    // Counts the rows of both shops together, past the API, so an order stored under the wrong
    // shop is counted too. A table name can't be bound as a parameter and is pasted into the
    // statement, so pass fixed names only.
    int rows(const char *table)
    {
        return int(fixture.select(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table))).size());
    }

    // Product ids; the first three belong to the first shop and lassi to the second.
    std::string dosa, coffee, vada, lassi;
    QByteArray cafeKey, dhabaKey;
};

// The table is a Json value so that its type is up to the caller. The service accepts only a text,
// hence the quoted default.
Json qrBody(const Json &lines, const Json &tableNo = "4")
{
    return Json{{"tableNo", tableNo}, {"orderItems", lines}};
}

// Taking the quantity as Json keeps whole numbers and fractions as the test wrote them.
Json line(const std::string &productId, const Json &quantity)
{
    return Json{{"productId", productId}, {"quantity", quantity}};
}

// Lists the keys in the order the reply holds them. Comparing the result with a QStringList
// therefore checks the order of the fields as well as their names.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys.append(QString::fromStdString(item.key()));
    return keys;
}

// The texts a reply to a customer must not hold: the shop's own figures and its id.
QStringList shopOnlyTextsIn(const QByteArray &reply, const QString &businessId)
{
    // Searches the raw reply, so a text is found at any depth. The stock is looked for together
    // with its value, because a bare "quantity" is a legitimate part of an order. The texts found
    // are returned so that a failure names them.
    QStringList found;
    for (const QString &text : {QStringLiteral("purchasePrice"), QStringLiteral("\"quantity\":99999"),
                                QStringLiteral("sellerName"), QStringLiteral("sellerId"), QStringLiteral("batchNumber"),
                                QStringLiteral("\"user\""), QStringLiteral("basePurchasePrice"), businessId}) {
        if (QString::fromUtf8(reply).contains(text))
            found.append(text);
    }
    return found;
}

} // namespace

class TestCustomerOrders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orderingNeedsTheShopsKey_data();
    void orderingNeedsTheShopsKey();
    void qrOrderWaitsOnItsOwnShopsBoard();
    void qrOrderIsAcceptedLikeAnyOther();
    void aProductNamedTwiceIsOneLine();
    void badQrOrdersStoreNothing_data();
    void badQrOrdersStoreNothing();
    void unavailableProductIsRefused();
    void onlineOrderIsPendingAtCataloguePrices();
    void badOnlineOrdersStoreNothing_data();
    void badOnlineOrdersStoreNothing();
    void quantitiesToThreeDecimals_data();
    void quantitiesToThreeDecimals();
    void repliesShowTheCustomerOnlyTheMenu();
    void aKeyPlacesABoundedNumberOfOrdersAMinute();
    void limiterCountsTheLastMinute();
    void aTableHasABoundedNumberOfWaitingOrders();
};

void TestCustomerOrders::orderingNeedsTheShopsKey_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("key"); // "none", "old", "session", or the key's text

    // Both ways of ordering must turn away the same keys, so every case is added once for each
    // path.
    for (const char *name : {"/customer/qrOrder", "/customer/onlineOrder"}) {
        const QByteArray path(name);
        QTest::addRow("%s without a key", name) << path << QStringLiteral("none");
        QTest::addRow("%s with an empty key", name) << path << QString();
        QTest::addRow("%s with a made-up key", name) << path << QStringLiteral("bm90LWEtcmVhbC1rZXk");
        QTest::addRow("%s with the key that was replaced", name) << path << QStringLiteral("old");
        // A session is no ordering key: the shop's own token does not stand in for one.
        QTest::addRow("%s with the shop's session token", name) << path << QStringLiteral("session");
    }
}

// Apart from the key, each request is valid, so the 401 can only come from the key.
void TestCustomerOrders::orderingNeedsTheShopsKey()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, key);
    Shops shops;
    QVERIFY(shops.ready());
    // The column holds either a literal key or a marker. Markers are swapped for real values here,
    // because the shop's keys and session exist only after Shops has been built.
    QByteArray sent = key.toUtf8();
    if (key == QLatin1String("none"))
        sent = QByteArray();
    if (key == QLatin1String("old")) {
        // The key is kept first and then a new one is issued, which makes the kept key the
        // replaced one.
        sent = shops.cafeKey;
        svc::OrderingKeyStore(shops.fixture.store()).issue(shops.ownerId);
    }
    if (key == QLatin1String("session"))
        sent = shops.owner.token;
    // The two kinds of order name their fields differently: a table with orderItems, or a consumer
    // with items.
    const Json body = path.endsWith("qrOrder")
        ? qrBody(Json::array({line(shops.dosa, 1)}))
        : Json{{"consumer", "Latha"}, {"items", Json::array({line(shops.dosa, 1)})}};

    const HttpResult reply = shops.place(path, Shops::toBytes(body), sent);
    QCOMPARE(reply.status, 401);
    // The message is the same in every row, so the reply doesn't tell a missing key from one that
    // was replaced.
    QCOMPARE(reply.message(), QStringLiteral("A valid ordering key is required"));
    QCOMPARE(shops.rows("qr_orders"), 0);
    QCOMPARE(shops.rows("online_orders"), 0);
}

void TestCustomerOrders::qrOrderWaitsOnItsOwnShopsBoard()
{
    Shops shops;
    QVERIFY(shops.ready());
    // Names and prices the customer sends are not the shop's: they are not taken.
    Json body = qrBody(Json::array({line(shops.dosa, 2), line(shops.coffee, 1.5)}), " 12 ");
    // Both fields are added to an otherwise good line. The order is still accepted, but the values
    // must not reach the board.
    body["orderItems"][0]["price"] = 1;
    body["orderItems"][0]["name"] = "Free Dosa";

    const HttpResult placed = shops.placeQr(body, shops.cafeKey);
    QCOMPARE(placed.status, 201);
    QCOMPARE(placed.message(), QStringLiteral("QR order placed"));

    // Held in a variable because the references below point into it.
    const Json waiting = shops.qrOrders(shops.owner);
    QCOMPARE(waiting.size(), size_t(1));
    const Json &order = waiting[0];
    COMPARE_JSON(order["_id"], placed.json["qrOrder"]["_id"]);
    // The table was sent as " 12 " and is stored without the outer spaces.
    COMPARE_JSON(order["tableNo"], "12");
    COMPARE_JSON(order["orderReady"], false);
    QCOMPARE(order["orderItems"].size(), size_t(2));
    const Json &dosa = order["orderItems"][0];
    COMPARE_JSON(dosa["quantity"], 2.0);
    // The catalogue's price, not the 1 that was sent.
    COMPARE_JSON(dosa["price"], 60.0);
    COMPARE_JSON(dosa["product"]["name"], "Masala Dosa");
    COMPARE_JSON(dosa["product"]["_id"], shops.dosa);
    // The tax is that of a single piece, 60 × 5 / 105 = 2.86, although the line orders two.
    COMPARE_JSON(dosa["saleIGST"], "2.86");
    COMPARE_JSON(order["orderItems"][1]["quantity"], 1.5);
    COMPARE_JSON(order["orderItems"][1]["product"]["name"], "Filter Coffee");
    // A cashier of the shop sees it too; the other shop does not.
    QCOMPARE(shops.qrOrders(shops.cashier).size(), size_t(1));
    QCOMPARE(shops.qrOrders(shops.other).size(), size_t(0));

    // The other shop's key places orders for the other shop only, with its own products.
    const HttpResult mixed = shops.placeQr(qrBody(Json::array({line(shops.dosa, 1)})), shops.dhabaKey);
    // The key decides the shop, so a product of the first shop is unknown under the second shop's
    // key, even though its id is real.
    QCOMPARE(mixed.status, 400);
    QCOMPARE(mixed.message(), QStringLiteral("\"orderItems[0].productId\" is not a product of this shop"));
    QCOMPARE(shops.placeQr(qrBody(Json::array({line(shops.lassi, 1)})), shops.dhabaKey).status, 201);
    QCOMPARE(shops.qrOrders(shops.other).size(), size_t(1));
    // The first shop still has just its own order, so neither request under the other key reached
    // its board.
    QCOMPARE(shops.qrOrders(shops.owner).size(), size_t(1));
}

// An order from a customer's phone has to go through the same staff steps as the others: accepting
// it takes it off the waiting board and puts it among the held billing orders.
void TestCustomerOrders::qrOrderIsAcceptedLikeAnyOther()
{
    Shops shops;
    QVERIFY(shops.ready());
    const HttpResult placed = shops.placeQr(qrBody(Json::array({line(shops.dosa, 1)}), "7"), shops.cafeKey);
    QCOMPARE(placed.status, 201);
    // The id becomes part of a URL path, so characters with a meaning there have to be encoded.
    const QByteArray id = QUrl::toPercentEncoding(
        QString::fromStdString(placed.json["qrOrder"]["_id"].get<std::string>()));

    // The ticket id comes from the caller, and the held order must carry it unchanged.
    const HttpResult accepted = shops.fixture.api("POST", "/qrOrder/accept/" + id,
                                                  Json{{"kotId", "2025-03-10 13:05:22.417"}}, shops.owner);
    QCOMPARE(accepted.status, 200);
    const Json held = shops.fixture.apiGet("/billingOrder/all", shops.owner).json["allBillingOrder"];
    QCOMPARE(held.size(), size_t(1));
    COMPARE_JSON(held[0]["kotId"], "2025-03-10 13:05:22.417");
    COMPARE_JSON(held[0]["tableNo"], "7");
    COMPARE_JSON(held[0]["orderItems"][0]["product"]["name"], "Masala Dosa");
    // An accepted order must not stay on the waiting board, or the staff could take it twice.
    QCOMPARE(shops.qrOrders(shops.owner).size(), size_t(0));
}

// Lines for the same product are added up and keep the place of the first: dosa 1, coffee 1, dosa
// 2 becomes dosa 3, coffee 1.
void TestCustomerOrders::aProductNamedTwiceIsOneLine()
{
    Shops shops;
    QVERIFY(shops.ready());
    const Json body = qrBody(Json::array({line(shops.dosa, 1), line(shops.coffee, 1), line(shops.dosa, 2)}));
    QCOMPARE(shops.placeQr(body, shops.cafeKey).status, 201);

    const Json lines = shops.qrOrders(shops.owner)[0]["orderItems"];
    QCOMPARE(lines.size(), size_t(2));
    COMPARE_JSON(lines[0]["product"]["name"], "Masala Dosa");
    COMPARE_JSON(lines[0]["quantity"], 3.0);
    // The product copied into the line carries the quantity as well, and it has to follow the sum
    // instead of the first line's 1.
    COMPARE_JSON(lines[0]["product"]["quantityToBeSold"], 3.0);
    COMPARE_JSON(lines[1]["product"]["name"], "Filter Coffee");
}

// The bodies are written as raw text because several can't be built with the helpers, such as
// cut-off JSON. Messages count lines from 0 and are compared in full, so rewording one in the
// service means changing it here too.
void TestCustomerOrders::badQrOrdersStoreNothing_data()
{
    QTest::addColumn<QByteArray>("body"); // "$DOSA" stands for a product of the shop
    QTest::addColumn<QString>("message");

    const QByteArray dosa = R"({"productId":"$DOSA","quantity":1})";
    // No message is given, so the test asks only for some text and leaves the JSON error's wording
    // open.
    QTest::newRow("not JSON") << QByteArray("{\"tableNo\":") << QString();
    QTest::newRow("no table") << QByteArray("{\"orderItems\":[" + dosa + "]}") << R"("tableNo" must be a text)";
    QTest::newRow("blank table") << QByteArray(R"({"tableNo":"  ","orderItems":[)" + dosa + "]}")
                                 << R"("tableNo" must not be empty)";
    QTest::newRow("table as a number") << QByteArray(R"({"tableNo":4,"orderItems":[)" + dosa + "]}")
                                       << R"("tableNo" must be a text)";
    // One character more than the 64 allowed.
    QTest::newRow("table too long") << QByteArray(R"({"tableNo":")" + QByteArray(65, '9') + R"(","orderItems":[)" + dosa
                                                  + "]}")
                                    << R"("tableNo" must be at most 64 characters)";
    QTest::newRow("table with a control character")
        << QByteArray(R"({"tableNo":"4\u0007","orderItems":[)" + dosa + "]}")
        << R"("tableNo" must not contain control characters)";
    QTest::newRow("no lines") << QByteArray(R"({"tableNo":"4"})") << R"("orderItems" must be a list)";
    QTest::newRow("empty lines") << QByteArray(R"({"tableNo":"4","orderItems":[]})")
                                 << R"("orderItems" must hold at least one line)";
    QTest::newRow("line not a map") << QByteArray(R"({"tableNo":"4","orderItems":["$DOSA"]})")
                                    << R"("orderItems[0]" must be a map)";
    QTest::newRow("line without product") << QByteArray(R"({"tableNo":"4","orderItems":[{"quantity":1}]})")
                                          << R"("orderItems[0].productId" must be a product id)";
    // The first line is good, so the row shows that later lines are checked and that the message
    // points to the right one.
    QTest::newRow("unknown product") << QByteArray(R"({"tableNo":"4","orderItems":[)" + dosa
                                                   + R"(,{"productId":"65f0aa0000000000000000e1","quantity":1}]})")
                                     << R"("orderItems[1].productId" is not a product of this shop)";
    QTest::newRow("quantity 0") << QByteArray(R"({"tableNo":"4","orderItems":[{"productId":"$DOSA","quantity":0}]})")
                                << R"("orderItems[0].quantity" must be more than 0)";
    QTest::newRow("negative quantity") << QByteArray(
        R"({"tableNo":"4","orderItems":[{"productId":"$DOSA","quantity":-2}]})")
                                       << R"("orderItems[0].quantity" must not be negative)";
    QTest::newRow("quantity as text") << QByteArray(
        R"({"tableNo":"4","orderItems":[{"productId":"$DOSA","quantity":"2"}]})")
                                      << R"("orderItems[0].quantity" must be a number)";
    QTest::newRow("huge quantity") << QByteArray(
        R"({"tableNo":"4","orderItems":[{"productId":"$DOSA","quantity":1e7}]})")
                                   << R"("orderItems[0].quantity" must be at most 1000000)";
    // Above zero, so it is refused for its decimals and not as an empty quantity.
    QTest::newRow("quantity below a thousandth")
        << QByteArray(R"({"tableNo":"4","orderItems":[{"productId":"$DOSA","quantity":1e-9}]})")
        << R"("orderItems[0].quantity" may have at most three decimals)";
    QTest::newRow("quantity of four decimals")
        << QByteArray(R"({"tableNo":"4","orderItems":[{"productId":"$DOSA","quantity":1.2345}]})")
        << R"("orderItems[0].quantity" may have at most three decimals)";
    // Each line is within the limit, but together they ask for 1,100,000. The limit applies to the
    // sum, and the complaint names the line that pushes it over.
    QTest::newRow("repeats adding up too high") << QByteArray(
        R"({"tableNo":"4","orderItems":[{"productId":"$DOSA","quantity":900000},{"productId":"$DOSA","quantity":200000}]})")
                                                << R"("orderItems[1].quantity" must be at most 1000000)";
    // All 501 lines name the same product and would merge into one. They are refused all the same,
    // so the limit applies to the lines as sent.
    QByteArray many = R"({"tableNo":"4","orderItems":[)";
    for (int i = 0; i < 501; ++i)
        many += (i ? "," : "") + dosa;
    QTest::newRow("501 lines") << QByteArray(many + "]}") << R"("orderItems" may hold at most 500 lines)";
}

void TestCustomerOrders::badQrOrdersStoreNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    Shops shops;
    QVERIFY(shops.ready());
    // The product's id exists only once Shops has run, so the placeholder is filled in here. A
    // body without it stays unchanged.
    body.replace("$DOSA", QByteArray::fromStdString(shops.dosa));

    const HttpResult reply = shops.place("/customer/qrOrder", body, shops.cafeKey);
    QCOMPARE(reply.status, 400);
    // Empty stands for a row that doesn't fix the wording; the check after this one still wants a
    // message.
    if (!message.isEmpty())
        QCOMPARE(reply.message(), message);
    QVERIFY(!reply.message().isEmpty());
    QCOMPARE(shops.rows("qr_orders"), 0);
}

// A product that is switched off gives 409 and not 400: the request is well formed, but the shop
// can't serve it at present.
void TestCustomerOrders::unavailableProductIsRefused()
{
    Shops shops;
    QVERIFY(shops.ready());
    // The first line could be served. One unavailable product refuses the whole order, so no
    // partial order is stored.
    const Json body = qrBody(Json::array({line(shops.dosa, 1), line(shops.vada, 2)}));
    const HttpResult qr = shops.placeQr(body, shops.cafeKey);
    QCOMPARE(qr.status, 409);
    QCOMPARE(qr.message(), QStringLiteral("Medu Vada is not available"));
    const HttpResult online = shops.placeOnline(
        Json{{"consumer", "Latha"}, {"items", Json::array({line(shops.vada, 1)})}}, shops.cafeKey);
    QCOMPARE(online.status, 409);
    QCOMPARE(shops.rows("qr_orders"), 0);
    QCOMPARE(shops.rows("online_orders"), 0);
}

// Follows one online order from the customer's request to the staff's list. Prices come from the
// catalogue, repeated products are merged, and each line starts as pending.
void TestCustomerOrders::onlineOrderIsPendingAtCataloguePrices()
{
    Shops shops;
    QVERIFY(shops.ready());
    const Json address{{"name", "Latha Raman"},
                       {"city", "Chennai"},
                       {"phoneNumber", 9840012345LL},
                       {"streetAddress", "4 Luz Church Road, Mylapore"}};
    Json body{{"consumer", "Latha Raman"},
              {"addresses", address},
              {"items", Json::array({line(shops.dosa, 2), line(shops.coffee, 3), line(shops.dosa, 1)})}};
    // A price from the customer, which must be ignored.
    body["items"][0]["productPrice"] = 1;

    const HttpResult placed = shops.placeOnline(body, shops.cafeKey);
    QCOMPARE(placed.status, 201);
    QCOMPARE(placed.message(), QStringLiteral("Online order placed"));

    const Json orders = shops.onlineOrders(shops.owner);
    QVERIFY(orders.is_array());
    QCOMPARE(orders.size(), size_t(1));
    const Json &order = orders[0];
    COMPARE_JSON(order["_id"], placed.json["order"]["_id"]);
    // The whole list of fields is compared in order, so adding, dropping or moving a field in the
    // service fails here.
    QCOMPARE(keysOf(order), (QStringList{"addresses", "_id", "items", "consumer", "createdAt", "__v"}));
    COMPARE_JSON(order["consumer"], "Latha Raman");
    COMPARE_JSON(order["addresses"]["city"], "Chennai");
    COMPARE_JSON(order["addresses"]["phoneNumber"], 9840012345LL);
    // The landmark wasn't sent; it comes back as null instead of being left out.
    COMPARE_JSON(order["addresses"]["landmark"], nullptr);
    QVERIFY(QDateTime::fromString(jsonString(order["createdAt"]), Qt::ISODateWithMs).isValid());
    // Three lines went in and two come out, because the first and third are both dosa: 2 + 1 = 3.
    QCOMPARE(order["items"].size(), size_t(2));
    const Json &dosa = order["items"][0];
    COMPARE_JSON(dosa["productId"], shops.dosa);
    COMPARE_JSON(dosa["productName"], "Masala Dosa");
    COMPARE_JSON(dosa["productPrice"], 60);
    COMPARE_JSON(dosa["quantity"], 3);
    COMPARE_JSON(dosa["status"], "pending");
    // The staff's view names the seller. The reply to the customer must not, as
    // repliesShowTheCustomerOnlyTheMenu() checks.
    COMPARE_JSON(dosa["sellerId"], shops.ownerId.toStdString());
    COMPARE_JSON(dosa["sellerName"], kFirstBusinessName.toStdString());
    // Whole rupees: 27.50 is charged as 28.
    COMPARE_JSON(order["items"][1]["productPrice"], 28);
    // Json treats 28 and 28.0 as equal, so the number's type is checked separately.
    QVERIFY(order["items"][1]["productPrice"].is_number_integer());
    QCOMPARE(shops.onlineOrders(shops.other).size(), size_t(0));
}

void TestCustomerOrders::badOnlineOrdersStoreNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    // A good list of items, so rows about the consumer or the address fail for that reason alone.
    const QByteArray items = R"("items":[{"productId":"$DOSA","quantity":1}])";
    QTest::newRow("no consumer") << QByteArray("{" + items + "}") << R"("consumer" must be a text)";
    QTest::newRow("blank consumer") << QByteArray(R"({"consumer":" ",)" + items + "}")
                                    << R"("consumer" must not be empty)";
    QTest::newRow("address not a map") << QByteArray(R"({"consumer":"Latha","addresses":"Chennai",)" + items + "}")
                                       << R"("addresses" must be a map)";
    QTest::newRow("phone as text") << QByteArray(R"({"consumer":"Latha","addresses":{"phoneNumber":"98400"},)" + items
                                                 + "}")
                                   << R"("addresses.phoneNumber" must be a whole number of at most 15 digits)";
    QTest::newRow("city as number") << QByteArray(R"({"consumer":"Latha","addresses":{"city":600004},)" + items + "}")
                                    << R"("addresses.city" must be a text or null)";
    QTest::newRow("no items") << QByteArray(R"({"consumer":"Latha"})") << R"("items" must be a list)";
    // Online orders are sold in whole units. The same 1.5 is fine for an order at a table.
    QTest::newRow("half a unit") << QByteArray(R"({"consumer":"Latha","items":[{"productId":"$DOSA","quantity":1.5}]})")
                                 << R"("items[0].quantity" must be a whole number)";
    QTest::newRow("no unit") << QByteArray(R"({"consumer":"Latha","items":[{"productId":"$DOSA","quantity":0}]})")
                             << R"("items[0].quantity" must be more than 0)";
}

void TestCustomerOrders::badOnlineOrdersStoreNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    Shops shops;
    QVERIFY(shops.ready());
    body.replace("$DOSA", QByteArray::fromStdString(shops.dosa));

    const HttpResult reply = shops.place("/customer/onlineOrder", body, shops.cafeKey);
    QCOMPARE(reply.status, 400);
    // Every row here gives a message, so it is compared without the exception that the QR test
    // makes.
    QCOMPARE(reply.message(), message);
    QCOMPARE(shops.rows("online_orders"), 0);
}

// Accepted values up to the edges: 0.001 is the smallest step and 999999.999 the last one below a
// million. Neither has an exact binary form, unlike 0.5 and 2.125, so a check for three decimals
// has to allow for rounding in a double.
void TestCustomerOrders::quantitiesToThreeDecimals_data()
{
    QTest::addColumn<double>("quantity");
    QTest::newRow("a thousandth") << 0.001;
    QTest::newRow("a half") << 0.5;
    QTest::newRow("three decimals") << 2.125;
    QTest::newRow("whole") << 3.0;
    QTest::newRow("the most") << 999999.999;
}

void TestCustomerOrders::quantitiesToThreeDecimals()
{
    QFETCH(double, quantity);
    Shops shops;
    QVERIFY(shops.ready());
    const HttpResult placed = shops.placeQr(qrBody(Json::array({line(shops.dosa, quantity)})), shops.cafeKey);
    QVERIFY2(placed.status == 201, placed.body.constData());
    // The staff must see the very number that was sent, not a rounded one.
    COMPARE_JSON(shops.qrOrders(shops.owner)[0]["orderItems"][0]["quantity"], quantity);
}

// A customer's phone learns what the customer sent and what the menu shows:
// names, selling prices, taxes, the quantities ordered, the order's id and
// status; never the shop's purchase prices, stock, seller, batch or its id.
void TestCustomerOrders::repliesShowTheCustomerOnlyTheMenu()
{
    Shops shops;
    QVERIFY(shops.ready());
    const HttpResult qr = shops.placeQr(qrBody(Json::array({line(shops.dosa, 2), line(shops.coffee, 1.5)}), "12"),
                                        shops.cafeKey);
    QCOMPARE(qr.status, 201);
    const Json order = qr.json["qrOrder"];
    // An exact list, so a field newly added to the reply fails here until someone decides that
    // customers may see it.
    QCOMPARE(keysOf(order), (QStringList{"_id", "tableNo", "status", "orderItems"}));
    COMPARE_JSON(order["_id"], shops.qrOrders(shops.owner)[0]["_id"]);
    COMPARE_JSON(order["tableNo"], "12");
    COMPARE_JSON(order["status"], "waiting");
    QCOMPARE(
        keysOf(order["orderItems"][0]),
        (QStringList{"productId", "name", "sellingPrice", "GSTRate", "saleIGST", "saleCGST", "saleSGST", "quantity"}));
    // Price and taxes are those of one piece, though two are ordered: 2.86 in all, or 1.43 and
    // 1.43.
    COMPARE_JSON(order["orderItems"][0],
                 (Json{{"productId", shops.dosa},
                       {"name", "Masala Dosa"},
                       {"sellingPrice", 60.0},
                       {"GSTRate", "5"},
                       {"saleIGST", "2.86"},
                       {"saleCGST", "1.43"},
                       {"saleSGST", "1.43"},
                       {"quantity", 2.0}}));
    COMPARE_JSON(order["orderItems"][1]["quantity"], 1.5);
    // Comparing with an empty list makes a failure print the texts that leaked.
    QCOMPARE(shopOnlyTextsIn(qr.body, shops.ownerId), QStringList());

    const Json address{{"name", "Latha"}, {"city", "Chennai"}, {"phoneNumber", 9840012345LL}};
    const HttpResult online = shops.placeOnline(
        Json{{"consumer", "Latha Raman"}, {"addresses", address}, {"items", Json::array({line(shops.coffee, 3)})}},
        shops.cafeKey);
    QCOMPARE(online.status, 201);
    const Json placed = online.json["order"];
    QCOMPARE(keysOf(placed), (QStringList{"_id", "consumer", "addresses", "items"}));
    COMPARE_JSON(placed["_id"], shops.onlineOrders(shops.owner)[0]["_id"]);
    COMPARE_JSON(placed["addresses"]["city"], "Chennai");
    // Compared as a whole, so a line with a seller's name or id would fail. The price is 27.50
    // rounded to 28, the same figure the staff see.
    COMPARE_JSON(placed["items"],
                 Json::array({Json{{"productId", shops.coffee},
                                   {"productName", "Filter Coffee"},
                                   {"productPrice", 28},
                                   {"quantity", 3},
                                   {"status", "pending"}}}));
    QCOMPARE(shopOnlyTextsIn(online.body, shops.ownerId), QStringList());
}

// QR and online orders under one key share a single allowance, so switching between the two gives
// no extra orders.
void TestCustomerOrders::aKeyPlacesABoundedNumberOfOrdersAMinute()
{
    Shops shops;
    QVERIFY(shops.ready());
    // Must equal the service's own limit per key; a change there has to be made here too.
    constexpr int kBound = 60;
    // Even rounds order at tables 0, 2, 4 up to 58 and odd rounds order online, which makes 30 of
    // each. No table gets more than one order.
    for (int i = 0; i < kBound; ++i) {
        // Over many tables, each below its own bound.
        const HttpResult placed = i % 2 == 0
            ? shops.placeQr(qrBody(Json::array({line(shops.dosa, 1)}), std::to_string(i)), shops.cafeKey)
            : shops.placeOnline(Json{{"consumer", "Latha"}, {"items", Json::array({line(shops.dosa, 1)})}},
                                shops.cafeKey);
        QVERIFY2(placed.status == 201,
                 qPrintable(QString::number(i) + QLatin1Char(' ') + QString::fromUtf8(placed.body)));
    }
    // Table 99 hasn't ordered yet, so this 429 can't come from the limit per table.
    const HttpResult qr = shops.placeQr(qrBody(Json::array({line(shops.dosa, 1)}), "99"), shops.cafeKey);
    QCOMPARE(qr.status, 429);
    QCOMPARE(qr.message(),
             QStringLiteral("Too many orders in a minute for this shop. Please wait a minute and order again."));
    const HttpResult online = shops.placeOnline(
        Json{{"consumer", "Latha"}, {"items", Json::array({line(shops.dosa, 1)})}}, shops.cafeKey);
    QCOMPARE(online.status, 429);
    // The two refused orders left no rows, so each table holds its 30.
    QCOMPARE(shops.rows("qr_orders"), kBound / 2);
    QCOMPARE(shops.rows("online_orders"), kBound / 2);
    // A bad order is refused for what is wrong with it, and another shop's key orders on.
    QCOMPARE(shops.placeQr(qrBody(Json::array({line(shops.dosa, 0)})), shops.cafeKey).status, 400);
    QCOMPARE(shops.placeQr(qrBody(Json::array({line(shops.lassi, 1)})), shops.dhabaKey).status, 201);
}

// Counts over a sliding window instead of clock minutes, tested without waiting.
void TestCustomerOrders::limiterCountsTheLastMinute()
{
    qint64 now = 1'000'000;
    // Three orders a minute. The limiter reads the time through the lambda, which refers to the
    // local variable, so adding to it moves the limiter's clock. The steps are in milliseconds.
    svc::CustomerOrderLimiter limiter(3, [&now] { return now; });
    const QString shop = QStringLiteral("65f0aa0000000000000000b1");
    QVERIFY(limiter.admit(shop));
    now += 20'000;
    QVERIFY(limiter.admit(shop));
    QVERIFY(limiter.admit(shop));
    // At 20 seconds the window holds one order from 0 and two from 20, so a fourth is refused.
    QVERIFY(!limiter.admit(shop));
    // Each shop has its own count, so a full one doesn't hold up another.
    QVERIFY(limiter.admit(QStringLiteral("65f0aa0000000000000000b2")));
    // A minute after the first order one more fits, and a refusal counted nothing.
    now += 40'000;
    // At 60 seconds the order from 0 is exactly a minute old and no longer counts. The two from 20
    // do, which leaves room for one. Had the refusal at 20 been counted, this order wouldn't fit.
    QVERIFY(limiter.admit(shop));
    QVERIFY(!limiter.admit(shop));
    now += 20'000;
    // At 80 seconds the two from 20 are gone and only the one from 60 remains, so two more fit and
    // the third is refused.
    QVERIFY(limiter.admit(shop));
    QVERIFY(limiter.admit(shop));
    QVERIFY(!limiter.admit(shop));
}

void TestCustomerOrders::aTableHasABoundedNumberOfWaitingOrders()
{
    Shops shops;
    QVERIFY(shops.ready());
    // The service's limit for one table. The test places 22 orders in all, well below the 60 a
    // minute for a key, so that limit can't interfere.
    constexpr int kBound = 20;
    for (int i = 0; i < kBound; ++i)
        QCOMPARE(shops.placeQr(qrBody(Json::array({line(shops.dosa, 1)}), "4"), shops.cafeKey).status, 201);
    // With spaces around it this is still table 4, so padding the name doesn't open a new
    // allowance.
    const HttpResult refused = shops.placeQr(qrBody(Json::array({line(shops.dosa, 1)}), " 4 "), shops.cafeKey);
    QCOMPARE(refused.status, 429);
    QCOMPARE(refused.message(),
             QStringLiteral("This table has 20 orders waiting for the staff. Please wait until they are taken."));
    QCOMPARE(shops.rows("qr_orders"), kBound);
    // The limit is per table, and the next table can order while this one is full.
    QCOMPARE(shops.placeQr(qrBody(Json::array({line(shops.dosa, 1)}), "5"), shops.cafeKey).status, 201);

    // Once the staff take one, the table orders again.
    const Json first = shops.qrOrders(shops.owner)[0];
    const HttpResult rejected = shops.fixture.api(
        "DELETE", "/qrOrder/reject/" + QByteArray::fromStdString(first["_id"].get<std::string>()), Json(), shops.owner);
    QCOMPARE(rejected.status, 200);
    // The limit counts orders that wait now, not all those ever placed. After the rejection 19 are
    // waiting at table 4, so one more is accepted.
    QCOMPARE(shops.placeQr(qrBody(Json::array({line(shops.dosa, 1)}), "4"), shops.cafeKey).status, 201);
}

QTEST_GUILESS_MAIN(TestCustomerOrders)
#include "tst_customerorders.moc"
