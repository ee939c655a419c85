/*
 * Pins down when an optional text counts as absent. No value and the exact lower-case word "null"
 * are one and the same, while an empty string, blanks or another spelling such as "NULL" are texts
 * of their own. One table feeds the three helpers together, so a row states what all of them must
 * say about the same input.
 */
#include <QTest>

#include "core/support/nulltext.h"

using OptionalText = std::optional<QString>;
// QTest keeps table cells by meta type, so the optional has to be declared before it can be a
// column.
Q_DECLARE_METATYPE(OptionalText)

class TestNullText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recognisesTheAbsentText_data()
    {
        QTest::addColumn<OptionalText>("text");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<bool>("isEmptyOrNull");
        QTest::addColumn<QString>("orNull");

        QTest::newRow("none") << OptionalText() << true << true << "null";
        // The optional holds a value here, a QString without content: empty, but not null.
        QTest::newRow("empty") << OptionalText(QString()) << false << true << "";
        QTest::newRow("null") << OptionalText("null") << true << true << "null";
        QTest::newRow("word") << OptionalText("Tea") << false << false << "Tea";
        QTest::newRow("blank") << OptionalText(" ") << false << false << " ";
        QTest::newRow("null with spaces") << OptionalText(" null ") << false << false << " null ";
        QTest::newRow("capital Null") << OptionalText("Null") << false << false << "Null";
        QTest::newRow("NULL") << OptionalText("NULL") << false << false << "NULL";
        QTest::newRow("nullable") << OptionalText("nullable") << false << false << "nullable";
        QTest::newRow("zero") << OptionalText("0") << false << false << "0";
    }

    void recognisesTheAbsentText()
    {
        QFETCH(OptionalText, text);
        QFETCH(bool, isNull);
        QFETCH(bool, isEmptyOrNull);
        QFETCH(QString, orNull);

        QCOMPARE(isNullText(text), isNull);
        QCOMPARE(isEmptyOrNullText(text), isEmptyOrNull);
        QCOMPARE(textOrNull(text), orNull);
        // The "none" row stops here, as there is no value to dereference.
        if (text) {
            // A text that is there: only its content counts.
            QCOMPARE(isNullText(*text), isNull);
            QCOMPARE(isEmptyOrNullText(*text), isEmptyOrNull);
        }
    }

    void absentValueReadsAsNull()
    {
        QCOMPARE(nullText(), QStringLiteral("null"));
        QVERIFY(isNullText(nullText()));
    }
};

QTEST_GUILESS_MAIN(TestNullText)
#include "tst_nulltext.moc"
