// The expense form's payload: the body it sends, what it reads back from the
// service, and the check of a typed amount.

#include <QDateTime>
#include <QTest>

#include "core/expenses/expenseforminput.h"
#include "core/models/modelreaderror.h"
#include "testjson.h"

namespace {

// Quotes set text apart from a missing one: an empty text shows as two quote marks, an unset value
// as the bare word none.
QString shown(const std::optional<QString> &text)
{
    return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("none");
}

// Puts all fields in one line, so a failed comparison shows the complete input at once. The date
// is shown in UTC, which keeps the expected texts with a "Z" date independent of the machine's
// time zone.
QString shownInput(const ExpenseFormInput &input)
{
    return QStringList{
        shown(input.header),      shown(input.amount),
        shown(input.description), shown(input.modeOfPayment),
        shown(input.id),          input.date ? input.date->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("none")}
        .join(QStringLiteral(" | "));
}

} // namespace

// Needs no service: toMap(), fromMap() and amountError() are checked on values alone. The names
// differ between the two directions, as the service sends "_id" and the form sends "id".
class TestExpenseFormInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newExpenseBody();
    void fromMapReads_data();
    void fromMapReads();
    void fromMapRefuses_data();
    void fromMapRefuses();
    void readExpenseIsSentBackUnchanged_data();
    void readExpenseIsSentBackUnchanged();
    void amountCheck_data();
    void amountCheck();
};

void TestExpenseFormInput::newExpenseBody()
{
    // As the form leaves it after one save: the digits typed, an empty description, now as the date.
    const QDateTime now(QDate(2024, 5, 2), QTime(17, 8, 12, 345), Qt::LocalTime);
    // The id is left out on purpose, and the body must then carry it as null.
    const ExpenseFormInput input{.header = QStringLiteral("Milk for tea"),
                                 .amount = QStringLiteral("40"),
                                 .description = QString(),
                                 .modeOfPayment = QStringLiteral("Cash"),
                                 .date = now};
    COMPARE_JSON(input.toMap(),
                 TestJson::parse(QStringLiteral(R"({"header":"Milk for tea","description":"","modeOfPayment":"Cash",)"
                                                R"("amount":"40","id":null,"date":"2024-05-02T17:08:12.345"})")));
    // Nothing set: every key, each null.
    COMPARE_JSON(
        ExpenseFormInput{}.toMap(),
        TestJson::parse(QStringLiteral(
            R"({"header":null,"description":null,"modeOfPayment":null,"amount":null,"id":null,"date":null})")));
}

// The amount may arrive as a number or as text and always ends up as text, since that is what the
// form edits. Missing and null optional fields read alike, as unset.
void TestExpenseFormInput::fromMapReads_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected"); // header | amount | description | mode | id | date in UTC

    QTest::newRow("only id, header and amount") << R"({"_id":"66a1","header":"Rent","amount":40})"
                                                << R"("Rent" | "40" | none | none | "66a1" | none)";
    // A description or mode the service left out shows empty, never as the word "null".
    QTest::newRow("null description and mode")
        << R"({"_id":"66a1","header":"Rent","amount":40,"description":null,"modeOfPayment":null})"
        << R"("Rent" | "40" | none | none | "66a1" | none)";
    QTest::newRow("fraction amount") << R"({"_id":"1","header":null,"amount":40.5})"
                                     << R"(none | "40.5" | none | none | "1" | none)";
    // A number written with a fraction keeps it, so 40.0 reads as "40.0" where 40 reads as "40".
    QTest::newRow("whole fraction amount") << R"({"_id":"1","amount":40.0})"
                                           << R"(none | "40.0" | none | none | "1" | none)";
    // Text is taken over as it stands, so the last zero of "12.50" remains.
    QTest::newRow("amount as text") << R"({"_id":"1","amount":"12.50"})"
                                    << R"(none | "12.50" | none | none | "1" | none)";
    QTest::newRow("no amount") << R"({"_id":"1","amount":null})"
                               << R"(none | none | none | none | "1" | none)";
    QTest::newRow("no id") << R"({"header":"Rent"})"
                           << R"("Rent" | none | none | none | "null" | none)";
    QTest::newRow("all of it")
        << R"({"_id":"1","header":"Rent","amount":4500,"description":"May","modeOfPayment":"Bank Transfer","date":"2024-05-02T11:38:12.345Z"})"
        << R"("Rent" | "4500" | "May" | "Bank Transfer" | "1" | 2024-05-02T11:38:12.345Z)";
    // With both present the expense's own date wins; the creation time a month later must not
    // show.
    QTest::newRow("date before createdAt")
        << R"({"_id":"1","date":"2024-05-02T11:38:12.345Z","createdAt":"2024-06-01T00:00:00.000Z"})"
        << R"(none | none | none | none | "1" | 2024-05-02T11:38:12.345Z)";
    // A null date counts as missing, and the creation time takes its place.
    QTest::newRow("createdAt without a date") << R"({"_id":"1","date":null,"createdAt":"2024-06-01T00:00:00.000Z"})"
                                              << R"(none | none | none | none | "1" | 2024-06-01T00:00:00.000Z)";
}

void TestExpenseFormInput::fromMapReads()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    QCOMPARE(shownInput(ExpenseFormInput::fromMap(TestJson::parse(json))), expected);
}

// A value of the wrong type is refused with an exception, while a null or missing one is accepted
// as unset. A number is fine for the amount but not for the header or the date.
void TestExpenseFormInput::fromMapRefuses_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("not an object") << R"([1])";
    QTest::newRow("header a number") << R"({"_id":"1","header":5})";
    QTest::newRow("date not a date") << R"({"_id":"1","date":"yesterday"})";
    QTest::newRow("date a number") << R"({"_id":"1","date":1714640000000})";
}

void TestExpenseFormInput::fromMapRefuses()
{
    QFETCH(QString, json);
    // Passes for ModelReadError or a class derived from it; another exception, or none, fails the
    // row.
    QVERIFY_THROWS_EXCEPTION(ModelReadError, ExpenseFormInput::fromMap(TestJson::parse(json)));
}

// The two forms must stay apart on the way back: a local time goes out without a suffix and a UTC
// time keeps its "Z". Turning one into the other would change the stored text of an expense nobody
// edited.
void TestExpenseFormInput::readExpenseIsSentBackUnchanged_data()
{
    QTest::addColumn<QString>("date");
    // The till's own local time, and a UTC time from elsewhere.
    QTest::newRow("local") << "2024-05-02T17:08:12.345";
    QTest::newRow("UTC") << "2024-05-02T11:38:12.345Z";
}

void TestExpenseFormInput::readExpenseIsSentBackUnchanged()
{
    QFETCH(QString, date);
    // The stored object has more than the form sends. The user, the creation time and "__v" must
    // not appear in the body, and the number 4500 goes back as the text "4500".
    const Json stored = TestJson::parse(
        QStringLiteral(R"({"_id":"66a1f0c2b4e5d6a7b8c9d0e1","header":"Rent","description":"May",)"
                       R"("modeOfPayment":"Bank Transfer","amount":4500,"date":"%1","user":"u1",)"
                       R"("createdAt":"2024-05-02T11:40:00.000Z","__v":0})")
            .arg(date));
    COMPARE_JSON(
        ExpenseFormInput::fromMap(stored).toMap(),
        TestJson::parse(QStringLiteral(R"({"header":"Rent","description":"May","modeOfPayment":"Bank Transfer",)"
                                       R"("amount":"4500","id":"66a1f0c2b4e5d6a7b8c9d0e1","date":"%1"})")
                            .arg(date)));
}

// Two messages share the work: what isn't a positive number gets the first, and a positive number
// finer than a hundredth gets the second.
void TestExpenseFormInput::amountCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // "" = accepted

    const QString aboveZero = QStringLiteral("Please enter an amount above zero");
    const QString paise = QStringLiteral("Please enter at most two decimals");
    QTest::newRow("digits") << "40"
                            << "";
    QTest::newRow("decimals") << "40.50"
                              << "";
    QTest::newRow("a paisa") << "0.01"
                             << "";
    // Spaces around the number are ignored.
    QTest::newRow("spaces around") << " 12 "
                                   << "";
    // Zeros at the end don't count as decimals: 12.3400 is 12.34, which has two.
    QTest::newRow("trailing zeros") << "12.3400"
                                    << "";
    QTest::newRow("empty") << "" << aboveZero;
    QTest::newRow("zero") << "0" << aboveZero;
    QTest::newRow("zero with decimals") << "0.00" << aboveZero;
    QTest::newRow("negative") << "-3" << aboveZero;
    QTest::newRow("words") << "forty" << aboveZero;
    QTest::newRow("nan") << "nan" << aboveZero;
    QTest::newRow("inf") << "inf" << aboveZero;
    // The largest double is about 1.8e308, so this text has no finite value.
    QTest::newRow("overflowing") << "1e400" << aboveZero;
    QTest::newRow("two points") << "4.0.0" << aboveZero;
    // The comma isn't skipped: 1,000 is refused instead of being read as 1000 or 1.
    QTest::newRow("thousands separator") << "1,000" << aboveZero;
    // Money is kept to the paisa; the service refuses a fraction of one.
    QTest::newRow("a fraction of a paisa") << "12.345" << paise;
    // The value is above zero, so it gets the message about decimals, unlike 0.00.
    QTest::newRow("a tenth of a paisa") << "0.001" << paise;
}

void TestExpenseFormInput::amountCheck()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    const std::optional<QString> error = ExpenseFormInput::amountError(typed);
    // No error becomes an empty text, which matches the empty message of the accepted rows.
    QCOMPARE(error.value_or(QString()), message);
}

QTEST_GUILESS_MAIN(TestExpenseFormInput)
#include "tst_expenseforminput.moc"
