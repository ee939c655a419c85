/*
 * Checks /party/search: which parties a query finds and in what order, how the query string is
 * decoded, and which requests are refused. Shops fills two businesses with fixed parties while it
 * is constructed, search() turns a test's values into a request, and namesOf() reduces the answer
 * to the names the data rows list. Those rows hold complete results in order, so adding a party to
 * the first shop can change what several of them should expect. The demo shop is tested apart, on
 * a plain ServiceFixture filled by seedDemo().
 */
#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include "seed/demoseed.h"
#include "servicefixture.h"
#include "store/partystore.h"
#include "store/writetransaction.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// Plain C strings in UTF-8, turned into QString when added; this matters for names such as "Ärzte
// Apotheke".
struct PartySeed
{
    const char *type;
    const char *name;
    const char *phone;
};

// Names chosen so that contains, starts-with, letter case, phone numbers and
// LIKE's wildcards each decide something.
const PartySeed kFirstParties[] = {
    {"customer", "Arun Ravindran", "9822000001"},     {"customer", "Ravi Kumar", "9822012345"},
    {"customer", "ravindra jadeja", "9822000003"},    {"customer", "Priya Sharma", "9890123456"},
    {"customer", "50% Off Mart", "9000000005"},       {"customer", "5000 Rupee Club", "9000000006"},
    {"customer", "A_B Traders", "9000000007"},        {"customer", "AXB Traders", "9000000008"},
    {"customer", "Back\\slash Stores", "9000000009"}, {"customer", "Ärzte Apotheke", "9000000010"},
    {"supplier", "Ravi Wholesale", "9850011122"},     {"supplier", "Metro Cash & Carry", "02066778899"},
};

// Shares "Ravi" with the first shop, so a search for it has a match in both and a mix-up between
// shops would be seen.
const PartySeed kSecondParties[] = {
    {"customer", "Ravi Bakers", "9822099999"},
};

struct Shops : TwoBusinessFixture
{
    Shops()
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness)
    {
        add(ownerId, kFirstParties);
        add(otherId, kSecondParties);
    }

    // N is deduced from the array, so the tables can differ in length and a test can pass a small
    // local one without giving a count.
    template<size_t N>
    void add(const QString &businessId, const PartySeed (&parties)[N])
    {
        svc::PartyStore store(fixture.store());
        // All parties of one call go into a single transaction. The commit after the loop is what
        // keeps them, so it must stay last.
        svc::WriteTransaction transaction(store.database());
        for (const PartySeed &party : parties) {
            // The creation time is asked of the store anew for each party, after the one before
            // has been inserted, instead of being taken straight from the clock.
            store.insert(
                svc::PartyStore::newParty(businessId, QString::fromUtf8(party.type), QString::fromUtf8(party.name),
                                          QString::fromUtf8(party.phone), QStringLiteral("Pune"),
                                          store.nextCreatedMs(businessId, QDateTime::currentMSecsSinceEpoch())));
        }
        transaction.commit();
    }

    HttpResult search(const QString &query, const QString &limit, const QString &type, const Credentials &who)
    {
        // Encoding is needed for the characters under test: "cash & c" is sent as
        // "cash%20%26%20c", where a bare "&" would end the parameter, and "50%" as "50%25".
        QByteArray path = "/party/search?searchQuery=" + QUrl::toPercentEncoding(query);
        // Null and empty differ here: a null value leaves the parameter out, while an empty one is
        // sent as "limit=". Testing with isEmpty() instead would make the rows for empty values
        // send nothing.
        if (!limit.isNull())
            path += "&limit=" + QUrl::toPercentEncoding(limit);
        if (!type.isNull())
            path += "&type=" + QUrl::toPercentEncoding(type);
        return fixture.apiGet(path, who);
    }
};

// Anything but a list gives a marker name, so a malformed answer can't pass for an empty result
// where a row expects no names.
QStringList namesOf(const Json &list)
{
    if (!list.is_array())
        return {QStringLiteral("<not a list>")};
    QStringList names;
    for (const Json &party : list)
        names.append(jsonString(party["name"]));
    return names;
}

} // namespace

// Tests with a "_data" slot run once per row, and each run builds its own fixture. The column
// names must match those in QFETCH, which looks them up by name.
class TestParties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchFindsAndOrders_data();
    void searchFindsAndOrders();
    void searchQueryIsReadAsFormEncoded_data();
    void searchQueryIsReadAsFormEncoded();
    void searchedPartyHasWhatTheTillReads();
    void badSearchesRefused_data();
    void badSearchesRefused();
    void searchNeedsSession();
    void demoShopHasParties_data();
    void demoShopHasParties();
};

void TestParties::searchFindsAndOrders_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("limit"); // null: left out
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("names");

    // Names starting with the query first, then the others holding it, each by name.
    QTest::newRow("starts first") << "ravi" << QString() << "customer"
                                  << QStringList{"Ravi Kumar", "ravindra jadeja", "Arun Ravindran"};
    QTest::newRow("any letter case") << "RaVi" << QString() << "customer"
                                     << QStringList{"Ravi Kumar", "ravindra jadeja", "Arun Ravindran"};
    QTest::newRow("letter case beyond ASCII") << "ärzte" << QString() << "customer" << QStringList{"Ärzte Apotheke"};
    // The same query as in the first row now finds a single supplier, so none of the matching
    // customers may leak in.
    QTest::newRow("suppliers only") << "ravi" << QString() << "supplier" << QStringList{"Ravi Wholesale"};
    QTest::newRow("inside a name") << "kumar" << QString() << "customer" << QStringList{"Ravi Kumar"};
    // "ravi k" must match as one piece; "ravindra jadeja" holds "ravi" but not the space and "k"
    // after it.
    QTest::newRow("with a space") << "ravi k" << QString() << "customer" << QStringList{"Ravi Kumar"};
    // "9822012" is the start of 9822012345 only; the other numbers beginning with 9822 go on with
    // 000.
    QTest::newRow("by phone number") << "9822012" << QString() << "customer" << QStringList{"Ravi Kumar"};
    // Three customers match, and the limit drops "Arun Ravindran", which merely contains the
    // query. The limit thus has to be applied after the ordering.
    QTest::newRow("limited") << "ravi"
                             << "2"
                             << "customer" << QStringList{"Ravi Kumar", "ravindra jadeja"};
    // Three names start with "a", and the first depends on how they are compared. In lower case
    // "_" sorts before "r" and "x", giving A_B, Arun, AXB. Comparing capitals as they stand would
    // put "AXB Traders" first.
    QTest::newRow("limit of one") << "a"
                                  << "1"
                                  << "customer" << QStringList{"A_B Traders"};
    // A blank query finds no one, although an empty text is contained in every name. It still
    // answers 200 with a list.
    QTest::newRow("nothing typed") << "" << QString() << "customer" << QStringList{};
    QTest::newRow("only spaces") << "   " << QString() << "customer" << QStringList{};
    QTest::newRow("no one") << "zz" << QString() << "customer" << QStringList{};
    QTest::newRow("ampersand") << "cash & c" << QString() << "supplier" << QStringList{"Metro Cash & Carry"};
    // LIKE's wildcards and its escape character are plain letters here.
    QTest::newRow("percent literal") << "50%" << QString() << "customer" << QStringList{"50% Off Mart"};
    // As a wildcard "_" would also find "AXB Traders", just as "50%" above would find "5000 Rupee
    // Club".
    QTest::newRow("underscore literal") << "a_b" << QString() << "customer" << QStringList{"A_B Traders"};
    // The C++ literal stands for k\s. Were the backslash taken as an escape character, the search
    // would be for "ks" and miss the name.
    QTest::newRow("backslash literal") << "k\\s" << QString() << "customer" << QStringList{"Back\\slash Stores"};
    // Taken as a wildcard this would return all ten customers.
    QTest::newRow("percent alone") << "%" << QString() << "customer" << QStringList{"50% Off Mart"};
}

void TestParties::searchFindsAndOrders()
{
    QFETCH(QString, query);
    QFETCH(QString, limit);
    QFETCH(QString, type);
    QFETCH(QStringList, names);
    Shops shops;
    QVERIFY(shops.isReady());

    const HttpResult reply = shops.search(query, limit, type, shops.owner);
    QCOMPARE(reply.status, 200);
    QCOMPARE(namesOf(reply.json["allParty"]), names);
    // A cashier of the shop finds the same; another shop none of these.
    QCOMPARE(namesOf(shops.search(query, limit, type, shops.cashier).json["allParty"]), names);
    // The other shop may have matches of its own, such as "Ravi Bakers" for "ravi", so its list is
    // checked for the first shop's names and need not be empty.
    const QStringList others = namesOf(shops.search(query, limit, type, shops.other).json["allParty"]);
    for (const QString &name : names)
        QVERIFY2(!others.contains(name), qPrintable(name));
}

void TestParties::searchQueryIsReadAsFormEncoded_data()
{
    QTest::addColumn<QByteArray>("encoded"); // the searchQuery value as it stands in the query
    QTest::addColumn<QStringList>("names");

    QTest::newRow("plus as a space") << QByteArray("Ravi+Kumar") << QStringList{"Ravi Kumar"};
    QTest::newRow("encoded space") << QByteArray("Ravi%20Kumar") << QStringList{"Ravi Kumar"};
    // "%75" is the letter u, so this value needs both kinds of decoding and reads as "ravi kumar".
    QTest::newRow("plus beside an encoded byte") << QByteArray("ravi+k%75mar") << QStringList{"Ravi Kumar"};
    // Fixes the order of decoding. A "+" has to become a space before "%2B" is decoded; the other
    // way round the decoded plus would turn into a space too and the name would not be found.
    QTest::newRow("encoded plus") << QByteArray("dosa%2Bchai") << QStringList{"Dosa+Chai Corner"};
    // Reads as "dosa chai", which "Dosa+Chai Corner" doesn't contain.
    QTest::newRow("plus, not a plus") << QByteArray("dosa+chai") << QStringList{};
}

// Query values are read as browsers and HTTP libraries send them: a "+" is a space,
// and a plus itself comes as "%2B" (as the till sends it).
void TestParties::searchQueryIsReadAsFormEncoded()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QStringList, names);
    Shops shops;
    QVERIFY(shops.isReady());
    // Added for this test alone, which leaves the results of the other searches as they are.
    const PartySeed withPlus[] = {{"customer", "Dosa+Chai Corner", "9000000011"}};
    shops.add(shops.ownerId, withPlus);

    // The path is put together by hand because search() would encode the value again, sending
    // "%2B" as "%252B". No limit is given, which the service accepts.
    const HttpResult reply = shops.fixture.apiGet("/party/search?searchQuery=" + encoded + "&type=customer",
                                                  shops.owner);
    QCOMPARE(reply.status, 200);
    QCOMPARE(namesOf(reply.json["allParty"]), names);
}

void TestParties::searchedPartyHasWhatTheTillReads()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const HttpResult reply = shops.search(QStringLiteral("Ravi Kumar"), QStringLiteral("10"),
                                          QStringLiteral("customer"), shops.owner);
    QCOMPARE(reply.status, 200);
    // The size is checked before the first element is read. The full name is the query so that
    // exactly one party matches.
    QCOMPARE(reply.json["allParty"].size(), size_t(1));
    const Json party = reply.json["allParty"][0];
    // Record ids are 24 hexadecimal digits in lower case; the anchors refuse anything longer.
    static const QRegularExpression recordId(QStringLiteral("^[0-9a-f]{24}$"));
    QVERIFY(recordId.match(jsonString(party["_id"])).hasMatch());
    COMPARE_JSON(party["name"], "Ravi Kumar");
    COMPARE_JSON(party["phoneNumber"], "9822012345");
    COMPARE_JSON(party["address"], "Pune");
    COMPARE_JSON(party["type"], "customer");
    COMPARE_JSON(party["balance"], 0);
    // The party's "user" holds the id of the business it belongs to, the same value as the
    // business_id column checked below.
    QCOMPARE(jsonString(party["user"]), shops.ownerId);
    QVERIFY(QDateTime::fromString(jsonString(party["createdAt"]), Qt::ISODateWithMs).isValid());

    // The stored record is what the search answers.
    const auto rows = shops.fixture.select(QStringLiteral("SELECT record, business_id FROM parties WHERE id = ?"),
                                           {jsonString(party["_id"])});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("business_id")).toString(), shops.ownerId);
    COMPARE_JSON(Json::parse(rows.first().value(QStringLiteral("record")).toString().toStdString()), party);
}

void TestParties::badSearchesRefused_data()
{
    // Each row has one bad value beside a good one, so the message shows which parameter was
    // refused.
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");

    const QString badLimit = QStringLiteral("\"limit\" must be a whole number from 1 to 50");
    const QString badType = QStringLiteral("\"type\" must be customer or supplier");
    // 0 and 51 lie just outside the accepted range of 1 to 50.
    QTest::newRow("limit zero") << "0"
                                << "customer" << badLimit;
    QTest::newRow("limit above fifty") << "51"
                                       << "customer" << badLimit;
    QTest::newRow("limit negative") << "-1"
                                    << "customer" << badLimit;
    QTest::newRow("limit words") << "ten"
                                 << "customer" << badLimit;
    // An empty limit is refused, unlike one left out, which the searches above use with success.
    QTest::newRow("limit empty") << ""
                                 << "customer" << badLimit;
    QTest::newRow("limit fraction") << "2.5"
                                    << "customer" << badLimit;
    QTest::newRow("type unknown") << "10"
                                  << "vendor" << badType;
    // The type must match exactly, while the search text ignores letter case.
    QTest::newRow("type in capitals") << "10"
                                      << "Customer" << badType;
    QTest::newRow("type empty") << "10"
                                << "" << badType;
    // A null type is left out of the request. It has no default, so this is refused just as an
    // unknown type is.
    QTest::newRow("type left out") << "10" << QString() << badType;
}

void TestParties::badSearchesRefused()
{
    QFETCH(QString, limit);
    QFETCH(QString, type);
    QFETCH(QString, message);
    Shops shops;
    QVERIFY(shops.isReady());

    const HttpResult reply = shops.search(QStringLiteral("ravi"), limit, type, shops.owner);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
}

void TestParties::searchNeedsSession()
{
    Shops shops;
    QVERIFY(shops.isReady());
    // The empty credentials are the one thing wrong here: the query, limit and type would be
    // accepted from a signed-in account.
    const HttpResult reply = shops.search(QStringLiteral("ravi"), QStringLiteral("10"), QStringLiteral("customer"), {});
    QCOMPARE(reply.status, 401);
    QVERIFY(!reply.json.contains("allParty"));
}

void TestParties::demoShopHasParties_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("a customer") << "ravi"
                                << "customer" << QStringList{"Ravi Kumar"};
    QTest::newRow("a supplier") << "metro"
                                << "supplier" << QStringList{"Metro Cash & Carry"};
    // The query that finds a supplier in the row above finds nothing among the customers.
    QTest::newRow("suppliers are not customers") << "metro"
                                                 << "customer" << QStringList{};
}

void TestParties::demoShopHasParties()
{
    QFETCH(QString, query);
    QFETCH(QString, type);
    QFETCH(QStringList, names);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QString error;
    const auto seeded = svc::seedDemo(fixture.store(), &error);
    // The result is tested before created is read, and the error text is shown when seeding fails.
    QVERIFY2(seeded && seeded->created, qPrintable(error));
    const Credentials demo = fixture.login(svc::kDemoEmail, seeded->password);
    // Checked here so that a failed sign-in is reported as such and not as a search with the wrong
    // status.
    QVERIFY(!demo.token.isEmpty());

    // The query is encoded because it is free text; the types in the rows are plain letters and go
    // in as they are.
    const HttpResult reply = fixture.apiGet(
        "/party/search?searchQuery=" + QUrl::toPercentEncoding(query) + "&limit=10&type=" + type.toUtf8(), demo);
    QCOMPARE(reply.status, 200);
    QCOMPARE(namesOf(reply.json["allParty"]), names);
}

// Needs no GUI. The .moc file is included because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestParties)
#include "tst_parties.moc"
