/*
 * Checks how JSON from the service is read into parties, users, expenses and delivery addresses,
 * and how parties and addresses are written back. A data row names its model as text;
 * readAndShow() picks the matching pair of readers and flattens the result to one line, which is
 * compared with the expected text. Malformed rows take the same path but must end in a
 * ModelReadError naming the offending key. The global data set up first repeats the test functions
 * for each JSON source. The last two tests start from models built in code.
 */
#include <QStringList>
#include <QTest>

#include "core/models/consumeraddress.h"
#include "core/models/expense.h"
#include "core/models/modelreaderror.h"
#include "core/models/party.h"
#include "core/models/user.h"
#include "core/support/datetimetext.h"
#include "testjson.h"

using TestJson::dumped;
using TestJson::parse;

namespace {

// The quotes keep three cases apart: a missing value gives none, an empty text gives "", and a
// text that spells null gives "null". Several expected lines depend on that difference.
QString shown(const std::optional<QString> &text)
{
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("none");
}

// Left unquoted, so a phone number held as a number cannot be mistaken for one held as text.
// Ten-digit numbers such as 9876543210 need the 64 bits.
QString shown(const std::optional<qint64> &number)
{
    return number ? QString::number(*number) : QStringLiteral("none");
}

// The expected lines follow this field order, so a change here means changing the user and owner
// rows. Keys not shown, such as password and upi_id, matter to these tests only when reading them
// fails.
QString showUser(const User &user)
{
    return QStringList{
        shown(user.id),      shown(user.name),  shown(user.email), shown(user.businessName), shown(user.phoneNumber),
        shown(user.taxFile), shown(user.gstIN), shown(user.dlNum), user.addressText(),
    }
        .join(QLatin1Char('|'));
}

// QString::number gives six significant digits by default: 49.5 and 100 appear in full, but a
// longer amount in a new row would be rounded.
QString showExpense(const Expense &expense)
{
    return QStringList{
        shown(expense.id),          shown(expense.header),        QString::number(expense.amount),
        shown(expense.description), shown(expense.modeOfPayment), dateTimeText(expense.date, DateTimeSeparator::T),
    }
        .join(QLatin1Char('|'));
}

// Reads `json` as `model` and shows every field of the result on one line.
QString readAndShow(const QString &model, const QString &json)
{
    // A party is shown through toMap(), so its rows check reading and writing together, and the
    // expected text has the keys and order of the written form.
    if (model == QLatin1String("party"))
        return dumped(TestJson::readAs(json, &Party::fromMap, &Party::fromElement).toMap());
    if (model == QLatin1String("user"))
        return showUser(TestJson::readAs(json, &User::fromMap, &User::fromElement));
    // Gives the same User type as above but through other readers, which take different keys and
    // are less strict.
    if (model == QLatin1String("owner"))
        return showUser(TestJson::readAs(json, &User::fromMMap, &User::fromOwnerElement));
    if (model == QLatin1String("expense"))
        return showExpense(TestJson::readAs(json, &Expense::fromMap, &Expense::fromElement));
    if (model == QLatin1String("address"))
        return dumped(TestJson::readAs(json, &ConsumerAddress::fromJson, &ConsumerAddress::fromElement).toJson());
    // Ends the whole run, so a misspelt model name in a row cannot pass for a refused read. It
    // does not return, which is why no value follows it.
    qFatal("unknown model %s", qPrintable(model));
}

// A full signed-in user. The phone number is a JSON number because the user reader refuses text
// there, and upi_id is null to show that null is accepted.
const char *const kUser =
    R"({"_id":"u1","name":"Ravi","email":"ravi@korvan.in","password":"$argon2id$x","address":{"street":"MG Road","city":"Pune"},)"
    R"("role":"admin","businessName":"Korvan Stores","businessType":"Retail","phoneNumber":9876543210,)"
    R"("createdAt":"2023-11-01T08:00:00.000Z","updatedAt":"2024-02-01T08:00:00.000Z","__v":0,"taxFile":"quarterly",)"
    R"("upi_id":null,"GstIN":"27ABCDE1234F1Z5"})";

} // namespace

class TestPartyUserModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs every test function once for each row added here, on top of the function's own
    // rows. readAs() is given both a map reader and an element reader, so both belong to the
    // contract being tested.
    void initTestCase_data() { TestJson::addSources(); }

    void readsServiceObjects_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // Loose types are evened out: the phone number 9876543210 and version 0 become text, and
        // the balance "150.5" becomes a number. totalSettleAmount is accepted as text but does not
        // appear in what is written.
        QTest::newRow("party from the list")
            << "party"
            << R"({"_id":"c1","name":"Anil Traders","phoneNumber":9876543210,"type":"customer","address":"MG Road",)"
               R"("createdAt":"2024-01-01T00:00:00.000Z","totalCreditAmount":1200,"totalSettleAmount":"1049.5",)"
               R"("balance":"150.5","total":1200,"__v":0})"
            << R"({"name":"Anil Traders","phoneNumber":"9876543210","_id":"c1","type":"customer",)"
               R"("createdAt":"2024-01-01T00:00:00.000Z","modeOfPayment":null,"amount":1200.0,"total":1200.0,)"
               R"("address":"MG Road","balance":150.5,"__v":"0"})";
        // createdAt alone is enough. Missing figures become 0.0 and a missing name stays null, but
        // the phone number and version become the text "null". The date has no zone, so it is
        // written without a Z.
        QTest::newRow("party with only createdAt")
            << "party"
            << R"({"createdAt":"2024-01-01 09:30:00"})"
            << R"({"name":null,"phoneNumber":"null","_id":null,"type":null,"createdAt":"2024-01-01T09:30:00.000",)"
               R"("modeOfPayment":null,"amount":0.0,"total":0.0,"address":null,"balance":0.0,"__v":"null"})";
        // Null figures count as zero just as missing ones do, while a negative balance keeps its
        // sign. The Z in the date is kept.
        QTest::newRow("party with negative balance, null figures")
            << "party"
            << R"({"createdAt":"2024-01-01T00:00:00Z","balance":-75,"total":null,"totalCreditAmount":null,"phoneNumber":"98450 12345"})"
            << R"({"name":null,"phoneNumber":"98450 12345","_id":null,"type":null,"createdAt":"2024-01-01T00:00:00.000Z",)"
               R"("modeOfPayment":null,"amount":0.0,"total":0.0,"address":null,"balance":-75.0,"__v":"null"})";
        // The eighth value is the quoted text "null", not none: for a user, a missing dlNum or
        // GstIN is turned into that text.
        QTest::newRow("signed-in user")
            << "user" << kUser
            << R"("u1"|"Ravi"|"ravi@korvan.in"|"Korvan Stores"|9876543210|"quarterly"|"27ABCDE1234F1Z5"|"null"|{street: MG Road, city: Pune})";
        // The second pin replaces the value of the first but keeps its place at the front, so "411
        // 001" comes before lat. 18.5 stays a fraction and is not turned into text with other
        // digits.
        QTest::newRow("user address as sent: key order, number kinds, the last of a repeated key")
            << "user"
            << R"({"createdAt":"2024-01-01","updatedAt":"2024-01-02","address":{"pin":411001,"lat":18.5,"city":"Pune","pin":"411 001"}})"
            << R"(none|""|none|none|none|none|"null"|"null"|{pin: 411 001, lat: 18.5, city: Pune})";
        // A missing name becomes an empty text, while other missing fields, such as the business
        // name, stay none. An address that is plain text is shown as it is.
        QTest::newRow("user without name")
            << "user"
            << R"({"email":"sub@korvan.in","createdAt":"2024-01-01","updatedAt":"2024-01-02","address":"Shop 4"})"
            << R"(none|""|"sub@korvan.in"|none|none|none|"null"|"null"|Shop 4)";
        // The owner's name is taken from businessName and the business name itself stays none.
        // Email and phone number are not read, so "n/a" passes here although the user reader would
        // refuse it.
        QTest::newRow("owner embedded in a document")
            << "owner"
            << R"({"_id":"u1","businessName":"Korvan Stores","taxFile":"monthly","address":"Shop 4","email":"x@y","phoneNumber":"n/a"})"
            << R"("u1"|"Korvan Stores"|none|none|none|"monthly"|none|none|Shop 4)";
        // When both are present, date wins over createdAt: 1 March is shown, not 2 March.
        QTest::newRow("expense with date and createdAt takes date")
            << "expense"
            << R"({"_id":"x1","header":"Tea for staff","amount":100,"description":null,"modeOfPayment":"Cash",)"
               R"("date":"2024-03-01T00:00:00.000Z","createdAt":"2024-03-02T10:00:00.000Z","__v":0})"
            << R"("x1"|"Tea for staff"|100|none|"Cash"|2024-03-01T00:00:00.000Z)";
        // A null date falls back to createdAt. A date that is present but unreadable does not; the
        // refusal rows cover that.
        QTest::newRow("expense with null date takes createdAt")
            << "expense"
            << R"({"amount":49.5,"date":null,"createdAt":"2024-03-02T10:00:00.000Z","modeOfPayment":"Bank Transfer"})"
            << R"(none|none|49.5|none|"Bank Transfer"|2024-03-02T10:00:00.000Z)";
        // The address goes out exactly as it came in, so its pin code and coordinates stay texts
        // and its phone number stays a number.
        QTest::newRow("delivery address")
            << "address"
            << R"({"name":"Meera","state":"Karnataka","city":"Bengaluru","phoneNumber":9123456789,"pinCode":"560001",)"
               R"("streetAddress":"12 MG Road","additionalInfo":null,"landmark":"Near metro","latitude":"12.97","longitude":"77.59"})"
            << R"({"name":"Meera","state":"Karnataka","city":"Bengaluru","phoneNumber":9123456789,"pinCode":"560001",)"
               R"("streetAddress":"12 MG Road","additionalInfo":null,"landmark":"Near metro","latitude":"12.97","longitude":"77.59"})";
        // Nothing is required of an address, and the written form still holds all its keys, each
        // with null.
        QTest::newRow("empty address")
            << "address"
            << "{}"
            << R"({"name":null,"state":null,"city":null,"phoneNumber":null,"pinCode":null,"streetAddress":null,)"
               R"("additionalInfo":null,"landmark":null,"latitude":null,"longitude":null})";
    }
    void readsServiceObjects()
    {
        QFETCH(QString, model);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(readAndShow(model, json), expected);
    }

    // The third column is the key the error must name, so a row cannot pass because some other
    // field was refused.
    void refusesMalformedObjects_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::newRow("party without createdAt") << "party"
                                                 << R"({"name":"Anil"})"
                                                 << "createdAt";
        QTest::newRow("party createdAt unparsable") << "party"
                                                    << R"({"createdAt":"01/01/2024"})"
                                                    << "createdAt";
        QTest::newRow("party credit total not numeric") << "party"
                                                        << R"({"createdAt":"2024-01-01","totalCreditAmount":"abc"})"
                                                        << "totalCreditAmount";
        // A flag is refused, not read as zero.
        QTest::newRow("party settled total a flag") << "party"
                                                    << R"({"createdAt":"2024-01-01","totalSettleAmount":false})"
                                                    << "totalSettleAmount";
        QTest::newRow("party balance not numeric") << "party"
                                                   << R"({"createdAt":"2024-01-01","balance":"due"})"
                                                   << "balance";
        QTest::newRow("party total a list") << "party"
                                            << R"({"createdAt":"2024-01-01","total":[1]})"
                                            << "total";
        QTest::newRow("party name a number") << "party"
                                             << R"({"createdAt":"2024-01-01","name":5})"
                                             << "name";
        QTest::newRow("user without updatedAt") << "user"
                                                << R"({"name":"Ravi","createdAt":"2024-01-01"})"
                                                << "updatedAt";
        // Unlike a party's phone number, which may be text or a number, a user's must be a whole
        // number. The next row shows that 98.5 is refused too.
        QTest::newRow("user phone as text")
            << "user"
            << R"({"createdAt":"2024-01-01","updatedAt":"2024-01-01","phoneNumber":"9876543210"})"
            << "phoneNumber";
        QTest::newRow("user phone a fraction")
            << "user"
            << R"({"createdAt":"2024-01-01","updatedAt":"2024-01-01","phoneNumber":98.5})"
            << "phoneNumber";
        QTest::newRow("user name a number") << "user"
                                            << R"({"createdAt":"2024-01-01","updatedAt":"2024-01-01","name":1})"
                                            << "name";
        // The password has no place in the shown line, yet its type is still checked while
        // reading.
        QTest::newRow("user password not text") << "user"
                                                << R"({"createdAt":"2024-01-01","updatedAt":"2024-01-01","password":1})"
                                                << "password";
        QTest::newRow("user upi id not text") << "user"
                                              << R"({"createdAt":"2024-01-01","updatedAt":"2024-01-01","upi_id":{}})"
                                              << "upi_id";
        // The user's version must be a number, whereas a party's is turned into text.
        QTest::newRow("user version as text") << "user"
                                              << R"({"createdAt":"2024-01-01","updatedAt":"2024-01-01","__v":"0"})"
                                              << "__v";
        QTest::newRow("owner id a number") << "owner"
                                           << R"({"_id":7})"
                                           << "_id";
        QTest::newRow("expense amount as text") << "expense"
                                                << R"({"amount":"100","createdAt":"2024-01-01"})"
                                                << "amount";
        QTest::newRow("expense without amount") << "expense"
                                                << R"({"createdAt":"2024-01-01"})"
                                                << "amount";
        // With neither date present the error names createdAt, the last one tried.
        QTest::newRow("expense without any date") << "expense"
                                                  << R"({"amount":100})"
                                                  << "createdAt";
        // A valid createdAt does not rescue an unreadable date: the fallback is for a missing or
        // null date.
        QTest::newRow("expense date unparsable") << "expense"
                                                 << R"({"amount":100,"date":"March","createdAt":"2024-01-01"})"
                                                 << "date";
        QTest::newRow("address phone as text") << "address"
                                               << R"({"phoneNumber":"9123456789"})"
                                               << "phoneNumber";
        // Coordinates are accepted as text, so a plain number is refused.
        QTest::newRow("address coordinate a number") << "address"
                                                     << R"({"latitude":12.97})"
                                                     << "latitude";
        QTest::newRow("party not an object") << "party"
                                             << R"("c1")"
                                             << "";
    }
    void refusesMalformedObjects()
    {
        QFETCH(QString, model);
        QFETCH(QString, json);
        QFETCH(QString, key);
        try {
            readAndShow(model, json);
            // Reached when the read returns without throwing. An exception of another type is not
            // caught here, so it cannot pass for a refusal.
            QFAIL("the read should have failed");
        } catch (const ModelReadError &error) {
            QCOMPARE(error.key(), key);
        }
    }

    // The total of 500 is written under both amount and total. Fields never set are written as
    // null, unlike the text "null" that reading puts into a missing phone number or version.
    void settlementBodyCarriesAmountTwice()
    {
        // Designated initialisers have to follow the order in which the members are declared. The
        // 45 in the time is milliseconds and comes out as .045, and a local time is written
        // without a zone.
        const Party settlement{
            .id = QStringLiteral("c1"),
            .modeOfPayment = QStringLiteral("Cash"),
            .createdAt = QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 45)),
            .total = 500,
        };
        QCOMPARE(
            dumped(settlement.toMap()),
            QStringLiteral(
                R"({"name":null,"phoneNumber":null,"_id":"c1","type":null,"createdAt":"2024-03-05T10:20:30.045",)"
                R"("modeOfPayment":"Cash","amount":500.0,"total":500.0,"address":null,"balance":null,"__v":null})"));
    }

    void addressReadsBackWhatItWrites()
    {
        // landmark is set but holds no characters, so it must not come back as a missing value.
        // The phone number is beyond 32 bits and must survive the trip whole.
        const ConsumerAddress address{
            .name = QStringLiteral("Meera"), .phoneNumber = 9123456789, .landmark = QString()};
        QCOMPARE(ConsumerAddress::fromJson(address.toJson()), address);
    }
};

QTEST_GUILESS_MAIN(TestPartyUserModels)
#include "tst_partyusermodels.moc"
