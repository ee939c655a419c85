/*
 * Drives the service's party and credit ledger routes and checks the replies, the database rows
 * and the balances against worked sums. A balance is the credit on a party's documents plus its
 * "Credit" entries minus its "Settle" entries, kept apart for sales and purchases. A test starts
 * from a Shops object, which sets up one product and four parties across two businesses, and must
 * see ready() hold before it uses their ids. The helpers of Shops then post documents and entries
 * and read balances and histories back, so a typical test is a run of changes, each followed by
 * the new expected total. Tests that store something build their own Shops, while the two tests of
 * refused bodies share one through unchanging().
 */
#include <memory>

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

#include "servicefixture.h"
#include "store/documentstore.h"
#include "store/writetransaction.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// A party body as the party form sends it.
Json partyForm(const std::string &name, const std::string &phone, const std::string &type, const std::string &id = "",
               const Json &address = "Kothrud, Pune")
{
    // The address is a Json rather than a string so that a test can send null for it. The id
    // defaults to an empty text, because the service refuses a new party that brings an id.
    return Json{{"name", name}, {"id", id}, {"type", type}, {"phoneNumber", phone}, {"address", address}};
}

// A ledger entry body as the ledger sends it: the party's id, the mode and the amount twice.
Json entryBody(const std::string &partyId, const char *mode, const Json &amount)
{
    // "_id" is the party's id, not the entry's, and has to match the id in the path. "amount" and
    // "total" carry the same value because the service refuses a body where they differ. The fixed
    // "createdAt" lies in the past on purpose of the tests: entryKeepsWhatTheLedgerReads() can
    // tell from it that the stored date is not taken from the body.
    return Json{{"name", nullptr},
                {"phoneNumber", nullptr},
                {"_id", partyId},
                {"type", nullptr},
                {"createdAt", "2024-03-05T14:07:09.123"},
                {"modeOfPayment", mode},
                {"amount", amount},
                {"total", amount},
                {"address", nullptr},
                {"balance", nullptr},
                {"__v", nullptr}};
}

// One row of a document's payments. The amount is a Json so that it can be a number or decimal
// text such as "20.25".
Json payment(const char *mode, const Json &amount)
{
    return Json{{"mode", mode}, {"amount", amount}};
}

// The world a test works in: the owner's shop with a product, two customers and a supplier, and
// the other shop with one customer. The helpers send requests as the owner unless they are given
// other credentials. They warn about a refused request instead of failing the test, so the failure
// shows up in the value that the test compares next.
struct Shops : TwoBusinessFixture
{
    Shops()
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness)
    {
        // One product is enough for all the documents here, since each of them trades a single
        // unit at a price worked out from its payments.
        const HttpResult product = fixture.api("POST", "/inventory/new",
                                               Json{{"name", "Tata Tea Premium 500g"},
                                                    {"purchasePrice", "246"},
                                                    {"sellingPrice", "275"},
                                                    {"barCode", nullptr},
                                                    {"quantity", "100"},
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
                                                    {"subProducts", Json::array()}},
                                               owner);
        tea = product.json["inventory"].value("_id", std::string());
        ravi = createParty(partyForm("Ravi Kumar", "9822012345", "customer"), owner);
        priya = createParty(partyForm("Priya Sharma", "", "customer"), owner);
        sai = createParty(partyForm("Sai Wholesale Traders", "9850011122", "supplier"), owner);
        // This customer is created with the other shop's credentials, so it must stay out of the
        // owner's lists and the owner's customers must stay out of the other shop's.
        meena = createParty(partyForm("Meena Iyer", "9000000001", "customer"), other);
    }

    // A reply without an id leaves an empty string in the member, and an empty id would turn later
    // paths into different requests. Tests therefore check this under QVERIFY before anything
    // else, which ends the test at the setup and not at some later comparison.
    bool ready() const { return isReady() && !tea.empty() && !ravi.empty() && !sai.empty() && !meena.empty(); }

    std::string createParty(const Json &form, const Credentials &who)
    {
        // The status is logged with the body so that the service's own message appears beside the
        // failure. The id falls back to an empty text, which ready() looks for.
        const HttpResult reply = fixture.api("POST", "/party/new", form, who);
        if (reply.status != 201)
            qWarning("Party not created: %d %s", reply.status, reply.body.constData());
        return reply.json["party"].value("_id", std::string());
    }

    // A sale (or purchase) of one unit of tea paid with these rows, priced at what
    // they add up to: the part left owing is a "Credit" row, as the checkout has it.
    HttpResult document(bool purchase, const std::string &number, const std::string &partyId, const Json &payments,
                        const Credentials &who)
    {
        // The line's price has to equal the sum of the payment rows. For a cash row of 100 and a
        // credit row of 50 it is 150, and for credit rows of "20.25" and 5 it is 25.25. Text
        // amounts go through std::stod, which throws on text that does not start with a number, so
        // rows must hold valid amounts.
        double price = 0;
        for (const Json &row : payments) {
            const Json &amount = row["amount"];
            price += amount.is_string() ? std::stod(amount.get<std::string>()) : amount.get<double>();
        }
        // A purchase line carries a discount field, which a sale line does not have. Zero keeps
        // the total at the sum of the payments.
        Json line = purchase ? Json{{"price", price}, {"discount", 0}, {"quantity", 1}, {"product", tea}}
                             : Json{{"price", price}, {"quantity", 1}, {"product", tea}};
        // Json::array spells out the list, because braces around a single object can be taken as a
        // copy of that object instead of a list holding it. An empty party id is sent as null,
        // which stands for no party.
        Json body{{"orderItems", Json::array({line})},
                  {"modeOfPayment", payments},
                  {"party", partyId.empty() ? Json() : Json(partyId)},
                  {"invoiceNum", number}};
        return fixture.api("POST", purchase ? "/purchaseOrder/new" : "/salesOrder/new", body, who);
    }
    std::string sale(const std::string &number, const std::string &partyId, const Json &payments)
    {
        // Stores the sale as the owner and returns its record id, which the entry routes take. The
        // number is a separate key, used by "/salesOrder/<number>" and shown in history(). Tests
        // of a refused document call document() directly, as they need the status.
        const HttpResult reply = document(false, number, partyId, payments, owner);
        if (reply.status != 201)
            qWarning("Sale not stored: %d %s", reply.status, reply.body.constData());
        return reply.json["salesOrder"].value("_id", std::string());
    }
    std::string purchase(const std::string &number, const std::string &partyId, const Json &payments)
    {
        // The same as sale() for the purchase side. Sales and purchases are numbered separately,
        // so a test can use "1" for one of each.
        const HttpResult reply = document(true, number, partyId, payments, owner);
        if (reply.status != 201)
            qWarning("Purchase not stored: %d %s", reply.status, reply.body.constData());
        return reply.json["purchaseOrder"].value("_id", std::string());
    }

    // A "Received" (Settle) or "Given" (Credit) entry on a customer's ledger; its id.
    std::string entry(const std::string &partyId, const char *mode, const Json &amount, bool supplier = false,
                      const Credentials *who = nullptr)
    {
        // The path decides which ledger the entry goes to, while the body is the same for both
        // sides. The supplier flag therefore has to agree with the party's type, or the service
        // answers 404 and the returned id is not usable.
        const QByteArray path = (supplier ? "/purchase/credit-history/" : "/sales/credit-history/")
            + QByteArray::fromStdString(partyId);
        const HttpResult reply = fixture.api("POST", path, entryBody(partyId, mode, amount), who ? *who : owner);
        if (reply.status != 201)
            qWarning("Entry not stored: %d %s", reply.status, reply.body.constData());
        return reply.json["data"].value("_id", std::string());
    }

    // The balance as the ledger reads it ("/party/sale/credit/<id>"); NaN when it cannot be read.
    double balance(const std::string &partyId, bool supplier = false, const Credentials *who = nullptr)
    {
        // Sales credit and purchase credit are read from separate routes, so a supplier's balance
        // needs the flag set. Without it the route answers 404 and the result is NaN.
        const QByteArray path = (supplier ? "/party/purchase/credit/" : "/party/sale/credit/")
            + QByteArray::fromStdString(partyId);
        const HttpResult reply = fixture.apiGet(path, who ? *who : owner);
        // The type is tested first because value() throws on anything but an object. NaN equals no
        // ordinary expected number, so a failed read cannot pass for a balance of zero.
        const Json value = reply.json["data"].is_object() ? reply.json["data"].value("balance", Json()) : Json();
        return reply.status == 200 && value.is_number() ? value.get<double>() : std::nan("");
    }

    // Each listed party's name and balance text, as the parties page lists them.
    QStringList listed(bool supplier, const Credentials &who)
    {
        // A failed request comes back as a single row such as "<404>", so a comparison of lists
        // prints the status in place of the missing parties.
        const HttpResult reply = fixture.apiGet(supplier ? "/party/purchase/credit" : "/party/sale/credit", who);
        if (reply.status != 200 || !reply.json["data"].is_array())
            return {QStringLiteral("<%1>").arg(reply.status)};
        QStringList rows;
        // The balance is written out as JSON text, which makes the comparison strict: 0 gives "0"
        // but 0.0 gives "0.0", and a tiny rounding remainder would be spelled out in full.
        for (const Json &party : reply.json["data"])
            rows.append(jsonString(party["name"]) + QLatin1Char(' ') + QString::fromStdString(party["balance"].dump()));
        return rows;
    }

    // The ledger's entries, newest first, each as "<mode of its credit or first row> <amount>",
    // "sale <number>" for a document.
    QStringList history(const std::string &partyId, bool supplier = false)
    {
        const QByteArray path = (supplier ? "/purchase/credit-history/" : "/sales/credit-history/")
            + QByteArray::fromStdString(partyId);
        const HttpResult reply = fixture.apiGet(path, owner);
        if (reply.status != 200 || !reply.json["data"].is_array())
            return {QStringLiteral("<%1>").arg(reply.status)};
        QStringList rows;
        for (const Json &entry : reply.json["data"]) {
            // An entry has an empty list of order items, so a filled one marks a document. A sale
            // numbered 2 gives "document 2", and a received amount of 200 gives "Settle 200". The
            // "document" text is the same for sales and purchases, since a history covers one side
            // at a time.
            if (!entry["orderItems"].empty())
                rows.append(QStringLiteral("document ") + jsonString(entry["invoiceNum"]));
            else
                rows.append(jsonString(entry["modeOfPayment"][0]["mode"]) + QLatin1Char(' ')
                            + QString::fromStdString(entry["total"].dump()));
        }
        return rows;
    }

    // Record ids as the service gave them out, filled in by the constructor and not changed
    // afterwards. A test may delete the party behind an id, and the id then serves to check for a
    // 404.
    std::string tea, ravi, priya, sai, meena;
};

// Builds a path from a route and a record id. The prefix must end with a slash, as nothing is put
// between the two parts.
QByteArray at(const char *prefix, const std::string &id)
{
    return QByteArray(prefix) + QByteArray::fromStdString(id);
}

} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// "_data", running it once for each row. A new slot must be declared here to be run, and a renamed
// test needs its data slot renamed with it.
class TestPartyLedger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void partyCreatedChangedAndDeleted();
    void partyWithoutPhoneIsStored_data();
    void partyWithoutPhoneIsStored();
    void badPartyBodiesRefused_data();
    void badPartyBodiesRefused();
    void customerBalanceFollowsSalesAndEntries();
    void supplierBalanceFollowsPurchasesOnly();
    void entryKeepsWhatTheLedgerReads();
    void badEntriesRefused_data();
    void badEntriesRefused();
    void documentsAreNotChangedAsEntries_data();
    void documentsAreNotChangedAsEntries();
    void ledgerPathsMatchThePartyType();
    void otherBusinessSeesAndChangesNothing();
    void deletedPartyTakesItsEntries();
    void cashierKeepsTheLedgerToo();
    void storedDocumentsGetTheirCredit();

private:
    // One world for the tests whose rows each leave it as it was.
    Shops &unchanging();

    // Created at the first call of unchanging() and kept for the later rows, which saves building
    // a new world for every refused body.
    std::unique_ptr<Shops> m_unchanging;
    // The id of the one entry in the shared world. It is empty until unchanging() has run, so it
    // must be read after that call.
    std::string m_existingEntry;
};

// Builds the shared world when it is first asked for, so a single test or row can also be run
// alone. It holds one received amount of 40, which gives ravi a balance of -40 and a history of
// one row. A test that uses it must leave both as they were, because the rows that follow compare
// against the same numbers.
Shops &TestPartyLedger::unchanging()
{
    if (!m_unchanging) {
        m_unchanging = std::make_unique<Shops>();
        m_existingEntry = m_unchanging->entry(m_unchanging->ravi, "Settle", 40);
    }
    return *m_unchanging;
}

void TestPartyLedger::partyCreatedChangedAndDeleted()
{
    Shops shops;
    QVERIFY(shops.ready());
    // The spaces around the name and phone and the null address are there to be tidied up by the
    // service. With its spaces the phone has 12 characters, so it must be trimmed before its ten
    // digits are counted.
    const HttpResult created = shops.fixture.api(
        "POST", "/party/new", partyForm("  Anjali Deshmukh ", " 9823456780 ", "customer", "", nullptr), shops.owner);
    QCOMPARE(created.status, 201);
    const Json party = created.json["party"];
    const std::string id = party.value("_id", std::string());
    // Surrounding spaces go; no address is an empty one.
    COMPARE_JSON(party["name"], "Anjali Deshmukh");
    COMPARE_JSON(party["phoneNumber"], "9823456780");
    COMPARE_JSON(party["address"], "");
    COMPARE_JSON(party["type"], "customer");
    COMPARE_JSON(party["balance"], 0);
    // The new customer was created last but is listed first, which shows that the list goes by
    // name and not by age. The supplier appears in its own list alone.
    QCOMPARE(shops.listed(false, shops.owner), QStringList({"Anjali Deshmukh 0", "Priya Sharma 0", "Ravi Kumar 0"}));
    QCOMPARE(shops.listed(true, shops.owner), QStringList({"Sai Wholesale Traders 0"}));

    // The form sends the id in the path and in the body.
    const HttpResult updated = shops.fixture.api("PUT", at("/update/party/", id),
                                                 partyForm("Anjali D", "9823456781", "customer", id, "Baner, Pune"),
                                                 shops.owner);
    QCOMPARE(updated.status, 200);
    COMPARE_JSON(updated.json["party"]["name"], "Anjali D");
    // The name and phone are kept in columns as well as in the JSON record, so an update has to
    // write both. The lower-case name must follow too, or the party would still be found under its
    // old name.
    const auto rows = shops.fixture.select(
        QStringLiteral("SELECT name, name_lower, phone, address, record FROM parties WHERE id = ?"),
        {QString::fromStdString(id)});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("name_lower").toString(), QStringLiteral("anjali d"));
    QCOMPARE(rows.first().value("phone").toString(), QStringLiteral("9823456781"));
    const Json stored = Json::parse(rows.first().value("record").toString().toStdString());
    COMPARE_JSON(stored["address"], "Baner, Pune");
    COMPARE_JSON(stored["__v"], 1);
    // The search finds it under its new name.
    const HttpResult found = shops.fixture.apiGet("/party/search?searchQuery=anjali%20d&type=customer", shops.owner);
    // The query is in lower case while the stored name is "Anjali D", so the match cannot depend
    // on case.
    QCOMPARE(found.json["allParty"].size(), size_t(1));

    QCOMPARE(shops.fixture.api("DELETE", at("/del/party/", id), Json(), shops.owner).status, 200);
    QCOMPARE(shops.listed(false, shops.owner), QStringList({"Priya Sharma 0", "Ravi Kumar 0"}));
    // Deleting twice is answered with 404 and not with a second success. The update below must
    // fail in the same way and not bring the party back.
    const HttpResult again = shops.fixture.api("DELETE", at("/del/party/", id), Json(), shops.owner);
    QCOMPARE(again.status, 404);
    QCOMPARE(again.message(), QStringLiteral("Party not found"));
    QCOMPARE(
        shops.fixture.api("PUT", at("/update/party/", id), partyForm("Anjali", "", "customer", id), shops.owner).status,
        404);
}

// Each row breaks one rule and gives the exact message expected. Rows with update set are sent to
// ravi, an existing customer, and the others as a new party. Bodies are text and not Json, as some
// rows are not valid JSON at all.
void TestPartyLedger::badPartyBodiesRefused_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");

    // The name and phone are pasted in as raw JSON, so callers bring their own quotes and can also
    // pass null or a bare number. The type is put between quotes here. Passing all three to one
    // arg() call replaces the markers in a single step, so text inserted for one is not searched
    // for another.
    const auto form = [](const QString &name, const QString &phone, const QString &type = QStringLiteral("customer")) {
        return QStringLiteral(R"({"name":%1,"id":"","type":"%3","phoneNumber":%2,"address":""})")
            .arg(name, phone, type);
    };
    QTest::newRow("no name") << false << form("null", "\"9822012345\"") << "\"name\" is required";
    QTest::newRow("spaces for a name") << false << form("\"   \"", "\"9822012345\"") << "\"name\" is required";
    // 201 characters is one more than the limit. The phone is an empty text, which is accepted, so
    // the name is the one thing wrong.
    QTest::newRow("name too long") << false << form(QStringLiteral("\"%1\"").arg(QString(201, 'a')), "\"\"")
                                   << "\"name\" must be at most 200 characters";
    QTest::newRow("name not a text") << false << form("42", "\"\"") << "\"name\" must be a text";
    QTest::newRow("nine digits") << false << form("\"Ravi\"", "\"982201234\"") << "\"phoneNumber\" must be 10 digits";
    QTest::newRow("eleven digits") << false << form("\"Ravi\"", "\"98220123456\"")
                                   << "\"phoneNumber\" must be 10 digits";
    QTest::newRow("letters") << false << form("\"Ravi\"", "\"98220x2345\"") << "\"phoneNumber\" must be 10 digits";
    // The digits are right but the JSON type is not, and the message differs from the one for a
    // wrong count of digits.
    QTest::newRow("phone as a number") << false << form("\"Ravi\"", "9822012345") << "\"phoneNumber\" must be a text";
    QTest::newRow("unknown type") << false << form("\"Ravi\"", "\"\"", QStringLiteral("vendor"))
                                  << "\"type\" must be customer or supplier";
    // Written out in full because form() always sends an empty id.
    QTest::newRow("new party with an id")
        << false << R"({"name":"Ravi","id":"65f0aa0000000000000000b1","type":"customer"})"
        << "\"id\" must be empty for a new party";
    QTest::newRow("not an object") << false << "[1]"
                                   << "Request body must be a JSON object";
    QTest::newRow("not JSON") << false << "{\"name\":"
                              << "Request body is not valid JSON";
    QTest::newRow("update of another id")
        << true << R"({"name":"Ravi","id":"65f0aa0000000000000000b1","type":"customer"})"
        << "\"id\" does not match the party being updated";
    // ravi was created as a customer, and the ledger side follows from the type, so a change of
    // type would leave existing entries on the wrong side.
    QTest::newRow("customer into supplier")
        << true << form("\"Ravi\"", "\"\"", QStringLiteral("supplier")) << "\"type\" of a party cannot change";
    QTest::newRow("update to no name") << true << form("\"\"", "\"\"") << "\"name\" is required";
}

// A phone that is left out and one that is null must come to the same result, for a new party and
// for an update. One row also leaves out the id and address, so that the smallest accepted body is
// covered.
void TestPartyLedger::partyWithoutPhoneIsStored_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("body");

    QTest::newRow("new, phone left out") << false << R"({"name":"Meena","id":"","type":"customer"})";
    QTest::newRow("new, phone null") << false << R"({"name":"Meena","id":"","type":"customer","phoneNumber":null})";
    QTest::newRow("new, only a name and type") << false << R"({"name":"Meena","type":"customer"})";
    QTest::newRow("update, phone left out") << true << R"({"name":"Meena","type":"customer"})";
    QTest::newRow("update, phone null") << true << R"({"name":"Meena","type":"customer","phoneNumber":null})";
}

// A party may have no phone number, however the body leaves it out.
void TestPartyLedger::partyWithoutPhoneIsStored()
{
    QFETCH(bool, update);
    QFETCH(QString, body);
    // Each row stores or renames a party, so it needs a world of its own and cannot use
    // unchanging().
    Shops shops;
    QVERIFY(shops.ready());
    // request() sends the body text as it stands, so the path has to include the "/api/v1" part,
    // which the calls to api() leave out.
    const HttpResult reply = shops.fixture.request(update ? "PUT" : "POST",
                                                   update ? "/api/v1" + at("/update/party/", shops.ravi)
                                                          : QByteArray("/api/v1/party/new"),
                                                   body.toUtf8(), shops.owner.cookies());
    QCOMPARE(reply.status, update ? 200 : 201);
    COMPARE_JSON(reply.json["party"]["phoneNumber"], "");
    // The name must match in full, so "Meena Iyer" of the other shop is not counted. In the update
    // rows the one match is ravi under the new name.
    const auto rows = shops.fixture.select(QStringLiteral("SELECT phone FROM parties WHERE name = 'Meena'"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("phone"), QVariant(QStringLiteral("")));
}

void TestPartyLedger::badPartyBodiesRefused()
{
    QFETCH(bool, update);
    QFETCH(QString, body);
    QFETCH(QString, message);
    Shops &shops = unchanging();
    QVERIFY(shops.ready());
    // Takes in the parties of both businesses, ordered by id so that the two snapshots can be
    // compared row by row. If a refused body added, removed or changed any party, the comparison
    // at the end would differ.
    const auto before = shops.fixture.select(QStringLiteral("SELECT id, record FROM parties ORDER BY id"));
    const HttpResult reply = shops.fixture.request(update ? "PUT" : "POST",
                                                   update ? "/api/v1" + at("/update/party/", shops.ravi)
                                                          : QByteArray("/api/v1/party/new"),
                                                   body.toUtf8(), shops.owner.cookies());
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
    QCOMPARE(shops.fixture.select(QStringLiteral("SELECT id, record FROM parties ORDER BY id")), before);
}

void TestPartyLedger::customerBalanceFollowsSalesAndEntries()
{
    Shops shops;
    QVERIFY(shops.ready());
    // 100 in cash and 50 on credit: 50 owed.
    shops.sale("1", shops.ravi, Json::array({payment("Cash", 100), payment("Credit", 50.0)}));
    QCOMPARE(shops.balance(shops.ravi), 50.0);
    // Two credit rows add up, and an amount may come as decimal text.
    shops.sale("2", shops.ravi, Json::array({payment("Credit", "20.25"), payment("Credit", 5)}));
    QCOMPARE(shops.balance(shops.ravi), 75.25);
    // Paid in full, a sale leaves nothing owed and no ledger entry; nor does a sale to someone else.
    shops.sale("3", shops.ravi, Json::array({payment("Cash", 275)}));
    shops.sale("4", shops.priya, Json::array({payment("Credit", 275)}));
    QCOMPARE(shops.balance(shops.ravi), 75.25);

    // An amount given to the customer adds to what is owed: 75.25 + 100.5 = 175.75.
    const std::string given = shops.entry(shops.ravi, "Credit", 100.5);
    QCOMPARE(shops.balance(shops.ravi), 175.75);
    // An amount received lowers the balance and may take it below zero: 175.75 - 200 = -24.25, so
    // the customer has paid 24.25 more than was owed.
    const std::string received = shops.entry(shops.ravi, "Settle", 200);
    QCOMPARE(shops.balance(shops.ravi), -24.25);
    QCOMPARE(shops.history(shops.ravi), QStringList({"Settle 200", "Credit 100.5", "document 2", "document 1"}));
    QCOMPARE(shops.listed(false, shops.owner), QStringList({"Priya Sharma 275", "Ravi Kumar -24.25"}));
    // The search the checkout asks shows the same balance.
    const HttpResult found = shops.fixture.apiGet("/party/search?searchQuery=ravi&type=customer", shops.owner);
    COMPARE_JSON(found.json["allParty"][0]["balance"], -24.25);

    // A changed amount counts at once, and so does a deleted entry.
    const HttpResult changed = shops.fixture.api("PUT", at("/upd/salesOrder/", received), Json{{"total", 150.0}},
                                                 shops.owner);
    QCOMPARE(changed.status, 200);
    // The entry goes from 200 to 150, so the balance is 175.75 - 150 = 25.75. The reply carries
    // the new balance, and the separate read below must agree with it.
    COMPARE_JSON(changed.json["balance"], 25.75);
    QCOMPARE(shops.balance(shops.ravi), 25.75);
    QCOMPARE(shops.history(shops.ravi), QStringList({"Settle 150", "Credit 100.5", "document 2", "document 1"}));
    // Taking away the given 100.5 leaves 25.75 - 100.5 = -74.75. The other rows keep their places
    // in the history.
    const HttpResult deleted = shops.fixture.api("DELETE", at("/salesOrder/", given), Json(), shops.owner);
    QCOMPARE(deleted.status, 200);
    QCOMPARE(shops.balance(shops.ravi), -74.75);
    QCOMPARE(shops.history(shops.ravi), QStringList({"Settle 150", "document 2", "document 1"}));
    QCOMPARE(shops.fixture.api("DELETE", at("/salesOrder/", given), Json(), shops.owner).status, 404);

    // Paying exactly what is owed leaves a balance of exactly nothing, whatever the binary sums.
    shops.entry(shops.priya, "Credit", 0.1);
    shops.entry(shops.priya, "Credit", 0.2);
    shops.entry(shops.priya, "Settle", 275.3);
    QCOMPARE(shops.listed(false, shops.owner), QStringList({"Priya Sharma 0", "Ravi Kumar -74.75"}));
    QCOMPARE(shops.balance(shops.priya), 0.0);
}

void TestPartyLedger::supplierBalanceFollowsPurchasesOnly()
{
    Shops shops;
    QVERIFY(shops.ready());
    shops.purchase("1", shops.sai, Json::array({payment("Bank Transfer", 46), payment("Credit", 200)}));
    // Paid in full, this purchase adds nothing to the balance and is absent from the history
    // checked below.
    shops.purchase("2", shops.sai, Json::array({payment("Cash", 246)}));
    // A sale that names the supplier does not count on the supplier's ledger.
    shops.sale("1", shops.sai, Json::array({payment("Credit", 275)}));
    // The purchase leaves 200 owing. If the sale of 275 to the same party were counted, this would
    // read 475.
    QCOMPARE(shops.balance(shops.sai, true), 200.0);
    // A settlement on the supplier's side lowers what the shop owes: 200 - 120 = 80.
    shops.entry(shops.sai, "Settle", 120, true);
    QCOMPARE(shops.balance(shops.sai, true), 80.0);
    QCOMPARE(shops.history(shops.sai, true), QStringList({"Settle 120", "document 1"}));
    QCOMPARE(shops.listed(true, shops.owner), QStringList({"Sai Wholesale Traders 80"}));
    // The customers' list holds no supplier.
    QCOMPARE(shops.listed(false, shops.owner), QStringList({"Priya Sharma 0", "Ravi Kumar 0"}));
}

void TestPartyLedger::entryKeepsWhatTheLedgerReads()
{
    Shops shops;
    QVERIFY(shops.ready());
    // Posted directly and not through entry(), because the test needs the whole reply and entry()
    // returns just the id.
    const HttpResult reply = shops.fixture.api("POST", at("/sales/credit-history/", shops.ravi),
                                               entryBody(shops.ravi, "Credit", 500.0), shops.owner);
    QCOMPARE(reply.status, 201);
    COMPARE_JSON(reply.json["balance"], 500);
    const Json entry = reply.json["data"];
    static const QRegularExpression recordId(QStringLiteral("^[0-9a-f]{24}$"));
    QVERIFY(recordId.match(jsonString(entry["_id"])).hasMatch());
    // The body's "_id" names the party, so the service must give the entry an id of its own and
    // not take over the one it was sent.
    QVERIFY(entry["_id"] != shops.ravi);
    COMPARE_JSON(entry["orderItems"], Json::array());
    // A whole amount reads back without a fraction. The row has an id of its own, as
    // every stored payment row has, and keeps it when the amount is changed.
    QCOMPARE(entry["modeOfPayment"].size(), size_t(1));
    // Kept for the end of the test, where the changed entry must still have this same row id.
    const Json rowId = entry["modeOfPayment"][0].value("_id", Json());
    QVERIFY(recordId.match(jsonString(rowId)).hasMatch());
    QVERIFY(rowId != entry["_id"]);
    COMPARE_JSON(entry["modeOfPayment"], Json::array({Json{{"mode", "Credit"}, {"amount", 500}, {"_id", rowId}}}));
    COMPARE_JSON(entry["total"], 500);
    COMPARE_JSON(entry["party"], shops.ravi);
    COMPARE_JSON(entry["subUserName"], "NIL");
    // Dated by the service's own clock, in UTC.
    const QDateTime createdAt = QDateTime::fromString(jsonString(entry["createdAt"]), Qt::ISODateWithMs);
    QVERIFY(createdAt.isValid());
    QCOMPARE(createdAt.timeSpec(), Qt::UTC);
    // Allows a minute for a slow run. The date sent by entryBody() is far outside that window, so
    // the check fails if the service stores the sender's date.
    QVERIFY(qAbs(createdAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);

    const HttpResult history = shops.fixture.apiGet(at("/sales/credit-history/", shops.ravi), shops.owner);
    QCOMPARE(history.json["data"].size(), size_t(1));
    // Creating and reading must give the same JSON, field for field, so a page can show the reply
    // without loading the ledger again.
    COMPARE_JSON(history.json["data"][0], entry);
    // The values are kept in columns beside what the API returns. The side comes from the path
    // that was used, as the body does not name one.
    const auto rows = shops.fixture.select(
        QStringLiteral("SELECT business_id, party_id, side, mode, amount FROM credit_entries WHERE id = ?"),
        {jsonString(entry["_id"])});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("business_id").toString(), shops.ownerId);
    QCOMPARE(rows.first().value("party_id").toString(), QString::fromStdString(shops.ravi));
    QCOMPARE(rows.first().value("side").toString(), QStringLiteral("sale"));
    QCOMPARE(rows.first().value("mode").toString(), QStringLiteral("Credit"));
    QCOMPARE(rows.first().value("amount").toDouble(), 500.0);

    const HttpResult changed = shops.fixture.api("PUT", at("/upd/salesOrder/", entry["_id"].get<std::string>()),
                                                 Json{{"total", 450.5}}, shops.owner);
    QCOMPARE(changed.status, 200);
    COMPARE_JSON(changed.json["data"]["modeOfPayment"],
                 Json::array({Json{{"mode", "Credit"}, {"amount", 450.5}, {"_id", rowId}}}));
    // Reads the ledger again to show that the change was stored and not merely put into the reply.
    COMPARE_JSON(shops.fixture.apiGet(at("/sales/credit-history/", shops.ravi), shops.owner).json["data"][0],
                 changed.json["data"]);
}

// The POST rows start from a valid entry of 100 and change one key. Where only "total" is changed,
// "amount" stays at 100, so these messages also show that "total" is checked on its own before the
// two are compared. The PUT rows and the list body replace the whole body.
void TestPartyLedger::badEntriesRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("pointer"); // in the new entry's body; "" for the whole body
    QTest::addColumn<QString>("value"); // JSON; empty removes the key
    QTest::addColumn<QString>("message");

    QTest::newRow("zero") << QByteArray("POST") << "/total"
                          << "0"
                          << "\"total\" must be above zero";
    QTest::newRow("negative") << QByteArray("POST") << "/total"
                              << "-5"
                              << "\"total\" must not be negative";
    // 1e10 is ten times the limit of 1000000000. It is a valid JSON number, so it is the size and
    // not the form that is refused.
    QTest::newRow("too much") << QByteArray("POST") << "/total"
                              << "1e10"
                              << "\"total\" must be at most 1000000000";
    // 12.345 would be 1234.5 paise. It is refused and not rounded, so the stored amount is always
    // the one that was sent.
    QTest::newRow("a fraction of a paisa") << QByteArray("POST") << "/total"
                                           << "12.345"
                                           << "\"total\" must be in whole paise (at most two decimals)";
    QTest::newRow("a fraction of a paisa as text") << QByteArray("POST") << "/total"
                                                   << "\"0.001\""
                                                   << "\"total\" must be in whole paise (at most two decimals)";
    QTest::newRow("letters") << QByteArray("POST") << "/total"
                             << "\"abc\""
                             << "\"total\" must be a number";
    // Common text-to-number functions accept "nan", so letting it through would be easy. One such
    // amount would turn every sum it is part of into NaN.
    QTest::newRow("nan text") << QByteArray("POST") << "/total"
                              << "\"nan\""
                              << "\"total\" must be a number";
    QTest::newRow("no total") << QByteArray("POST") << "/total"
                              << ""
                              << "\"total\" is required";
    QTest::newRow("null total") << QByteArray("POST") << "/total"
                                << "null"
                                << "\"total\" is required";
    // "total" stays at 100, so the two disagree and neither is chosen over the other.
    QTest::newRow("amount differs") << QByteArray("POST") << "/amount"
                                    << "50"
                                    << "\"amount\" must be the same as \"total\"";
    QTest::newRow("cash mode") << QByteArray("POST") << "/modeOfPayment"
                               << "\"Cash\""
                               << "\"modeOfPayment\" must be Credit or Settle";
    QTest::newRow("no mode") << QByteArray("POST") << "/modeOfPayment"
                             << ""
                             << "\"modeOfPayment\" must be Credit or Settle";
    QTest::newRow("another party") << QByteArray("POST") << "/_id"
                                   << "\"65f0aa0000000000000000b1\""
                                   << "\"_id\" does not match the party in the path";
    // The time in the body is checked for its form even though the entry is dated by the service's
    // clock.
    QTest::newRow("bad time") << QByteArray("POST") << "/createdAt"
                              << "\"yesterday\""
                              << "\"createdAt\" must be a date-time text";
    QTest::newRow("list body") << QByteArray("POST") << ""
                               << "[]"
                               << "Request body must be a JSON object";
    QTest::newRow("update to zero") << QByteArray("PUT") << ""
                                    << R"({"total": 0})"
                                    << "\"total\" must be above zero";
    // Text with a thousands separator is refused as a whole and not read as 1.
    QTest::newRow("update to text") << QByteArray("PUT") << ""
                                    << R"({"total": "1,000"})"
                                    << "\"total\" must be a number";
    QTest::newRow("update without total") << QByteArray("PUT") << ""
                                          << R"({"amount": 5})"
                                          << "\"total\" is required";
}

void TestPartyLedger::badEntriesRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(QString, message);
    Shops &shops = unchanging();
    QVERIFY(shops.ready());
    // Must come after the call to unchanging() above, which is what fills the member in.
    const std::string existing = m_existingEntry;

    Json body = entryBody(shops.ravi, "Settle", 100);
    if (pointer.isEmpty()) {
        body = Json::parse(value.toStdString());
    } else {
        // erase() takes a plain key, so removing works for keys at the top level of the body. All
        // the pointers in the rows are of that kind, such as "/total".
        const Json::json_pointer key(pointer.toStdString());
        if (value.isEmpty())
            body.erase(key.back());
        else
            body[key] = Json::parse(value.toStdString());
    }
    const QByteArray path = method == "PUT" ? at("/upd/salesOrder/", existing)
                                            : at("/sales/credit-history/", shops.ravi);
    const HttpResult reply = shops.fixture.api(method, path, body, shops.owner);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
    // One entry of 40 must be all there is after each row. An accepted POST of 100 would add a
    // second row and make the balance -140, and an accepted PUT would change the 40 itself.
    QCOMPARE(shops.history(shops.ravi), QStringList({"Settle 40"}));
    QCOMPARE(shops.balance(shops.ravi), -40.0);
}

// Covers both methods on both kinds of document, four rows in all.
void TestPartyLedger::documentsAreNotChangedAsEntries_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("purchase");
    QTest::newRow("amount of a sale") << QByteArray("PUT") << false;
    QTest::newRow("delete a sale") << QByteArray("DELETE") << false;
    QTest::newRow("amount of a purchase") << QByteArray("PUT") << true;
    QTest::newRow("delete a purchase") << QByteArray("DELETE") << true;
}

void TestPartyLedger::documentsAreNotChangedAsEntries()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, purchase);
    Shops shops;
    QVERIFY(shops.ready());
    const std::string id = purchase ? shops.purchase("7", shops.sai, Json::array({payment("Credit", 246)}))
                                    : shops.sale("7", shops.ravi, Json::array({payment("Credit", 275)}));
    // A change goes to the "/upd/" route and a deletion to the plain one, each in a sale and a
    // purchase form. The entries of a ledger use the same routes, which is why a document's id can
    // reach them.
    const char *prefix = method == "PUT" ? (purchase ? "/upd/purchaseOrder/" : "/upd/salesOrder/")
                                         : (purchase ? "/purchaseOrder/" : "/salesOrder/");
    const HttpResult reply = shops.fixture.api(method, at(prefix, id), Json{{"total", 1}}, shops.owner);
    // The answer is 400 with a reason and not 404, because the id does exist on this side. It
    // names the document by its number, which is what a user knows it by.
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(),
             purchase ? QStringLiteral("Only amounts received or given can be changed here; purchase "
                                       "7 stays as it was saved")
                      : QStringLiteral("Only amounts received or given can be changed here; sale 7 "
                                       "stays as it was saved"));
    // The purchase flag picks both the party and the side to read. The full credit of 246 or 275
    // must still be owed, and not the 1 sent in the body.
    QCOMPARE(shops.balance(purchase ? shops.sai : shops.ravi, purchase), purchase ? 246.0 : 275.0);
    // Still readable as the document it is.
    if (!purchase)
        QCOMPARE(shops.fixture.apiGet("/salesOrder/7", shops.owner).status, 200);
}

void TestPartyLedger::ledgerPathsMatchThePartyType()
{
    Shops shops;
    QVERIFY(shops.ready());
    // One entry on each side, so that every route for changes can be tried with an id that exists
    // but belongs to the other side.
    const std::string customerEntry = shops.entry(shops.ravi, "Credit", 10);
    const std::string supplierEntry = shops.entry(shops.sai, "Credit", 10, true);
    // A supplier is no customer and a customer no supplier.
    const QList<QPair<QByteArray, QByteArray>> refused = {
        {"GET", at("/party/sale/credit/", shops.sai)},     {"GET", at("/party/purchase/credit/", shops.ravi)},
        {"GET", at("/sales/credit-history/", shops.sai)},  {"GET", at("/purchase/credit-history/", shops.ravi)},
        {"POST", at("/sales/credit-history/", shops.sai)}, {"POST", at("/purchase/credit-history/", shops.ravi)},
        {"PUT", at("/upd/purchaseOrder/", customerEntry)}, {"PUT", at("/upd/salesOrder/", supplierEntry)},
        {"DELETE", at("/purchaseOrder/", customerEntry)},  {"DELETE", at("/salesOrder/", supplierEntry)},
        {"GET", "/party/sale/credit/not-an-id"},           {"DELETE", "/salesOrder/not-an-id"},
    };
    // The last two pairs hold text that is no record id at all. It gets the same 404 as an id from
    // the wrong side.
    for (const auto &[method, path] : refused) {
        // Picks the party that the path names, so the "_id" in a POST body agrees with it.
        // Otherwise the request could be refused with 400 for the mismatch, and the check of the
        // party's type would not be reached.
        const std::string partyId = path.contains("purchase") ? shops.ravi : shops.sai;
        const HttpResult reply = shops.fixture.api(
            method, path, method == "POST" ? entryBody(partyId, "Credit", 5) : Json{{"total", 5}}, shops.owner);
        QVERIFY2(reply.status == 404,
                 QByteArray(method + ' ' + path + ": " + QByteArray::number(reply.status)).constData());
    }
    QCOMPARE(shops.balance(shops.ravi), 10.0);
    QCOMPARE(shops.balance(shops.sai, true), 10.0);
}

void TestPartyLedger::otherBusinessSeesAndChangesNothing()
{
    Shops shops;
    QVERIFY(shops.ready());
    shops.sale("1", shops.ravi, Json::array({payment("Credit", 275)}));
    // The sale leaves 275 owing and this takes off 75, so ravi stands at 200 throughout the test.
    const std::string entry = shops.entry(shops.ravi, "Settle", 75);
    // The other shop keeps a ledger of its own customer.
    shops.entry(shops.meena, "Credit", 275, false, &shops.other);
    shops.entry(shops.meena, "Settle", 5, false, &shops.other);

    // 275 - 5 = 270 for the other shop's one customer. Neither list may show a party of the other
    // business.
    QCOMPARE(shops.listed(false, shops.other), QStringList({"Meena Iyer 270"}));
    QCOMPARE(shops.listed(false, shops.owner), QStringList({"Priya Sharma 0", "Ravi Kumar 200"}));
    // Covers reading, adding, changing and deleting, for entries as well as for the party itself.
    // Each must answer 404, just as for an id that does not exist.
    const QList<QPair<QByteArray, QByteArray>> attempts = {
        {"GET", at("/party/sale/credit/", shops.ravi)},
        {"GET", at("/sales/credit-history/", shops.ravi)},
        {"POST", at("/sales/credit-history/", shops.ravi)},
        {"PUT", at("/upd/salesOrder/", entry)},
        {"DELETE", at("/salesOrder/", entry)},
        {"PUT", at("/update/party/", shops.ravi)},
        {"DELETE", at("/del/party/", shops.ravi)},
    };
    for (const auto &[method, path] : attempts) {
        // The bodies are valid for their routes, so a 404 comes from the ownership of the record
        // and not from a fault in the body.
        Json body = Json{{"total", 1}};
        if (method == "POST")
            body = entryBody(shops.ravi, "Credit", 1);
        else if (path.startsWith("/update/party/"))
            body = partyForm("Taken Over", "", "customer", shops.ravi);
        const HttpResult reply = shops.fixture.api(method, path, body, shops.other);
        QVERIFY2(reply.status == 404,
                 QByteArray(method + ' ' + path + ": " + QByteArray::number(reply.status)).constData());
    }
    // A sale of the other shop cannot name this shop's customer (nor its product) either.
    QCOMPARE(shops.document(false, "2", shops.ravi, Json::array({payment("Credit", 1)}), shops.other).status, 400);
    // Had any attempt gone through, the balance, the history or both would have moved: the added
    // entry would make it 201, and the deleted one 275.
    QCOMPARE(shops.balance(shops.ravi), 200.0);
    QCOMPARE(shops.history(shops.ravi), QStringList({"Settle 75", "document 1"}));
    QCOMPARE(shops.balance(shops.meena, false, &shops.other), 270.0);
}

void TestPartyLedger::deletedPartyTakesItsEntries()
{
    Shops shops;
    QVERIFY(shops.ready());
    shops.sale("1", shops.ravi, Json::array({payment("Credit", 275)}));
    shops.entry(shops.ravi, "Settle", 75);
    // An entry of another customer of the same shop, there to show that the deletion is limited to
    // the party's own entries.
    shops.entry(shops.priya, "Settle", 5);
    QCOMPARE(shops.fixture.api("DELETE", at("/del/party/", shops.ravi), Json(), shops.owner).status, 200);
    const auto entries = shops.fixture.select(QStringLiteral("SELECT party_id FROM credit_entries"));
    // The table is read without a filter, so it must hold just priya's entry. Leftover rows of a
    // deleted party would belong to no ledger that can be opened.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().value("party_id").toString(), QString::fromStdString(shops.priya));
    // The sale stays, with the party as it was sold to.
    const HttpResult sale = shops.fixture.apiGet("/salesOrder/1", shops.owner);
    QCOMPARE(sale.status, 200);
    COMPARE_JSON(sale.json["salesOrder"]["party"]["name"], "Ravi Kumar");
    // The sale still exists, but the ledger is reached through the party, and that is gone.
    QCOMPARE(shops.fixture.apiGet(at("/sales/credit-history/", shops.ravi), shops.owner).status, 404);
}

void TestPartyLedger::cashierKeepsTheLedgerToo()
{
    Shops shops;
    QVERIFY(shops.ready());
    // Posted with the cashier's credentials, while the balance further down is read as the owner.
    // Both must see the same ledger.
    const std::string id = shops.entry(shops.ravi, "Settle", 60, false, &shops.cashier);
    QVERIFY(!id.empty());
    const HttpResult history = shops.fixture.apiGet(at("/sales/credit-history/", shops.ravi), shops.cashier);
    QCOMPARE(history.status, 200);
    QCOMPARE(shops.balance(shops.ravi), -60.0);
    // A cashier may take an entry back as well as add one, and the balance returns from -60 to 0.
    QCOMPARE(shops.fixture.api("DELETE", at("/salesOrder/", id), Json(), shops.cashier).status, 200);
    QCOMPARE(shops.balance(shops.ravi, false, &shops.cashier), 0.0);
}

void TestPartyLedger::storedDocumentsGetTheirCredit()
{
    // Documents stored before credit was kept in its own column get it from their records.
    Shops shops;
    QVERIFY(shops.ready());
    shops.sale("1", shops.ravi, Json::array({payment("Cash", 25), payment("Credit", 250)}));
    // The credit is sent as text here, so the backfill is also tried on a purchase whose amount
    // came in that form.
    shops.purchase("1", shops.sai, Json::array({payment("Credit", "246")}));
    // A document without a credit row, which the backfill has to leave at zero.
    shops.sale("2", shops.ravi, Json::array({payment("UPI", 275)}));
    {
        const QSqlDatabase db = shops.fixture.store().database();
        svc::WriteTransaction transaction(db);
        QSqlQuery forget(db);
        // Puts the stored documents into the earlier state by clearing the column, while their
        // records keep the payment rows. The block closes the query and the transaction before the
        // next request reads the database.
        QVERIFY(forget.exec(QStringLiteral("UPDATE documents SET credit_amount = 0")));
        transaction.commit();
    }
    // Zero here shows that the balance is read from the column and not from the records. Without
    // this check the test could pass with a backfill that does nothing.
    QCOMPARE(shops.balance(shops.ravi), 0.0);
    {
        const QSqlDatabase db = shops.fixture.store().database();
        // The backfill runs inside a transaction opened by the caller, so the caller has to commit
        // before the balances are read.
        svc::WriteTransaction transaction(db);
        svc::backfillDocumentCredit(db);
        transaction.commit();
    }
    // Of the first sale only the credit row counts: 250, and not the full 275 with its cash part.
    QCOMPARE(shops.balance(shops.ravi), 250.0);
    QCOMPARE(shops.balance(shops.sai, true), 246.0);
    // The second sale was paid by UPI, so it still has no credit and stays out of the history.
    QCOMPARE(shops.history(shops.ravi), QStringList({"document 1"}));
}

// Provides a main() with a QCoreApplication and no GUI, so the tests can run on a machine without
// a display.
QTEST_GUILESS_MAIN(TestPartyLedger)
#include "tst_partyledger.moc"
