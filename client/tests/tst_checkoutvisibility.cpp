/*
 * Checks which controls checkoutVisibility offers, as a table of six kinds of checkout. The data
 * slot runs each kind with the share preference on and off, and with preferences loaded or still
 * loading, which gives 24 rows. The test slot passes the conditions in and compares all six
 * answers. Only the share answer is expected to change with the preference or the loading; the
 * other five depend on the kind alone.
 */
#include <QTest>

#include "ui/checkout/checkoutvisibility.h"

Q_DECLARE_METATYPE(CheckoutConditions)

// Which controls each kind of checkout offers, with and without the share
// preference, and that Share waits for the preference to be read.
class TestCheckoutVisibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachKindOfCheckout_data();
    void eachKindOfCheckout();
};

namespace {

struct Kind
{
    const char *name;
    CheckoutConditions conditions;
    // party, payment rows, convert switch, save, submit; share by the preference
    bool party, rows, convert, save, submit;
    bool shareWithPref, shareWithoutPref;
};

// The flags are filled by position, in the order of the fields of Kind, so a new field there
// shifts every row.
const Kind kKinds[] = {
    {"sale or purchase", {}, true, true, false, true, false, true, false},
    {"sale return", {.saleReturn = true}, true, false, false, true, false, true, false},
    {"new estimate", {.estimate = true}, false, false, false, true, false, true, false},
    {"stored estimate, convert off",
     {.estimate = true, .storedEstimate = true},
     false,
     false,
     true,
     true,
     false,
     true,
     false},
    {"stored estimate, convert on",
     {.estimate = true, .convertToSale = true, .storedEstimate = true},
     true,
     true,
     true,
     false,
     true,
     false,
     false},
    {"reopened sale", {.reopenedSale = true}, false, false, false, false, false, true, true},
};

} // namespace

void TestCheckoutVisibility::eachKindOfCheckout_data()
{
    QTest::addColumn<CheckoutConditions>("conditions");
    QTest::addColumn<bool>("party");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("submit");
    QTest::addColumn<bool>("share");
    for (const Kind &kind : kKinds) {
        for (const bool pref : {true, false}) {
            for (const bool loading : {false, true}) {
                // Works on a copy: the table is const and its conditions serve four rows each.
                CheckoutConditions conditions = kind.conditions;
                conditions.sharePref = pref;
                conditions.prefsLoading = loading;
                // Loading hides Share whatever the preference says, even for a reopened sale,
                // which otherwise shows it both ways.
                const bool share = !loading && (pref ? kind.shareWithPref : kind.shareWithoutPref);
                QTest::addRow("%s, preference %s%s", kind.name, pref ? "on" : "off", loading ? ", still loading" : "")
                    << conditions << kind.party << kind.rows << kind.convert << kind.save << kind.submit << share;
            }
        }
    }
}

void TestCheckoutVisibility::eachKindOfCheckout()
{
    QFETCH(CheckoutConditions, conditions);
    QFETCH(bool, party);
    QFETCH(bool, rows);
    QFETCH(bool, convert);
    QFETCH(bool, save);
    QFETCH(bool, submit);
    QFETCH(bool, share);
    const CheckoutVisibility shown = checkoutVisibility(conditions);
    QCOMPARE(shown.partyField, party);
    QCOMPARE(shown.paymentRows, rows);
    QCOMPARE(shown.convertSwitch, convert);
    QCOMPARE(shown.save, save);
    QCOMPARE(shown.submit, submit);
    QCOMPARE(shown.share, share);
}

QTEST_GUILESS_MAIN(TestCheckoutVisibility)
#include "tst_checkoutvisibility.moc"
