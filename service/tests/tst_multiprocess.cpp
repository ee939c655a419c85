#include <algorithm>

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include "serveprocess.h"
#include "servicefixture.h"
#include "store/accountstore.h"
#include "store/store.h"
#include "testaccounts.h"
#include "testdatabase.h"

using namespace svctest;

namespace {

const std::string kKotId = "2024-03-05 19:30:00.000000";

// A product as the product form sends it.
Json productBody(const std::string &name)
{
    return Json{{"name", name},
                {"purchasePrice", "40"},
                {"sellingPrice", "60"},
                {"barCode", nullptr},
                {"quantity", "50"},
                {"hsn", "2106"},
                {"id", nullptr},
                {"GSTRate", "5"},
                {"saleSGST", "1.43"},
                {"saleCGST", "1.43"},
                {"saleIGST", "2.86"},
                {"purchaseSGST", "0.95"},
                {"purchaseCGST", "0.95"},
                {"purchaseIGST", "1.90"},
                {"condition", true},
                {"baseSellingPrice", "57.14"},
                {"basePurchasePrice", "38.10"},
                {"sellerName", nullptr},
                {"available", true},
                {"GSTincluded", true},
                {"batchNumber", "AP-1"},
                {"mrp", "65"},
                {"subProducts", Json::array()}};
}

// A one-line cash sale as the till's checkout sends it.
Json saleBody(const std::string &number, const std::string &productId)
{
    const Json line{{"price", 60.0},      {"quantity", 1.0},    {"product", productId},
                    {"saleCGST", "1.43"}, {"saleSGST", "1.43"}, {"baseSellingPrice", "57.14"},
                    {"saleIGST", "2.86"}, {"discountAmt", "0"}, {"originalbaseSellingPrice", "57.14"}};
    return Json{{"kotId", ""},
                {"orderItems", Json::array({line})},
                {"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 60.0}}})},
                {"party", nullptr},
                {"invoiceNum", number},
                {"reciverName", "Walk-in"},
                {"businessName", "Annapurna Mess"},
                {"businessAddress", "FC Road, Pune"},
                {"gst", "27AAAPA1234K1Z2"},
                {"subUserName", "NIL"}};
}

Json entry(const std::string &name)
{
    return Json{{"name", name}, {"quantity", 1.0}, {"createdAt", "2024-03-05 19:31:00.000"}};
}

QByteArray toBytes(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// A held order of one product, as the sale cart sends it.
Json heldBody(const std::string &productId, double quantity)
{
    const Json line{{"price", 60.0},
                    {"quantity", quantity},
                    {"product", Json{{"_id", productId}, {"name", "Thali"}, {"createdAt", "2024-03-05T14:00:00.000Z"}}},
                    {"discountAmt", "0"}};
    return Json{{"kotId", kKotId}, {"orderItems", Json::array({line})}, {"tableNo", "4"}};
}

Json dishes(const std::string &name, double quantity)
{
    return Json::array({Json{{"name", name}, {"quantity", quantity}, {"createdAt", "2024-03-05 19:32:00.000"}}});
}

// Two `pos-service serve` processes on one database, and one till whose
// consecutive requests land on either of them.
struct TwoProcesses
{
    QTemporaryDir folder;
    QString database = testdatabase::shared(folder.path());
    std::unique_ptr<ServeProcess> first;
    std::unique_ptr<ServeProcess> second;
    std::unique_ptr<QNetworkAccessManager> till = cookielessNetwork();

    TwoProcesses()
    {
        // The account is made through the store, as `pos-service add-user` makes it.
        {
            svc::Store store(QStringLiteral("multiprocess-setup"), true);
            QString error;
            if (!store.open(database, &error)) {
                qWarning("Cannot open the shared database: %s", qPrintable(error));
                return;
            }
            svc::NewAccount account;
            account.email = kOwnerEmail;
            account.password = kOwnerPassword;
            account.businessName = QStringLiteral("Annapurna Mess");
            account.name = QStringLiteral("Savitri Kulkarni");
            account.phone = 9822000001;
            if (!svc::AccountStore(store).createAccount(account, &error))
                qWarning("Cannot create the account: %s", qPrintable(error));
        }
        const QStringList arguments{QStringLiteral("--db"), database, QStringLiteral("--port"), QStringLiteral("0")};
        first = std::make_unique<ServeProcess>(QStringLiteral(POS_SERVICE_BINARY), arguments);
        second = std::make_unique<ServeProcess>(QStringLiteral(POS_SERVICE_BINARY), arguments);
    }

    bool isReady() const { return first->port() != 0 && second->port() != 0; }
    // The n-th request of the till goes to the first process when n is even.
    quint16 portFor(int n) const { return n % 2 == 0 ? first->port() : second->port(); }

    HttpResult call(int n, const QByteArray &method, const QByteArray &path, const Json &body = Json(),
                    const Credentials &who = {})
    {
        return httpRequest(*till, portFor(n), method, "/api/v1" + path, body.is_null() ? QByteArray() : toBytes(body),
                           who.cookies(), kHungMs);
    }

    // The same with headers of the request's own (an If-Match, an Idempotency-Key).
    HttpResult callWith(int n, const QByteArray &method, const QByteArray &path, const Json &body,
                        const Credentials &who, const Headers &headers)
    {
        return awaitReplies(
                   {startRequest(*till, portFor(n), method, "/api/v1" + path, toBytes(body), who.cookies(), headers)},
                   kHungMs)
            .first();
    }

    HttpResult login(int n, const QString &password)
    {
        return call(n, "POST", "/login",
                    Json{{"email", kOwnerEmail.toStdString()}, {"password", password.toStdString()}});
    }
};

Credentials credentialsOf(const HttpResult &reply)
{
    return Credentials{QByteArray::fromStdString(reply.json.value("token", std::string())), {}};
}

} // namespace

class TestMultiProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionMadeOnOneServesOnTheOther();
    void tillSpreadOverBothKeepsEveryRecord();
    void wrongPasswordsCountOnBoth();
    void productPagesByPlaceOnEitherProcess_data();
    void productPagesByPlaceOnEitherProcess();
    void twoTillsOnOneTableAcrossBoth();
};

void TestMultiProcess::sessionMadeOnOneServesOnTheOther()
{
    TwoProcesses shop;
    QVERIFY(shop.isReady());
    const HttpResult signedIn = shop.login(0, kOwnerPassword);
    QCOMPARE(signedIn.status, 200);
    const Credentials owner = credentialsOf(signedIn);
    QVERIFY(!owner.token.isEmpty());

    const HttpResult me = shop.call(1, "GET", "/me", Json(), owner);
    QCOMPARE(me.status, 200);
    QCOMPARE(jsonString(me.json["user"]["email"]), kOwnerEmail);

    // A refreshed token, made by the second, works on the first.
    const HttpResult refreshed = shop.call(1, "GET", "/get-token", Json(), owner);
    QCOMPARE(refreshed.status, 200);
    const Credentials renewed = credentialsOf(refreshed);
    QVERIFY(!renewed.token.isEmpty());
    QCOMPARE(shop.call(2, "GET", "/me", Json(), renewed).status, 200);
}

void TestMultiProcess::tillSpreadOverBothKeepsEveryRecord()
{
    TwoProcesses shop;
    QVERIFY(shop.isReady());
    const Credentials owner = credentialsOf(shop.login(0, kOwnerPassword));
    QVERIFY(!owner.token.isEmpty());

    // Products saved on alternate processes list newest first in the order they were saved.
    constexpr int kProducts = 6;
    std::string productId;
    for (int i = 0; i < kProducts; ++i) {
        const HttpResult created = shop.call(i, "POST", "/inventory/new", productBody("Thali " + std::to_string(i)),
                                             owner);
        QCOMPARE(created.status, 201);
        productId = created.json["inventory"]["_id"].get<std::string>();
    }
    for (int n = 0; n < 2; ++n) {
        const HttpResult page = shop.call(n, "GET", "/inventory/me?page=1&limit=20", Json(), owner);
        QCOMPARE(page.status, 200);
        QCOMPARE(int(page.json["inventories"].size()), kProducts);
        for (int i = 0; i < kProducts; ++i)
            QCOMPARE(jsonString(page.json["inventories"][i]["name"]),
                     QStringLiteral("Thali %1").arg(kProducts - 1 - i));
    }

    // Each sale takes the counter read from one process plus one and is stored by the other.
    constexpr int kSales = 8;
    for (int i = 0; i < kSales; ++i) {
        const HttpResult counter = shop.call(i, "GET", "/salesNum", Json(), owner);
        QCOMPARE(counter.status, 200);
        QCOMPARE(counter.json["numSales"].get<int>(), i);
        const HttpResult sale = shop.call(i + 1, "POST", "/salesOrder/new", saleBody(std::to_string(i + 1), productId),
                                          owner);
        QVERIFY2(sale.status == 201, sale.body.constData());
    }
    // A number already taken is refused whichever process is asked.
    QCOMPARE(shop.call(0, "POST", "/salesOrder/new", saleBody("3", productId), owner).status, 409);
    QCOMPARE(shop.call(1, "POST", "/salesOrder/new", saleBody("3", productId), owner).status, 409);
    QCOMPARE(shop.call(1, "GET", "/salesNum", Json(), owner).json["numSales"].get<int>(), kSales);

    // A ticket made on one process and appended to on both keeps every entry in order.
    QCOMPARE(
        shop.call(0, "POST", "/kot/new", Json{{"kotId", kKotId}, {"item", Json::array({entry("E0")})}}, owner).status,
        201);
    constexpr int kAppends = 9;
    for (int i = 1; i <= kAppends; ++i) {
        const HttpResult appended = shop.call(i, "PUT",
                                              "/kot/" + QUrl::toPercentEncoding(QString::fromStdString(kKotId)),
                                              Json{{"item", Json::array({entry("E" + std::to_string(i))})}}, owner);
        QVERIFY2(appended.status == 200, appended.body.constData());
    }
    for (int n = 0; n < 2; ++n) {
        const HttpResult ticket = shop.call(n, "GET", "/kot/" + QUrl::toPercentEncoding(QString::fromStdString(kKotId)),
                                            Json(), owner);
        QCOMPARE(ticket.status, 200);
        const Json items = ticket.json["kot"]["item"];
        QCOMPARE(int(items.size()), kAppends + 1);
        for (int i = 0; i <= kAppends; ++i)
            QCOMPARE(jsonString(items[i]["name"]), QStringLiteral("E%1").arg(i));
    }
}

void TestMultiProcess::wrongPasswordsCountOnBoth()
{
    TwoProcesses shop;
    QVERIFY(shop.isReady());
    constexpr int kMaxWrongPasswords = 5;
    for (int n = 0; n < kMaxWrongPasswords; ++n)
        QCOMPARE(shop.login(n, kOwnerPassword + QStringLiteral("-wrong")).status, 401);
    // Locked on both, the right password too.
    QCOMPARE(shop.login(0, kOwnerPassword).status, 429);
    QCOMPARE(shop.login(1, kOwnerPassword).status, 429);
}

// Two tills on one table, each through its own process: the later store is
// refused until it is made over the earlier one, a round resent after a lost
// answer is recorded once, and a print's mark stands after what it printed.
void TestMultiProcess::twoTillsOnOneTableAcrossBoth()
{
    TwoProcesses shop;
    QVERIFY(shop.isReady());
    const Credentials owner = credentialsOf(shop.login(0, kOwnerPassword));
    QVERIFY(!owner.token.isEmpty());
    const HttpResult product = shop.call(0, "POST", "/inventory/new", productBody("Thali"), owner);
    QCOMPARE(product.status, 201);
    const std::string productId = product.json["inventory"]["_id"].get<std::string>();
    const QByteArray kot = "/kot/" + QUrl::toPercentEncoding(QString::fromStdString(kKotId));
    const QByteArray held = "/billingorder/" + QUrl::toPercentEncoding(QString::fromStdString(kKotId));
    const auto key = [](const QByteArray &value) { return Headers{{"Idempotency-Key", value}}; };
    const auto revision = [](const QByteArray &tag) { return Headers{{"If-Match", tag}}; };

    QCOMPARE(
        shop.callWith(0, "POST", "/kot/new", Json{{"kotId", kKotId}, {"item", dishes("Thali", 2.0)}}, owner, key("k0"))
            .status,
        201);
    const HttpResult created = shop.call(0, "POST", "/billingorder/new", heldBody(productId, 2.0), owner);
    QVERIFY2(created.status == 201, qPrintable(created.message()));
    QCOMPARE(created.header("ETag"), QByteArray("\"0\""));

    // The first till, on the first process, adds one; the second, on the other, two.
    QCOMPARE(shop.callWith(0, "PUT", kot, Json{{"item", dishes("Thali", 1.0)}}, owner, key("k1")).status, 200);
    QCOMPARE(shop.callWith(1, "PUT", kot, Json{{"item", dishes("Thali", 2.0)}}, owner, key("k2")).status, 200);
    const HttpResult first = shop.callWith(0, "PUT", held, heldBody(productId, 3.0), owner, revision("\"0\""));
    QCOMPARE(first.status, 200);
    QCOMPARE(first.header("ETag"), QByteArray("\"1\""));
    const HttpResult stale = shop.callWith(1, "PUT", held, heldBody(productId, 4.0), owner, revision("\"0\""));
    QCOMPARE(stale.status, 412);
    QCOMPARE(stale.header("ETag"), QByteArray("\"1\""));
    QCOMPARE(stale.json["billingOrder"]["orderItems"][0]["quantity"].get<double>(), 3.0);
    const HttpResult second = shop.callWith(1, "PUT", held, heldBody(productId, 5.0), owner, revision("\"1\""));
    QCOMPARE(second.status, 200);
    QCOMPARE(second.header("ETag"), QByteArray("\"2\""));

    // The first till's round again, its answer lost, on the other process.
    QCOMPARE(shop.callWith(1, "PUT", kot, Json{{"item", dishes("Thali", 1.0)}}, owner, key("k1")).status, 200);

    // A print reads the ticket on one process; another till appends on the other before the mark.
    const HttpResult read = shop.call(1, "GET", kot, Json(), owner);
    QCOMPARE(read.header("ETag"), QByteArray("\"3\""));
    QCOMPARE(shop.callWith(0, "PUT", kot, Json{{"item", dishes("Lassi", 1.0)}}, owner, key("k3")).status, 200);
    const Json mark = Json{{"item", dishes("Printed", 0.0)}, {"after", 3}};
    QCOMPARE(shop.callWith(1, "PUT", kot, mark, owner, key("m1")).status, 200);

    for (int n = 0; n < 2; ++n) {
        const Json items = shop.call(n, "GET", kot, Json(), owner).json["kot"]["item"];
        QStringList names;
        double thali = 0;
        for (const Json &item : items) {
            names.append(jsonString(item["name"]) + QLatin1Char(':') + QString::number(item["quantity"].get<double>()));
            if (item["name"] == "Thali")
                thali += item["quantity"].get<double>();
        }
        QCOMPARE(names, (QStringList{"Thali:2", "Thali:1", "Thali:2", "Printed:0", "Lassi:1"}));
        const Json orders = shop.call(n, "GET", "/billingOrder/all", Json(), owner).json["allBillingOrder"];
        QCOMPARE(orders[0]["orderItems"][0]["quantity"].get<double>(), thali);
        QCOMPARE(orders[0]["__v"].get<int>(), 2);
    }
}

void TestMultiProcess::productPagesByPlaceOnEitherProcess_data()
{
    QTest::addColumn<QByteArray>("keyword");
    QTest::newRow("newest first") << QByteArray();
    QTest::newRow("a keyword") << QByteArray("thali");
}

// A page's place means the same to both processes: pages asked of either after
// the last one's "next", with products stored and deleted on the other between
// them (the one the last page ended at among them), go on with the list as it
// is now, each product once.
void TestMultiProcess::productPagesByPlaceOnEitherProcess()
{
    QFETCH(QByteArray, keyword);
    TwoProcesses shop;
    QVERIFY(shop.isReady());
    const Credentials owner = credentialsOf(shop.login(0, kOwnerPassword));
    QVERIFY(!owner.token.isEmpty());
    QHash<QString, QByteArray> ids;
    const auto create = [&](int n, const QString &name) {
        const HttpResult created = shop.call(n, "POST", "/inventory/new", productBody(name.toStdString()), owner);
        if (created.status == 201)
            ids.insert(name, QByteArray::fromStdString(created.json["inventory"]["_id"].get<std::string>()));
        return created.status == 201;
    };
    QStringList order;
    for (int i = 0; i < 24; ++i) {
        const QString name = QStringLiteral("Thali %1").arg(100 + i);
        QVERIFY(create(i, name));
        order.append(name);
    }
    if (keyword.isEmpty())
        std::reverse(order.begin(), order.end());

    const QByteArray search = keyword.isEmpty() ? QByteArray() : "&keyword=" + keyword;
    QStringList listed;
    QByteArray after;
    const auto nextPage = [&](int n) {
        const HttpResult reply = shop.call(
            n, "GET", "/inventory/me?limit=5" + search + (after.isEmpty() ? QByteArray() : "&after=" + after), Json(),
            owner);
        for (const Json &product : reply.json["inventories"])
            listed.append(jsonString(product["name"]));
        after = jsonString(reply.json["next"]).toUtf8();
        return reply.status == 200 && reply.json["hasMore"].get<bool>();
    };
    QVERIFY(nextPage(0));
    QVERIFY(nextPage(1));
    QCOMPARE(listed, order.mid(0, 10));

    // The second page's last product and the one after it deleted, a new product stored.
    QCOMPARE(shop.call(0, "DELETE", "/del/inventory/" + ids.value(order.at(9)), Json(), owner).status, 200);
    QCOMPARE(shop.call(1, "DELETE", "/del/inventory/" + ids.value(order.at(10)), Json(), owner).status, 200);
    // Newest first it goes to the top, which was read; by name among what is to come.
    const QString added = keyword.isEmpty() ? QStringLiteral("Thali 124") : QStringLiteral("Thali 1125");
    QVERIFY(create(0, added));
    QStringList rest = order.mid(11);
    if (!keyword.isEmpty())
        rest.insert(2, added);

    for (int n = 2; nextPage(n); ++n)
        QVERIFY(n < 12);
    QCOMPARE(listed, order.mid(0, 10) + rest);
}

QTEST_GUILESS_MAIN(TestMultiProcess)
#include "tst_multiprocess.moc"
