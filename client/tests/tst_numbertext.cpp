/*
 * Checks the conversions between numbers and their text: rounding to two and four decimals, the
 * shortest text that reads back unchanged, cutting to whole numbers, strict parsing, and the plain
 * text of a JSON value. Rows come from the _data slots, and QTest runs the slot of the same name
 * once for each. Many rows sit on a rounding or format boundary, where the stored binary value,
 * not the decimal in the source, decides the result.
 */
#include <cmath>
#include <limits>

#include <QTest>

#include "core/support/jsontext.h"
#include "core/support/numbertext.h"

class TestNumberText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoDecimalsRoundsExactValueTiesAway_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact half hundredth") << 12.5 << "12.50";
        // 0.125 is exactly 1/8, so this is a true tie. Away from zero gives 0.13; half-to-even
        // would give 0.12.
        QTest::newRow("exact tie 0.125 goes up") << 0.125 << "0.13";
        QTest::newRow("negative exact tie goes down") << -0.125 << "-0.13";
        QTest::newRow("1.005 is below the tie in binary") << 1.005 << "1.00";
        // The nearest double is 2.67499999999999982..., so the right answer is 2.67. Multiplying
        // by 100 first would round the product to exactly 267.5 and end at 2.68.
        QTest::newRow("2.675 is below the tie in binary") << 2.675 << "2.67";
        QTest::newRow("0.005 is above the tie in binary") << 0.005 << "0.01";
        QTest::newRow("sum of board lines") << 2 * 2 * 42.37 << "169.48";
        // The rounded result is zero, and printf-style formatting would leave "-0.00" here.
        QTest::newRow("tiny negative shows no sign") << -0.001 << "0.00";
        QTest::newRow("whole") << 200.0 << "200.00";
    }
    void twoDecimalsRoundsExactValueTiesAway()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(twoDecimals(value), expected);
        // The number form has to agree with the text form. QCOMPARE allows doubles a relative
        // difference of about 1e-12, which still tells 1.00 from 1.01.
        QCOMPARE(roundedToTwoDecimals(value), expected.toDouble());
    }

    void plainNumberTextIsShortestRoundTrip_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole gets .0") << 2.0 << "2.0";
        QTest::newRow("fraction") << 1.5 << "1.5";
        // The product is not the double nearest to 3.3 but a neighbour, so "3.3" would read back
        // as a different number and all 17 digits are needed.
        QTest::newRow("3 x 1.1") << 3 * 1.1 << "3.3000000000000003";
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("base plus discount") << 90.0 + 10.0 << "100.0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("small stays positional") << 0.00001 << "0.00001";
        // The lower switch of notation: 1e-6 is still written out, 1e-7 takes an exponent. The
        // upper one lies between 1e20 and 1e21, and there the exponent has a plus sign.
        QTest::newRow("1e-6 positional") << 1e-6 << "0.000001";
        QTest::newRow("1e-7 exponent") << 1e-7 << "1e-7";
        QTest::newRow("1.5e-7 exponent") << 1.5e-7 << "1.5e-7";
        QTest::newRow("1e20 positional") << 1e20 << "100000000000000000000.0";
        QTest::newRow("1e21 exponent") << 1e21 << "1e+21";
        QTest::newRow("large fraction digits") << 123456.789 << "123456.789";
    }
    void plainNumberTextIsShortestRoundTrip()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        const QString text = plainNumberText(value);
        QCOMPARE(text, expected);
        // Optionals compare with plain ==, without the tolerance QCOMPARE gives to bare doubles,
        // so a text that loses even the last bit fails here.
        QCOMPARE(parseDecimal(text), std::optional<double>(value));
    }

    void integerTextCutsTowardsZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 42.0 << "42";
        QTest::newRow("fraction cut") << 5.9 << "5";
        QTest::newRow("negative fraction cut") << -5.9 << "-5";
        // Cutting -0.4 leaves a negative zero, whose sign must not reach the text.
        QTest::newRow("negative below one") << -0.4 << "0";
        // The qint64 maximum is about 9.22e18, so a cast to that type could not hold this value.
        QTest::newRow("beyond 64-bit integers") << 1e20 << "100000000000000000000";
    }
    void integerTextCutsTowardsZero()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(integerText(value), expected);
    }

    void integerTextOfIntegers()
    {
        QCOMPARE(integerText(qint64(-7)), QStringLiteral("-7"));
        // A double has 53 bits of precision and would turn this maximum into 9223372036854775808,
        // so the last digit shows that integers do not pass through one.
        QCOMPARE(integerText(std::numeric_limits<qint64>::max()), QStringLiteral("9223372036854775807"));
    }

    void quantitiesRoundToFourDecimalsHalfAway_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // Each "tie" row is a value whose product with 10000 is exactly n + 0.5.
        QTest::newRow("tie goes up, not to even") << 1.23445 << 1.2345;
        QTest::newRow("negative tie goes down") << -1.23445 << -1.2345;
        // 0.00025 * 10000 is 2.5 and goes to 3; half-to-even would give 2 and so 0.0002.
        QTest::newRow("tie 0.00025") << 0.00025 << 0.0003;
        // Here the product stays a little under 1.5, so it rounds to 1.
        QTest::newRow("just below a tie in binary") << 0.00015 << 0.0001;
        QTest::newRow("plain rounding") << 1.23456 << 1.2346;
        QTest::newRow("sum of three tenths") << 0.1 + 0.1 + 0.1 << 0.3;
        // Already past the qint64 range before any scaling, so rounding by way of an integer would
        // spoil it.
        QTest::newRow("no integer overflow") << 9.5e18 << 9.5e18;
        QTest::newRow("huge value unchanged") << 1e300 << 1e300;
    }
    void quantitiesRoundToFourDecimalsHalfAway()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        // No number of places is passed: four is the default.
        QCOMPARE(roundToDecimalPlaces(value), expected);
    }

    void parseDecimalIsStrict_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << "99.50" << true << 99.5;
        QTest::newRow("surrounding blanks") << "  12 \t" << true << 12.0;
        QTest::newRow("plus sign") << "+1.5" << true << 1.5;
        QTest::newRow("leading point") << "-.5" << true << -0.5;
        QTest::newRow("trailing point") << "7." << true << 7.0;
        QTest::newRow("exponent") << "1.5E3" << true << 1500.0;
        // Too small for a double is accepted as zero, whereas too large ("1e400" below) is
        // refused, since it would give infinity.
        QTest::newRow("underflow reads as zero") << "1e-400" << true << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("null text") << "null" << false << 0.0;
        // C's strtod accepts nan, inf and hex, so these rows guard against handing the text
        // straight to such a parser.
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("NaN") << "NaN" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("Infinity") << "-Infinity" << false << 0.0;
        QTest::newRow("overflow") << "1e400" << false << 0.0;
        QTest::newRow("decimal comma") << "1,5" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("inner blank") << "12 5" << false << 0.0;
        QTest::newRow("trailing letters") << "12abc" << false << 0.0;
        QTest::newRow("point alone") << "." << false << 0.0;
        QTest::newRow("sign alone") << "-" << false << 0.0;
        QTest::newRow("two signs") << "+-1" << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("exponent sign without digits") << "1e+" << false << 0.0;
        QTest::newRow("exponent alone") << "e5" << false << 0.0;
        QTest::newRow("point before exponent") << "5.e2" << true << 500.0;
        QTest::newRow("leading point and exponent") << "+.5e-1" << true << 0.05;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("fraction in exponent") << "1e2.5" << false << 0.0;
        // Arabic-Indic one and two: digits to Unicode, but not to this parser.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662") << false << 0.0;
        // Surrounding space is meant in the Unicode sense, so no-break spaces are dropped as well.
        QTest::newRow("no-break space around") << QString::fromUtf8("\u00a012.5\u00a0") << true << 12.5;
    }
    void parseDecimalIsStrict()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, expected);
        const auto value = parseDecimal(text);
        QCOMPARE(value.has_value(), accepted);
        // Refused rows carry 0.0 just to fill the column; there is no value to compare with it.
        if (accepted)
            QCOMPARE(*value, expected);
    }

    void jsonTextForm_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text unchanged") << R"("Shop 4, MG Road")"
                                        << "Shop 4, MG Road";
        QTest::newRow("integer") << "120"
                                 << "120";
        QTest::newRow("whole fraction keeps .0") << "120.0"
                                                 << "120.0";
        QTest::newRow("fraction") << "99.5"
                                  << "99.5";
        QTest::newRow("negative integer") << "-3"
                                          << "-3";
        // This is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold.
        QTest::newRow("large unsigned") << "18446744073709551615"
                                        << "18446744073709551615";
        QTest::newRow("true") << "true"
                              << "true";
        QTest::newRow("null") << "null"
                              << "null";
        // Sorted keys would put geo first; the expected text keeps the order of the source, and
        // nested texts lose their quotes too.
        QTest::newRow("object in key order") << R"({"street":"MG Road","pin":560001,"geo":{"lat":12.5}})"
                                             << "{street: MG Road, pin: 560001, geo: {lat: 12.5}}";
        QTest::newRow("list") << R"([1,"a",2.0,null])"
                              << "[1, a, 2.0, null]";
        QTest::newRow("empty object") << "{}"
                                      << "{}";
    }
    void jsonTextForm()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto value = parseJson(json.toUtf8());
        QVERIFY(value);
        // The :: is needed: inside the class the bare name finds this slot, which hides the free
        // function.
        QCOMPARE(::jsonTextForm(*value), expected);
    }
};

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
