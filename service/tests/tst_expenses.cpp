/*
 * Drives the service's expense routes with bodies shaped like the till's and checks the reply, the
 * row in the expenses table and what later reads return. Each test builds its own fixture, so
 * tests share no rows and can run alone or in any order. Most go through Shops, which has an owner
 * and a cashier of one business and a user of another, so that sharing within a shop and
 * separation between shops can both be checked. Expenses are created over HTTP first, and the
 * returned id then leads to the stored row, whose date_ms column and JSON record are compared
 * separately. The last two tests seed a demo shop instead and log in with the password the seeding
 * returns.
 */
#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include "seed/demoseed.h"
#include "servicefixture.h"
#include "store/sqlquery.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// The body the till's expense form sends: the amount as typed, the date local time without a zone.
Json tillBody(const char *header, const Json &amount, const Json &date, const Json &id = Json())
{
    // Amount, date and id are Json rather than text so that a test can send a string, a number or
    // null in the same place. An id that is not passed still appears in the body, as null.
    return Json{{"header", header},
                {"description", "Paid at the counter"},
                {"modeOfPayment", "Cash"},
                {"amount", amount},
                {"id", id},
                {"date", date}};
}

// Gives the milliseconds since the epoch that date_ms should hold. Text without a zone is read in
// the zone of the machine running the test, while a trailing Z makes it UTC, so expectations built
// here follow the machine's zone just as the unzoned dates do.
qint64 localMs(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Reduces a list reply to its headers in order, so that one comparison checks membership, order
// and absence of extras.
QStringList headersOf(const Json &list)
{
    // A null value would loop zero times and look like an empty list. The marker text keeps a
    // reply without a list from matching an expected empty one, and shows up in the failure
    // output.
    if (!list.is_array())
        return {QStringLiteral("<not a list>")};
    QStringList headers;
    for (const Json &expense : list)
        headers.append(jsonString(expense["header"]));
    return headers;
}

// Two businesses in one service, with the expense calls used by several tests. The helpers return
// values instead of using QVERIFY, because that macro only leaves the function it stands in and
// the test would carry on after a failure.
struct Shops : TwoBusinessFixture
{
    Shops()
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness)
    {}

    // Takes a parsed Json body, so it cannot send broken JSON; badBodiesRefused posts raw bytes
    // through the fixture for that.
    HttpResult add(const Json &body, const Credentials &who) { return fixture.api("POST", "/add/expense", body, who); }

    // The new expense's id, or an empty text when it was refused.
    QString added(const Json &body, const Credentials &who)
    {
        const HttpResult reply = add(body, who);
        // The status and message are logged here because the caller sees no more than an empty id,
        // and its failed check would not say why the service refused.
        if (reply.status != 201) {
            qWarning() << "refused:" << reply.status << reply.message();
            return {};
        }
        return jsonString(reply.json["expense"]["_id"]);
    }

    HttpResult update(const QString &id, const Json &body, const Credentials &who)
    {
        return fixture.api("PUT", "/update/expense/" + id.toUtf8(), body, who);
    }

    // Reads the table directly, past the routes and their per-shop filter, so a test can see
    // another shop's row or prove that a row is gone. The result is a list, empty for an unknown
    // id; callers that use first() must know that the row exists.
    QList<QVariantMap> rows(const QString &id)
    {
        return fixture.select(QStringLiteral("SELECT business_id, date_ms, record FROM expenses WHERE id = ?"), {id});
    }

    // The JSON kept in the record column, or null unless exactly one row has this id. It is parsed
    // afresh on each call, so a copy taken before a request can be compared with one taken after
    // it.
    Json storedRecord(const QString &id)
    {
        const auto found = rows(id);
        if (found.size() != 1)
            return Json();
        return Json::parse(found.first().value(QStringLiteral("record")).toString().toStdString());
    }
};

} // namespace

// Qt Test runs the private slots. A slot ending in _data fills the table for the slot of the same
// name, which then runs once per row and picks up its values with QFETCH, so column names and
// types must agree between the two.
class TestExpenses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createdExpenseReadsBack();
    void amountStoredAsNumber_data();
    void amountStoredAsNumber();
    void badBodiesRefused_data();
    void badBodiesRefused();
    void datesWithZonesAreInstants_data();
    void datesWithZonesAreInstants();
    void expenseWithoutDateIsDatedWhenStored();
    void listIsNewestFirstByDate();
    void updateKeepsWhatTheBodyLeavesOut();
    void updateRefusals_data();
    void updateRefusals();
    void deleteRemovesOnlyOwnExpense();
    void routesNeedSession_data();
    void routesNeedSession();
    void demoShopHasExpenses();
    void newExpenseIsTimedByTheClock();
};

// Follows one expense through the create reply, the stored row and a read by id, and expects the
// same JSON in all three places.
void TestExpenses::createdExpenseReadsBack()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const HttpResult reply = shops.add(tillBody("Shop rent", "4500", "2024-05-02T17:08:12.345"), shops.owner);
    QCOMPARE(reply.status, 201);
    QCOMPARE(reply.message(), QStringLiteral("Expense created"));
    const Json expense = reply.json["expense"];
    // Ids are 24 lowercase hex digits; the update and session tests use an id of this form that no
    // expense has.
    static const QRegularExpression recordId(QStringLiteral("^[0-9a-f]{24}$"));
    const QString id = jsonString(expense["_id"]);
    QVERIFY(recordId.match(id).hasMatch());
    COMPARE_JSON(expense["header"], "Shop rent");
    COMPARE_JSON(expense["description"], "Paid at the counter");
    COMPARE_JSON(expense["modeOfPayment"], "Cash");
    COMPARE_JSON(expense["amount"], 4500);
    // The date as the till wrote it, so the till reads back its own clock.
    COMPARE_JSON(expense["date"], "2024-05-02T17:08:12.345");
    QCOMPARE(jsonString(expense["user"]), shops.ownerId);
    QVERIFY(QDateTime::fromString(jsonString(expense["createdAt"]), Qt::ISODateWithMs).isValid());
    // The form sends an "id" key, here null. The record carries its identity in "_id" alone, so
    // the form's key must not be copied into it.
    QVERIFY(!expense.contains("id"));

    const auto rows = shops.rows(id);
    QCOMPARE(rows.size(), 1);
    // The business is identified by its owner's id, which is why the same value is expected here
    // and in the record's "user".
    QCOMPARE(rows.first().value(QStringLiteral("business_id")).toString(), shops.ownerId);
    // The date is held twice: as the text sent, in the record, and as an instant in this column.
    QCOMPARE(rows.first().value(QStringLiteral("date_ms")).toLongLong(), localMs("2024-05-02T17:08:12.345"));
    COMPARE_JSON(shops.storedRecord(id), expense);

    const HttpResult read = shops.fixture.apiGet("/expense/" + id.toUtf8(), shops.owner);
    QCOMPARE(read.status, 200);
    COMPARE_JSON(read.json["expense"], expense);
    // The shop's cashier reads the same expense.
    COMPARE_JSON(shops.fixture.apiGet("/expense/" + id.toUtf8(), shops.cashier).json["expense"], expense);
}

// Both columns are text. "sent" is parsed as JSON, so "40" with its inner quotes becomes a string
// while 12.75 without them becomes a number. "stored" is compared with the dumped amount, which
// shows how the number was kept.
void TestExpenses::amountStoredAsNumber_data()
{
    QTest::addColumn<QString>("sent"); // JSON text of "amount"
    QTest::addColumn<QString>("stored");

    QTest::newRow("digits") << R"("40")"
                            << "40";
    QTest::newRow("two decimals") << R"("40.50")"
                                  << "40.5";
    QTest::newRow("spaces around") << R"(" 7.25 ")"
                                   << "7.25";
    // Whole amounts are kept as integers: a floating-point 120 would dump as 120.0 and fail the
    // comparison. The same holds for 1e3, which must come out as 1000.
    QTest::newRow("whole with a point") << R"("120.00")"
                                        << "120";
    QTest::newRow("exponent") << R"("1e3")"
                              << "1000";
    QTest::newRow("smallest") << R"("0.01")"
                              << "0.01";
    QTest::newRow("a number") << "12.75"
                              << "12.75";
    QTest::newRow("a whole number") << "300"
                                    << "300";
    // The upper limit itself is accepted; badBodiesRefused_data sends 0.01 more and expects a
    // refusal.
    QTest::newRow("the largest") << R"("1000000000")"
                                 << "1000000000";
}

void TestExpenses::amountStoredAsNumber()
{
    QFETCH(QString, sent);
    QFETCH(QString, stored);
    Shops shops;
    QVERIFY(shops.isReady());
    const QString id = shops.added(tillBody("Tea", Json::parse(sent.toStdString()), "2024-05-02T09:00:00.000"),
                                   shops.owner);
    QVERIFY(!id.isEmpty());
    // Compares the dumped text because Json equality treats 120 and 120.0 as the same value and
    // would miss the difference.
    QCOMPARE(QString::fromStdString(shops.storedRecord(id)["amount"].dump()), stored);
    QVERIFY(shops.storedRecord(id)["amount"].is_number());
}

void TestExpenses::badBodiesRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    const QString badAmount = QStringLiteral("\"amount\" must be a number above zero");
    // Starts from a body that would be accepted and replaces one key, so the expected message can
    // come from that key alone.
    const auto with = [](const char *key, const Json &value) {
        Json body = tillBody("Tea", "40", "2024-05-02T09:00:00.000");
        body[key] = value;
        return QByteArray::fromStdString(body.dump());
    };
    // Removes the key altogether, which is a different case from sending it as null.
    const auto without = [](const char *key) {
        Json body = tillBody("Tea", "40", "2024-05-02T09:00:00.000");
        body.erase(key);
        return QByteArray::fromStdString(body.dump());
    };
    QTest::newRow("amount empty") << with("amount", "") << badAmount;
    QTest::newRow("amount words") << with("amount", "forty") << badAmount;
    QTest::newRow("amount zero") << with("amount", "0") << badAmount;
    QTest::newRow("amount zero number") << with("amount", 0) << badAmount;
    QTest::newRow("amount negative") << with("amount", "-5") << badAmount;
    QTest::newRow("amount negative number") << with("amount", -5.5) << badAmount;
    QTest::newRow("amount nan") << with("amount", "nan") << badAmount;
    QTest::newRow("amount inf") << with("amount", "inf") << badAmount;
    // A double reaches about 1.8e308, so this text is a well-formed number that has no finite
    // value.
    QTest::newRow("amount overflowing") << with("amount", "1e400") << badAmount;
    QTest::newRow("amount hex") << with("amount", "0x10") << badAmount;
    QTest::newRow("amount thousands") << with("amount", "1,000") << badAmount;
    QTest::newRow("amount a flag") << with("amount", true) << badAmount;
    QTest::newRow("amount a list") << with("amount", Json::array({40})) << badAmount;
    QTest::newRow("amount too large") << with("amount", "1000000000.01")
                                      << QStringLiteral("\"amount\" must be at most 1000000000");
    // Null and a missing key both count as not given and get the "required" message, whereas an
    // empty string counts as given and gets the "above zero" one.
    QTest::newRow("amount null") << with("amount", nullptr) << QStringLiteral("\"amount\" is required");
    QTest::newRow("amount left out") << without("amount") << QStringLiteral("\"amount\" is required");
    QTest::newRow("header a number") << with("header", 5) << QStringLiteral("\"header\" must be a text or null");
    // One character over the limit of 200; the description row does the same with 501 against 500.
    QTest::newRow("header too long") << with("header", std::string(201, 'a'))
                                     << QStringLiteral("\"header\" must be at most 200 characters");
    // Dumping the body escapes the control character, so the request is valid JSON and it is the
    // header check that has to refuse it.
    QTest::newRow("header control character")
        << with("header", "Tea\x07") << QStringLiteral("\"header\" must not contain control characters");
    QTest::newRow("description too long") << with("description", std::string(501, 'a'))
                                          << QStringLiteral("\"description\" must be at most 500 characters");
    QTest::newRow("mode a list") << with("modeOfPayment", Json::array())
                                 << QStringLiteral("\"modeOfPayment\" must be a text or null");
    const QString badDate = QStringLiteral("\"date\" must be an ISO-8601 date-time or null");
    QTest::newRow("date words") << with("date", "yesterday") << badDate;
    // 2024 is a leap year, but its February still ends on the 29th. The date has the right shape
    // and fails on the calendar.
    QTest::newRow("date no such day") << with("date", "2024-02-30T10:00:00.000") << badDate;
    // Hours run to 23 here: midnight at the end of a day has to be written as 00:00 of the next
    // day.
    QTest::newRow("date no such hour") << with("date", "2024-02-03T24:00:00.000") << badDate;
    QTest::newRow("date a number") << with("date", 1714640000000) << badDate;
    QTest::newRow("id a number") << with("id", 7) << QStringLiteral("\"id\" must be a text or null");
    QTest::newRow("not JSON") << QByteArray("{\"header\": ") << QStringLiteral("Request body is not valid JSON");
    QTest::newRow("a list") << QByteArray("[]") << QStringLiteral("Request body must be a JSON object");
    // The brackets are balanced, so this is valid JSON: 40 arrays inside one object. It must be
    // refused for its depth, before the header is found not to be a text.
    QTest::newRow("nested too deeply") << QByteArray("{\"header\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}")
                                       << QStringLiteral("Request body is nested too deeply");
}

void TestExpenses::badBodiesRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    Shops shops;
    QVERIFY(shops.isReady());
    // Uses the raw request call, with the full path and the session cookies, because rows such as
    // "not JSON" cannot be expressed as a Json value.
    const HttpResult reply = shops.fixture.request("POST", "/api/v1/add/expense", body, shops.owner.cookies());
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
    // Looks at the whole table, not one shop's rows. This works because the new fixture starts
    // without expenses.
    QVERIFY(shops.fixture.select(QStringLiteral("SELECT id FROM expenses")).isEmpty());
}

// Pairs a date as sent with the instant it names in UTC. For India, 17:08:12.345 less 5 hours 30
// minutes is 11:38:12.345Z.
void TestExpenses::datesWithZonesAreInstants_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("instant");

    QTest::newRow("UTC") << "2024-05-02T11:38:12.345Z"
                         << "2024-05-02T11:38:12.345Z";
    QTest::newRow("India") << "2024-05-02T17:08:12.345+05:30"
                           << "2024-05-02T11:38:12.345Z";
    QTest::newRow("offset without colon") << "2024-05-02T17:08:12+0530"
                                          << "2024-05-02T11:38:12.000Z";
    // Digits past the milliseconds are cut off, not rounded: .345678 gives .345, where rounding
    // would give .346.
    QTest::newRow("microseconds") << "2024-05-02T11:38:12.345678Z"
                                  << "2024-05-02T11:38:12.345Z";
    QTest::newRow("a blank for T") << "2024-05-02 11:38:12.345Z"
                                   << "2024-05-02T11:38:12.345Z";
}

void TestExpenses::datesWithZonesAreInstants()
{
    QFETCH(QString, date);
    QFETCH(QString, instant);
    Shops shops;
    QVERIFY(shops.isReady());
    const QString id = shops.added(tillBody("Tea", "40", date.toStdString()), shops.owner);
    QVERIFY(!id.isEmpty());
    QCOMPARE(shops.rows(id).first().value(QStringLiteral("date_ms")).toLongLong(),
             QDateTime::fromString(instant, Qt::ISODateWithMs).toMSecsSinceEpoch());
    // The record keeps the text exactly as sent, with its offset, extra digits or blank; only
    // date_ms is brought to a common form.
    COMPARE_JSON(shops.storedRecord(id)["date"], date.toStdString());
}

// A null date is filled with the creation time, so "date" and "createdAt" must be the same text
// and date_ms the same instant.
void TestExpenses::expenseWithoutDateIsDatedWhenStored()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString id = shops.added(tillBody("Tea", "40", nullptr), shops.owner);
    QVERIFY(!id.isEmpty());
    const Json record = shops.storedRecord(id);
    COMPARE_JSON(record["date"], record["createdAt"]);
    const qint64 dateMs = shops.rows(id).first().value(QStringLiteral("date_ms")).toLongLong();
    QCOMPARE(dateMs, QDateTime::fromString(jsonString(record["date"]), Qt::ISODateWithMs).toMSecsSinceEpoch());
    // The clock is read before the request and again here, so the stored time has to fall between
    // the two readings without assuming how long the request took.
    QVERIFY(dateMs >= before && dateMs <= QDateTime::currentMSecsSinceEpoch());
}

// Expects the order to follow the instant, whatever the order of storing, the user who added the
// expense or the way the date was written.
void TestExpenses::listIsNewestFirstByDate()
{
    Shops shops;
    QVERIFY(shops.isReady());
    // Stored in another order than their dates.
    QVERIFY(!shops.added(tillBody("Tuesday", "10", "2024-05-07T09:00:00.000"), shops.owner).isEmpty());
    QVERIFY(!shops.added(tillBody("Friday", "10", "2024-05-10T09:00:00.000"), shops.cashier).isEmpty());
    // Monday has the latest clock time but the earliest day, so sorting by time of day would put
    // it in the wrong place.
    QVERIFY(!shops.added(tillBody("Monday", "10", "2024-05-06T21:30:00.000"), shops.owner).isEmpty());
    QVERIFY(!shops.added(tillBody("Friday, in UTC", "10", "2024-05-10T10:00:00.000Z"), shops.owner).isEmpty());
    QVERIFY(!shops.added(tillBody("Other shop", "10", "2024-05-08T09:00:00.000"), shops.other).isEmpty());

    // 10:00 UTC is later than 09:00 of any zone east of UTC and earlier than 09:00 west of it.
    const bool utcLater = localMs("2024-05-10T09:00:00.000") < localMs("2024-05-10T10:00:00.000Z");
    // At UTC+5:30, 09:00 local is 03:30 UTC, so the UTC expense is newer and comes first. At
    // UTC-8, 09:00 local is 17:00 UTC and the order is reversed.
    const QStringList friday = utcLater ? QStringList{"Friday, in UTC", "Friday"}
                                        : QStringList{"Friday", "Friday, in UTC"};
    const QStringList expected = friday + QStringList{"Tuesday", "Monday"};
    // Owner and cashier must get the same list, including the expense the other one added.
    for (const Credentials &who : {shops.owner, shops.cashier}) {
        const HttpResult reply = shops.fixture.apiGet("/expense/all", who);
        QCOMPARE(reply.status, 200);
        QCOMPARE(headersOf(reply.json["allExpense"]), expected);
    }
    // The other shop's expense is dated between Tuesday and Friday, so a leak either way would
    // show up in one of the lists.
    QCOMPARE(headersOf(shops.fixture.apiGet("/expense/all", shops.other).json["allExpense"]),
             QStringList{"Other shop"});
}

// Updates twice: first without a date, as the owner, then with one, as the cashier. Each time both
// the record and date_ms are checked, since the two must move together.
void TestExpenses::updateKeepsWhatTheBodyLeavesOut()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const QString id = shops.added(tillBody("Rent", "4500", "2024-05-02T17:08:12.345"), shops.owner);
    QVERIFY(!id.isEmpty());
    const Json created = shops.storedRecord(id);

    // Without a date the expense keeps its own.
    Json body = tillBody("Shop rent", "4750.5", nullptr, id.toStdString());
    body["modeOfPayment"] = "Bank Transfer";
    // Null does not mean the same for every key: it clears the description, while a null date
    // leaves the stored date alone.
    body["description"] = nullptr;
    HttpResult reply = shops.update(id, body, shops.owner);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.message(), QStringLiteral("Expense updated"));
    Json updated = reply.json["expense"];
    COMPARE_JSON(updated["_id"], id.toStdString());
    COMPARE_JSON(updated["header"], "Shop rent");
    COMPARE_JSON(updated["description"], nullptr);
    COMPARE_JSON(updated["modeOfPayment"], "Bank Transfer");
    COMPARE_JSON(updated["amount"], 4750.5);
    COMPARE_JSON(updated["date"], "2024-05-02T17:08:12.345");
    // The creation time and the user come from the stored expense and must survive an update;
    // "__v" counts the change.
    COMPARE_JSON(updated["createdAt"], created["createdAt"]);
    COMPARE_JSON(updated["user"], created["user"]);
    COMPARE_JSON(updated["__v"], 1);
    COMPARE_JSON(shops.storedRecord(id), updated);
    QCOMPARE(shops.rows(id).first().value(QStringLiteral("date_ms")).toLongLong(), localMs("2024-05-02T17:08:12.345"));

    // A date given moves it; a body without an id is taken for the path's expense.
    reply = shops.update(id, tillBody("Shop rent", "4750.5", "2024-06-01T10:00:00.000"), shops.cashier);
    QCOMPARE(reply.status, 200);
    COMPARE_JSON(shops.storedRecord(id)["date"], "2024-06-01T10:00:00.000");
    QCOMPARE(shops.rows(id).first().value(QStringLiteral("date_ms")).toLongLong(), localMs("2024-06-01T10:00:00.000"));
}

// Each row names its target and body id by role, because the real ids exist only once the test has
// created its expenses.
void TestExpenses::updateRefusals_data()
{
    QTest::addColumn<QString>("target"); // "own", "other shop's", or an id as written
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("bodyId"); // "same", "another" or "none"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("id not matching") << "own"
                                     << "40"
                                     << "another" << 400 << "\"id\" does not match the expense being updated";
    QTest::newRow("bad amount") << "own"
                                << "-1"
                                << "same" << 400 << "\"amount\" must be a number above zero";
    // The answer is the same as for an id that does not exist, so the reply does not reveal that
    // another shop has such an expense.
    QTest::newRow("another shop's expense") << "other shop's"
                                            << "40"
                                            << "same" << 404 << "Expense not found";
    QTest::newRow("unknown id") << "0123456789abcdef01234567"
                                << "40"
                                << "same" << 404 << "Expense not found";
    QTest::newRow("not an id") << "null"
                               << "40"
                               << "none" << 404 << "Expense not found";
}

void TestExpenses::updateRefusals()
{
    QFETCH(QString, target);
    QFETCH(QString, amount);
    QFETCH(QString, bodyId);
    QFETCH(int, status);
    QFETCH(QString, message);
    Shops shops;
    QVERIFY(shops.isReady());
    const QString own = shops.added(tillBody("Rent", "4500", "2024-05-02T17:08:12.345"), shops.owner);
    const QString others = shops.added(tillBody("Their rent", "900", "2024-05-02T17:08:12.345"), shops.other);
    // Both records are copied before the request, so that a refused update can be shown to have
    // changed neither of them.
    const Json ownBefore = shops.storedRecord(own);
    const Json othersBefore = shops.storedRecord(others);

    // Turns the role into a real id; any other text, such as "null", goes into the path as it
    // stands.
    const QString id = target == QLatin1String("own") ? own : target == QLatin1String("other shop's") ? others : target;
    // "another" sends the other shop's id in the body while the path names the own expense, and
    // "none" sends null, which would be accepted for an existing expense.
    const Json sentId = bodyId == QLatin1String("same") ? Json(id.toStdString())
        : bodyId == QLatin1String("another")            ? Json(others.toStdString())
                                                        : Json();
    const HttpResult reply = shops.update(
        id, tillBody("Changed", amount.toStdString(), "2024-06-01T10:00:00.000", sentId), shops.owner);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.message(), message);
    COMPARE_JSON(shops.storedRecord(own), ownBefore);
    COMPARE_JSON(shops.storedRecord(others), othersBefore);
}

// The order matters: the refused delete comes first and the other shop's row must still be there,
// then the own expense is deleted and every later request for it must fail.
void TestExpenses::deleteRemovesOnlyOwnExpense()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const QString own = shops.added(tillBody("Rent", "4500", "2024-05-02T17:08:12.345"), shops.owner);
    const QString others = shops.added(tillBody("Their rent", "900", "2024-05-02T17:08:12.345"), shops.other);

    HttpResult reply = shops.fixture.api("DELETE", "/del/expense/" + others.toUtf8(), Json(), shops.owner);
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.message(), QStringLiteral("Expense not found"));
    // Checked in the table, since the owner's read below gives 404 whether or not the other shop's
    // row still exists.
    QCOMPARE(shops.rows(others).size(), 1);
    QCOMPARE(shops.fixture.apiGet("/expense/" + others.toUtf8(), shops.owner).status, 404);

    reply = shops.fixture.api("DELETE", "/del/expense/" + own.toUtf8(), Json(), shops.cashier);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.message(), QStringLiteral("Expense deleted"));
    QVERIFY(shops.rows(own).isEmpty());
    QCOMPARE(shops.fixture.apiGet("/expense/" + own.toUtf8(), shops.owner).status, 404);
    // Deleting twice is an error, not a silent success: the second call finds nothing and answers
    // 404.
    QCOMPARE(shops.fixture.api("DELETE", "/del/expense/" + own.toUtf8(), Json(), shops.owner).status, 404);
    QCOMPARE(headersOf(shops.fixture.apiGet("/expense/all", shops.owner).json["allExpense"]), QStringList{});
}

// The ids are well formed but not stored, so getting 401 and not 404 shows that the session is
// checked before the expense is looked up.
void TestExpenses::routesNeedSession_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("list") << QByteArray("GET") << QByteArray("/expense/all");
    QTest::newRow("one") << QByteArray("GET") << QByteArray("/expense/0123456789abcdef01234567");
    QTest::newRow("add") << QByteArray("POST") << QByteArray("/add/expense");
    QTest::newRow("update") << QByteArray("PUT") << QByteArray("/update/expense/0123456789abcdef01234567");
    QTest::newRow("delete") << QByteArray("DELETE") << QByteArray("/del/expense/0123456789abcdef01234567");
}

void TestExpenses::routesNeedSession()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    Shops shops;
    QVERIFY(shops.isReady());
    // The empty credentials carry no session. The body is one that add would accept, so the
    // missing session is the only reason left to refuse it.
    const HttpResult reply = shops.fixture.api(method, path, tillBody("Tea", "40", "2024-05-02T09:00:00.000"), {});
    QCOMPARE(reply.status, 401);
    QVERIFY(shops.fixture.select(QStringLiteral("SELECT id FROM expenses")).isEmpty());
}

void TestExpenses::demoShopHasExpenses()
{
    // Uses the plain fixture without the two businesses, because seeding creates the shop and its
    // user itself.
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QString error;
    const auto seeded = svc::seedDemo(fixture.store(), &error);
    // "created" has to be true as well as the result being present: the test needs the seeding to
    // have made the shop in this call.
    QVERIFY2(seeded && seeded->created, qPrintable(error));
    const Credentials demo = fixture.login(svc::kDemoEmail, seeded->password);
    QVERIFY(!demo.token.isEmpty());

    const HttpResult reply = fixture.apiGet("/expense/all", demo);
    QCOMPARE(reply.status, 200);
    const Json list = reply.json["allExpense"];
    QVERIFY(list.is_array() && list.size() >= 3);
    // Newest first, and each one what the till reads: a header, a number, a date.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const Json &expense : list) {
        QVERIFY(expense["amount"].is_number() && expense["amount"].get<double>() > 0);
        QVERIFY(!jsonString(expense["header"]).isEmpty());
        const qint64 at = QDateTime::fromString(jsonString(expense["date"]), Qt::ISODateWithMs).toMSecsSinceEpoch();
        // Equal dates are allowed. The first expense passes because "previous" starts at the
        // largest possible value.
        QVERIFY(at <= previous);
        previous = at;
    }
}

// Checks that "createdAt" comes from the clock even when the shop already holds later records, and
// not from the date in the body, which lies far in the past.
void TestExpenses::newExpenseIsTimedByTheClock()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    // A shop whose newest records are dated six hours ahead, as a demo shop
    // seeded before its day's hours was.
    QString error;
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(6 * 3600);
    const auto seeded = svc::seedDemo(fixture.store(), &error, QTimeZone::utc(), ahead);
    QVERIFY2(seeded && seeded->created, qPrintable(error));
    const Credentials demo = fixture.login(svc::kDemoEmail, seeded->password);
    QVERIFY(!demo.token.isEmpty());

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const HttpResult reply = fixture.api("POST", "/add/expense", tillBody("Milk", "60", "2024-05-02T03:37:00.000"),
                                         demo);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(reply.status, 201);
    const QDateTime createdAt = QDateTime::fromString(jsonString(reply.json["expense"]["createdAt"]),
                                                      Qt::ISODateWithMs);
    QVERIFY(createdAt.isValid());
    QVERIFY2(createdAt.toMSecsSinceEpoch() >= before, qPrintable(createdAt.toString(Qt::ISODateWithMs)));
    // "createdAt" may run ahead of the clock by up to kCreatedLeadMs. Had it been placed after the
    // shop's newest record it would be about 21,600,000 ms ahead, so this check can tell the two
    // apart only while that constant stays well below six hours.
    QVERIFY2(createdAt.toMSecsSinceEpoch() <= after + svc::kCreatedLeadMs,
             qPrintable(createdAt.toString(Qt::ISODateWithMs)));
}

// Runs the tests with a core application and no GUI, so no display is needed. The moc file is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExpenses)
#include "tst_expenses.moc"
