// What the credit ledger shows of its entries and balance, the reminder link, and
// the amounts its sheets take.
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include "core/models/order.h"
#include "core/parties/partyledger.h"
#include "core/parties/specificpartycubit.h"
#include "core/support/appconfig.h"
#include "testjson.h"

namespace {

// Goes through the party-specific parser rather than setting fields by hand, so a change in how
// orders are read can fail these tests just as a change in PartyLedger can.
Order entryOf(const QString &json)
{
    return Order::fromMapForParty(TestJson::parse(json));
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table for the slot of
// the same name, which then runs once per row. Column names and types must match the QFETCH calls,
// and a mismatch only shows at run time.
class TestPartyLedgerTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void balanceLine_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<bool>("advance");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("amount");

        // The exact balance to two decimals, never cut to a whole number.
        QTest::newRow("owed, with paise") << 150.75 << false << "Balance Due"
                                          << "₹ 150.75";
        QTest::newRow("nothing owed") << 0.0 << false << "Balance Due"
                                      << "₹ 0.00";
        // The label carries the sign, so the amount is written without a minus and, unlike a
        // balance due, without the rupee sign.
        QTest::newRow("an advance") << -20.5 << true << "Balance Advance"
                                    << "20.50";
        QTest::newRow("an advance below one rupee") << -0.5 << true << "Balance Advance"
                                                    << "0.50";
        // 0.125 is held exactly in binary, so this is a true tie: rounding half to even would give
        // 0.12.
        QTest::newRow("a tie rounds away from zero") << 0.125 << false << "Balance Due"
                                                     << "₹ 0.13";
        // The side is chosen after rounding: -0.004 comes to zero paise, so it reads neither as an
        // advance nor as "-0.00".
        QTest::newRow("less than a paisa of advance") << -0.004 << false << "Balance Due"
                                                      << "₹ 0.00";
        // Digits are not grouped, even for large balances.
        QTest::newRow("lakhs") << 250000.0 << false << "Balance Due"
                               << "₹ 250000.00";
    }

    void balanceLine()
    {
        QFETCH(double, balance);
        QFETCH(bool, advance);
        QFETCH(QString, label);
        QFETCH(QString, amount);
        const PartyLedger::BalanceLine line = PartyLedger::balanceLine(balance);
        QCOMPARE(line.advance, advance);
        QCOMPARE(line.label, label);
        QCOMPARE(line.amount, amount);
    }

    void entryAmountAndSide_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("settled");

        // Of the 150 total, 100 was paid in cash, so only the 50 put on credit counts in the
        // ledger.
        QTest::newRow("a sale: its credit part") << R"({"orderItems":[],"total":150,"modeOfPayment":[)"
                                                    R"({"mode":"Cash","amount":100},{"mode":"Credit","amount":50.0}]})"
                                                 << "50.00" << false;
        // A Settle part is what marks an entry as settled; the other rows have none and stay
        // unsettled.
        QTest::newRow("received") << R"({"orderItems":[],"total":200,"modeOfPayment":[{"mode":"Settle","amount":200}]})"
                                  << "200.00" << true;
        QTest::newRow("given with paise")
            << R"({"orderItems":[],"total":150.5,"modeOfPayment":[{"mode":"Credit","amount":150.5}]})"
            << "150.50" << false;
        // The total arrives as text with one decimal and still comes out with two.
        QTest::newRow("no parts: the total") << R"({"orderItems":[],"total":"75.0"})"
                                             << "75.00" << false;
        QTest::newRow("no credit part: the total")
            << R"({"orderItems":[],"total":300,"modeOfPayment":[{"mode":"UPI","amount":300}]})"
            << "300.00" << false;
        // With no total to fall back on, 99.90 can only have come from the text amount of the
        // credit part.
        QTest::newRow("credit as text") << R"({"orderItems":[],"modeOfPayment":[{"mode":"Credit","amount":"99.90"}]})"
                                        << "99.90" << false;
    }

    void entryAmountAndSide()
    {
        QFETCH(QString, entry);
        QFETCH(QString, amount);
        QFETCH(bool, settled);
        const Order order = entryOf(entry);
        QCOMPARE(PartyLedger::entryAmountText(order), amount);
        QCOMPARE(PartyLedger::isSettled(order), settled);
    }

    void entryTimeIsLocal()
    {
        // The service writes UTC; the shop reads its own clock.
        const QByteArray zone = qgetenv("TZ");
        // TZ belongs to the whole process, so both labels must be made while it is changed.
        // Kolkata is UTC+5:30 with no daylight saving, which takes 20:37 on 5 March to 2:07 on the
        // 6th.
        qputenv("TZ", "Asia/Kolkata");
        const Order order = entryOf(R"({"orderItems":[],"createdAt":"2024-03-05T20:37:09.123Z"})");
        const QString label = PartyLedger::entryDateLabel(order);
        // 18:35 UTC becomes 0:05 the next day, so day, month and year all roll over and hour zero
        // must show as 12 AM.
        const Order late = entryOf(R"({"orderItems":[],"createdAt":"2024-12-31T18:35:00.000Z"})");
        const QString lateLabel = PartyLedger::entryDateLabel(late);
        // The zone is put back before any QCOMPARE, since a failed one returns at once and would
        // leave later tests in the wrong zone. A null value means TZ was not set, so it is
        // removed, not set to empty.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        QCOMPARE(label, QStringLiteral("6.3.2024 | 2:07 AM"));
        QCOMPARE(lateLabel, QStringLiteral("1.1.2025 | 12:05 AM"));
    }

    void entriesNewestFirst()
    {
        // Entry c carries an offset: 15:30+05:30 is 10:00 UTC on the 6th, between a and the pair b
        // and d, which share one instant.
        QList<Order> entries{
            entryOf(R"({"_id":"a","orderItems":[],"createdAt":"2024-03-05T10:00:00.000Z"})"),
            entryOf(R"({"_id":"b","orderItems":[],"createdAt":"2024-03-07T10:00:00.000Z"})"),
            entryOf(R"({"_id":"c","orderItems":[],"createdAt":"2024-03-06T15:30:00.000+05:30"})"),
            entryOf(R"({"_id":"d","orderItems":[],"createdAt":"2024-03-07T10:00:00.000Z"})"),
        };
        SpecificPartyCubit::sort(entries);
        QStringList ids;
        for (const Order &entry : entries)
            ids.append(*entry.objectId);
        // Entries of one instant keep the service's order.
        QCOMPARE(ids, QStringList({"b", "d", "c", "a"}));
    }

    void reminderOnlyForABalanceDue_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("offered");
        QTest::newRow("owed") << 120.0 << "9822012345" << true;
        QTest::newRow("a paisa owed") << 0.01 << "9822012345" << true;
        QTest::newRow("nothing owed") << 0.0 << "9822012345" << false;
        // 0.004 rounds to 0.00, so there would be nothing to ask for.
        QTest::newRow("less than a paisa") << 0.004 << "9822012345" << false;
        QTest::newRow("an advance") << -120.0 << "9822012345" << false;
        QTest::newRow("no phone") << 120.0 << "" << false;
        QTest::newRow("nine digits") << 120.0 << "982201234" << false;
        // Ten characters long, so a check on length alone would let it through.
        QTest::newRow("a letter") << 120.0 << "98220x2345" << false;
    }

    void reminderOnlyForABalanceDue()
    {
        QFETCH(double, balance);
        QFETCH(QString, phone);
        QFETCH(bool, offered);
        QCOMPARE(PartyLedger::reminderOffered(balance, phone), offered);
        // A balance that is not known offers no reminder, even in the rows whose phone number is
        // good.
        QCOMPARE(PartyLedger::reminderOffered(std::nullopt, phone), false);
    }

    void reminderLinkCarriesTheNumberAndEncodedText()
    {
        // The name is picked for its characters: a raw & would start another parameter and a raw #
        // would start the fragment, cutting the text short.
        const QUrl link = PartyLedger::reminderUrl(QStringLiteral("Ram & Sons #1"), QStringLiteral("9822012345"),
                                                   120.5);
        QVERIFY(link.isValid());
        QCOMPARE(link.scheme(), QStringLiteral("https"));
        // The host is compared with the configured one, so the test holds when that setting
        // changes.
        QCOMPARE(link.host(), AppConfig::current().whatsAppUrl.host());
        // The ten digits gain the country code 91, with no plus sign.
        QCOMPARE(link.path(), QStringLiteral("/919822012345"));
        // The name cannot end the text or add a parameter.
        const QUrlQuery query(link);
        QCOMPARE(query.queryItems().size(), 1);
        const QString text = query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        QCOMPARE(text,
                 QStringLiteral("Dear customer, your credit balance with Ram & Sons #1 is rupees 120.50. Please pay "
                                "the amount as soon as possible. Thank you for your business.\n\n*Powered by "
                                "KorvanPOS*"));
        QCOMPARE(PartyLedger::reminderText(QStringLiteral("Ram & Sons #1"), 120.5), text);
        // The decoded text cannot show how it was escaped, so the encoded bytes are checked too:
        // spaces must be %20 and line breaks %0A.
        const QByteArray encoded = link.toEncoded();
        QVERIFY2(encoded.contains("Ram%20%26%20Sons%20%231"), encoded.constData());
        QVERIFY(encoded.contains("business.%0A%0A*Powered"));
        QVERIFY(!encoded.contains(' '));
    }

    void enteredAmount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("amount");

        QTest::newRow("whole rupees") << "500" << true << 500.0;
        QTest::newRow("with paise") << "150.5" << true << 150.5;
        QTest::newRow("white space around") << " 75 " << true << 75.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blank") << "   " << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        // Refused outright, not read as 1 or as 1000.
        QTest::newRow("a comma") << "1,000" << false << 0.0;
        QTest::newRow("zero") << "0" << false << 0.0;
        QTest::newRow("zero with paise") << "0.00" << false << 0.0;
        QTest::newRow("negative") << "-20" << false << 0.0;
        // 1e400 is beyond the largest double, about 1.8e308, and must not come through as
        // infinity.
        QTest::newRow("too large to hold") << "1e400" << false << 0.0;
    }

    void enteredAmount()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(double, amount);
        const std::optional<double> entered = PartyLedger::enteredAmount(typed);
        QCOMPARE(entered.has_value(), taken);
        // Reading an empty optional is undefined, so the amount column is only a filler in the
        // refused rows.
        if (taken)
            QCOMPARE(*entered, amount);
    }
};

// Runs on a core application without a GUI, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPartyLedgerTexts)
#include "tst_partyledgertexts.moc"
