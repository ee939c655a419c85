/*
 * Checks the reading and writing of ISO-like date-time texts with tables of rows. Accepted texts
 * are compared by instant and by time spec, refused ones have to give an empty result, and both go
 * through the QString and the UTF-8 overload so that the two cannot drift apart. Written texts are
 * compared letter for letter and then parsed back. The local cases rest on the time zone set in
 * initTestCase.
 */
#include <string_view>

#include <QTest>

#include "core/support/datetimetext.h"

namespace {

// Carries no zone of its own: the instant it stands for depends on the process time zone.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

class TestDateTimeText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the data functions, so the rows built with local() already use this
    // zone.
    void initTestCase()
    {
        // A zone away from UTC, so that local and UTC readings differ.
        qputenv("TZ", "Asia/Kolkata");
    }

    void parsesServiceDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("T, milliseconds, Z") << "2024-03-05T10:20:30.123Z" << utc(2024, 3, 5, 10, 20, 30, 123);
        QTest::newRow("T, no fraction, Z") << "2024-03-05T10:20:30Z" << utc(2024, 3, 5, 10, 20, 30, 0);
        QTest::newRow("blank, milliseconds, local") << "2024-03-05 10:20:30.123" << local(2024, 3, 5, 10, 20, 30, 123);
        QTest::newRow("blank, no fraction, local") << "2024-03-05 10:20:30" << local(2024, 3, 5, 10, 20, 30, 0);
        QTest::newRow("microseconds dropped") << "2024-03-05 10:20:30.123456Z" << utc(2024, 3, 5, 10, 20, 30, 123);
        // A fraction is read by place and not as a number of milliseconds: .5 is 500 ms, not 5.
        QTest::newRow("one fraction digit") << "2024-03-05T10:20:30.5Z" << utc(2024, 3, 5, 10, 20, 30, 500);
        // 10:20:30 less 5:30 is 04:50:30. The offset itself is not kept; the result is a plain UTC
        // value.
        QTest::newRow("positive offset to UTC") << "2024-03-05T10:20:30+05:30" << utc(2024, 3, 5, 4, 50, 30, 0);
        // A negative offset is added: 23:20:30 plus one hour passes midnight, so the date moves on
        // to 6 March.
        QTest::newRow("negative offset without colon")
            << "2024-03-05T23:20:30.250-0100" << utc(2024, 3, 6, 0, 20, 30, 250);
        QTest::newRow("hour-only offset") << "2024-03-05T10:00:00+02" << utc(2024, 3, 5, 8, 0, 0, 0);
        // Without a zone the text is local. Midnight here is 18:30 UTC of 4 March, so a UTC
        // reading would be 5:30 off.
        QTest::newRow("date only is local midnight") << "2024-03-05" << local(2024, 3, 5, 0, 0, 0, 0);
        QTest::newRow("no seconds") << "2024-03-05T10:20" << local(2024, 3, 5, 10, 20, 0, 0);
        QTest::newRow("leap day") << "2024-02-29T00:00:00.000Z" << utc(2024, 2, 29, 0, 0, 0, 0);
        QTest::newRow("comma fraction") << "2024-03-05T10:20:30,25Z" << utc(2024, 3, 5, 10, 20, 30, 250);
        QTest::newRow("lower-case z") << "2024-03-05T10:20:30z" << utc(2024, 3, 5, 10, 20, 30, 0);
        QTest::newRow("blank before the zone") << "2024-03-05 10:20:30 +05:30" << utc(2024, 3, 5, 4, 50, 30, 0);
        QTest::newRow("zone without seconds") << "2024-03-05T10:20Z" << utc(2024, 3, 5, 10, 20, 0, 0);
        QTest::newRow("surrounding blanks") << "  2024-03-05T10:20:30Z\n" << utc(2024, 3, 5, 10, 20, 30, 0);
        // The service's own form, read from its figures.
        QTest::newRow("service form with a blank") << "2024-03-05 10:20:30.123Z" << utc(2024, 3, 5, 10, 20, 30, 123);
        // One millisecond before the epoch is -1 in milliseconds since 1970, which must be neither
        // rounded to 0 nor taken for an error.
        QTest::newRow("last millisecond before 1970")
            << "1969-12-31T23:59:59.999Z" << utc(1969, 12, 31, 23, 59, 59, 999);
        QTest::newRow("year one") << "0001-01-01T00:00:00.000Z" << utc(1, 1, 1, 0, 0, 0, 0);
        QTest::newRow("last day of year 9999") << "9999-12-31T23:59:59.999Z" << utc(9999, 12, 31, 23, 59, 59, 999);
        // 2000 divides by 400 and keeps its leap day, unlike 1900 among the refused rows.
        QTest::newRow("leap day of a 400th year") << "2000-02-29T12:00:00.000Z" << utc(2000, 2, 29, 12, 0, 0, 0);
        QTest::newRow("end of March") << "2025-03-31T18:30:00.000Z" << utc(2025, 3, 31, 18, 30, 0, 0);
    }
    void parsesServiceDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = parseIsoDateTime(text);
        QVERIFY(parsed);
        QCOMPARE(*parsed, expected);
        // QDateTime compares by instant, so a local and a UTC value for the same moment are equal;
        // only this check tells them apart.
        QCOMPARE(parsed->timeSpec(), expected.timeSpec());
        // The same from the text's UTF-8 bytes.
        const QByteArray bytes = text.toUtf8();
        // The view only points into the byte array, which has to stay alive during the call.
        const auto fromBytes = parseIsoDateTime(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        QVERIFY(fromBytes);
        QCOMPARE(*fromBytes, expected);
        QCOMPARE(fromBytes->timeSpec(), expected.timeSpec());
    }

    void refusesWhatIsNotADateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("null text") << "null";
        QTest::newRow("month 13") << "2024-13-01T00:00:00Z";
        QTest::newRow("30 February") << "2024-02-30 00:00:00";
        QTest::newRow("hour 25") << "2024-03-05T25:00:00";
        QTest::newRow("day first") << "05-03-2024";
        QTest::newRow("no leading zeros") << "2024-3-5";
        QTest::newRow("other separator") << "2024-03-05X10:20:30";
        QTest::newRow("trailing words") << "2024-03-05T10:20:30Z tomorrow";
        // Digits alone are no date, so a count of seconds is refused and not converted.
        QTest::newRow("number text") << "1709634030";
        QTest::newRow("separator without time") << "2024-03-05T";
        QTest::newRow("point without fraction") << "2024-03-05T10:20:30.Z";
        QTest::newRow("offset colon without minutes") << "2024-03-05T10:20:30+05:";
        // Offsets have ranges of their own, hours to 23 and minutes to 59, so this row and the
        // next each go one past the limit.
        QTest::newRow("offset hour 24") << "2024-03-05T10:20:30+24:00";
        QTest::newRow("offset minute 60") << "2024-03-05T10:20:30+05:60";
        QTest::newRow("one-digit offset") << "2024-03-05T10:20:30+5";
        QTest::newRow("zone after date only") << "2024-03-05Z";
        QTest::newRow("seconds without minutes") << "2024-03-05T10::30";
        // The escape takes exactly four hex digits, so this is U+0662, an Arabic-Indic two,
        // followed by 024-03-05. Unicode counts it as a digit, so a test such as QChar::isDigit
        // would let it through.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0662024-03-05");
        QTest::newRow("year zero") << "0000-01-01T00:00:00.000Z";
        QTest::newRow("29 February of a 100th year") << "1900-02-29T00:00:00.000Z";
        QTest::newRow("29 February of a common year") << "2023-02-29T00:00:00.000Z";
        QTest::newRow("31 April") << "2024-04-31T00:00:00.000Z";
        QTest::newRow("month 00") << "2024-00-10T00:00:00.000Z";
        QTest::newRow("day 00") << "2024-03-00T00:00:00.000Z";
        // ISO 8601 has known 24:00 as the end of a day, but here hours stop at 23.
        QTest::newRow("hour 24") << "2024-03-05T24:00:00.000Z";
        QTest::newRow("minute 60") << "2024-03-05T10:60:00.000Z";
        // Leap seconds are refused as well, as QTime has no second 60.
        QTest::newRow("second 60") << "2024-03-05T10:20:60.000Z";
        QTest::newRow("a letter among the figures") << "2024-03-05T10:20:3a.000Z";
        // A general number parser would take -12 as a value, so the fraction has to be checked
        // figure by figure.
        QTest::newRow("a sign among the figures") << "2024-03-05T10:20:30.-12Z";
    }
    void refusesWhatIsNotADateTime()
    {
        QFETCH(QString, text);
        QVERIFY(!parseIsoDateTime(text));
        const QByteArray bytes = text.toUtf8();
        QVERIFY(!parseIsoDateTime(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
    }

    void writesDateTimeTexts_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<bool>("withT");
        QTest::addColumn<QString>("expected");
        // Each part is padded to its full width: 45 ms is written as .045, since .45 would read
        // back as 450 ms.
        QTest::newRow("local, blank") << local(2024, 3, 5, 9, 5, 7, 45) << false << "2024-03-05 09:05:07.045";
        QTest::newRow("local, T") << local(2024, 3, 5, 9, 5, 7, 45) << true << "2024-03-05T09:05:07.045";
        QTest::newRow("UTC keeps Z") << utc(2024, 12, 31, 23, 59, 59, 999) << false << "2024-12-31 23:59:59.999Z";
        // 19800 seconds are 5:30, so 10:00 becomes 04:30 and the text ends in Z instead of naming
        // the offset.
        QTest::newRow("offset written as UTC") << QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::OffsetFromUTC, 19800)
                                               << true << "2024-03-05T04:30:00.000Z";
    }
    void writesDateTimeTexts()
    {
        QFETCH(QDateTime, value);
        QFETCH(bool, withT);
        QFETCH(QString, expected);
        const QString text = dateTimeText(value, withT ? DateTimeSeparator::T : DateTimeSeparator::Blank);
        QCOMPARE(text, expected);
        // What is written reads back as the same instant.
        QCOMPARE(parseIsoDateTime(text), std::optional<QDateTime>(value));
    }

    void kotTextIsLocalWithoutZone()
    {
        // A local value is written with its figures unchanged and with nothing after them to name
        // a zone.
        QCOMPARE(kotDateTimeText(local(2024, 1, 2, 3, 4, 5, 6)), QStringLiteral("2024-01-02 03:04:05.006"));
        // 18:30 UTC is midnight of the next day in India.
        QCOMPARE(kotDateTimeText(utc(2024, 1, 2, 18, 30, 0, 0)), QStringLiteral("2024-01-03 00:00:00.000"));
    }

    void localDateIsMidnight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("date") << "2025-06-30" << true;
        QTest::newRow("not a day") << "2025-06-31" << false;
        // Only a bare date is taken; even the start of a time after it makes the text invalid.
        QTest::newRow("with time") << "2025-06-30T00" << false;
    }
    void localDateIsMidnight()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const auto date = parseLocalDate(text);
        QCOMPARE(date.has_value(), accepted);
        // The expected day is fixed here and not in the table, so another accepted row would have
        // to be the same date.
        if (accepted)
            QCOMPARE(*date, local(2025, 6, 30, 0, 0, 0, 0));
    }
};

QTEST_GUILESS_MAIN(TestDateTimeText)
#include "tst_datetimetext.moc"
