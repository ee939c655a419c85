/*
 * Exercises the preference functions against a settings file in an isolated directory, checking
 * both what they return and what ends up stored. The set-up redirects the settings and installs a
 * credential store before the first test, and the store is cleared ahead of each test function and
 * data row, so the key counts start from nothing. Tests write or seed through Preferences, then
 * read back through onDisk() and storedKeys(), which open the store again. The key list is cut by
 * position in several tests, so its order is part of the set-up.
 */
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "isolatedsettings.h"
#include "core/platform/credentialstore.h"
#include "core/session/savedaccounts.h"
#include "core/support/preferences.h"
#include "core/platform/settingsstore.h"

namespace {

// The order matters because tests take slices of it. The first eight keys are the switches the
// preferences screen seeds, the first eleven read as booleans, and the last two hold paper sizes
// as text. A key inserted in the middle shifts the slices and changes what
// absentKeysReadAsDefaults and screenSeedsItsEightSwitches check.
const QStringList kAllKeys{
    PreferenceKeys::shareButton, PreferenceKeys::barcodeButton,        PreferenceKeys::pendingOrders,
    PreferenceKeys::readyOrders, PreferenceKeys::refreshPendingOrders, PreferenceKeys::inStockButton,
    PreferenceKeys::showName,    PreferenceKeys::buzzerQrOrder,        PreferenceKeys::discountType,
    PreferenceKeys::saleGst,     PreferenceKeys::purchaseGst,          PreferenceKeys::defaultBill,
    PreferenceKeys::defaultKot,
};

// What a later run finds in the file, read apart from the writer's store object.
QVariant onDisk(const QString &key)
{
    // The path comes from the store itself, so this reader follows the isolated location. A
    // missing key gives an invalid QVariant, which toBool() turns into false, so a false result
    // alone does not prove that the key was written.
    QSettings file(openSettingsStore()->fileName(), QSettings::IniFormat);
    return file.value(key);
}

QStringList storedKeys()
{
    // Sorted so that comparisons depend on which keys exist and not on the order in which the
    // store lists them. Expected lists with several keys go through sorted() for the same reason.
    auto keys = openSettingsStore()->allKeys();
    keys.sort();
    return keys;
}

QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

    std::unique_ptr<IsolatedSettings> m_settings;

private Q_SLOTS:
    void initTestCase()
    {
        // Held in a member so that the isolation lasts for the whole run, and created before this
        // class first opens the store.
        m_settings = std::make_unique<IsolatedSettings>();
        setCredentialStore(std::make_unique<InMemoryCredentialStore>());
        // The user's own settings are never touched by the tests.
        QVERIFY(openSettingsStore()->fileName().startsWith(m_settings->directory()));
    }

    // Qt Test calls this before each test function and before each data row. Without it, the
    // checks for an empty store or for a single key would see leftovers from the row before.
    void init() { openSettingsStore()->clear(); }

    void cleanupTestCase() { openSettingsStore()->clear(); }

    void keysAreExact()
    {
        // The spellings are written out because stored values are found by them: renaming a
        // constant's text would make existing choices read as absent. The last two break the
        // pattern of the others and must stay as they are.
        QCOMPARE(
            kAllKeys,
            (QStringList{"share-button-preference", "barcode-button-preference", "pending-orders-preference",
                         "ready-orders-preference", "refresh-pending-orders-preference", "in-stock-button-preference",
                         "show-name-preference", "buzzer-qr-order-preference", "discount-type-preference",
                         "sale-gst-preference", "purchase-gst-preference", "defaultBill", "default"}));
        // Saved accounts share this store and are known by their emails, as
        // savedAccountsAreNoPreferences shows. A preference key without the sign cannot be taken
        // for an email.
        for (const auto &key : kAllKeys)
            QVERIFY(!key.contains(QLatin1Char('@')));
    }

    void absentKeysReadAsDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("expected");

        // Takes the eleven boolean keys and leaves out the two sizes. Only the barcode button is
        // expected to default to true.
        for (const auto &key : kAllKeys.mid(0, 11))
            QTest::newRow(qPrintable(key)) << key << (key == PreferenceKeys::barcodeButton);
    }

    void absentKeysReadAsDefaults()
    {
        QFETCH(QString, key);
        QFETCH(bool, expected);
        QCOMPARE(Preferences::boolValue(key), expected);
        // The value above was therefore a fallback and not something stored.
        QVERIFY(!Preferences::contains(key));
        // Reading writes nothing.
        QVERIFY(storedKeys().isEmpty());
    }

    void absentSizesAreNoChoice()
    {
        // An absent size comes back as an empty optional, which stays distinct from a stored text.
        QCOMPARE(Preferences::textValue(PreferenceKeys::defaultBill), std::optional<QString>());
        QCOMPARE(Preferences::textValue(PreferenceKeys::defaultKot), std::optional<QString>());
    }

    void writesReachTheFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");

        QTest::newRow("switch on") << PreferenceKeys::readyOrders << QVariant(true);
        QTest::newRow("barcode off") << PreferenceKeys::barcodeButton << QVariant(false);
        QTest::newRow("GST as boolean") << PreferenceKeys::saleGst << QVariant(true);
        QTest::newRow("bill size") << PreferenceKeys::defaultBill << QVariant(QStringLiteral("A4"));
        QTest::newRow("ticket size") << PreferenceKeys::defaultKot << QVariant(QStringLiteral("57mm"));
    }

    void writesReachTheFile()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // The type held in the variant picks the setter, so a row must wrap a real bool to go
        // through setBool(). The INI format keeps values as text, and QVariant::toBool() reads the
        // text "false" as false, so the "barcode off" row compares properly.
        if (value.typeId() == QMetaType::Bool) {
            Preferences::setBool(key, value.toBool());
            QCOMPARE(Preferences::boolValue(key), value.toBool());
            QCOMPARE(onDisk(key).toBool(), value.toBool());
        } else {
            Preferences::setText(key, value.toString());
            QCOMPARE(Preferences::textValue(key), std::optional<QString>(value.toString()));
            QCOMPARE(onDisk(key).toString(), value.toString());
        }
        // One write leaves exactly one key, so a setter does not fill in other defaults along the
        // way.
        QCOMPARE(storedKeys(), QStringList{key});
    }

    void homeSeedsItsThreeKeys()
    {
        Preferences::seedHomeDefaults();
        QCOMPARE(storedKeys(),
                 sorted({PreferenceKeys::shareButton, PreferenceKeys::barcodeButton, PreferenceKeys::pendingOrders}));
        QCOMPARE(onDisk(PreferenceKeys::shareButton).toBool(), false);
        QCOMPARE(onDisk(PreferenceKeys::barcodeButton).toBool(), true);
        QCOMPARE(onDisk(PreferenceKeys::pendingOrders).toBool(), false);
    }

    void screenSeedsItsEightSwitches()
    {
        Preferences::seedScreenDefaults();
        // Discount type and the two GST switches are booleans too, but they lie past the eighth
        // position and must stay absent after seeding.
        QCOMPARE(storedKeys(), sorted(kAllKeys.mid(0, 8)));
        for (const auto &key : kAllKeys.mid(0, 8))
            QCOMPARE(onDisk(key).toBool(), key == PreferenceKeys::barcodeButton);
    }

    void seedingKeepsStoredValues_data()
    {
        QTest::addColumn<bool>("screen");

        QTest::newRow("home") << false;
        QTest::newRow("preferences screen") << true;
    }

    void seedingKeepsStoredValues()
    {
        QFETCH(bool, screen);
        // Both values are the opposite of what seeding would write, true for barcode and false for
        // share, so an overwrite would show.
        Preferences::setBool(PreferenceKeys::barcodeButton, false);
        Preferences::setBool(PreferenceKeys::shareButton, true);
        // The second pass meets a store where every seeded key is already present.
        for (int run = 0; run < 2; ++run) {
            if (screen)
                Preferences::seedScreenDefaults();
            else
                Preferences::seedHomeDefaults();
        }
        QCOMPARE(onDisk(PreferenceKeys::barcodeButton).toBool(), false);
        QCOMPARE(Preferences::boolValue(PreferenceKeys::barcodeButton), false);
        QCOMPARE(Preferences::boolValue(PreferenceKeys::shareButton), true);
        QCOMPARE(Preferences::boolValue(PreferenceKeys::pendingOrders), false);
        // boolValue() gives false for this key whether it is absent or seeded. Only contains()
        // shows that seeding still added the missing key next to the kept ones.
        QVERIFY(Preferences::contains(PreferenceKeys::pendingOrders));
    }

    void savedAccountsAreNoPreferences()
    {
        Preferences::seedScreenDefaults();
        Preferences::setText(PreferenceKeys::defaultKot, QStringLiteral("80mm"));
        awaitTask(SavedAccounts::record(QStringLiteral("owner@ashastores.in"), QStringLiteral("chai-and-biscuits")));
        awaitTask(SavedAccounts::record(QStringLiteral("cashier@ashastores.in"), QStringLiteral("counter-two-pass")));

        QCOMPARE(SavedAccounts::emails(), (QStringList{"cashier@ashastores.in", "owner@ashastores.in"}));
        QCOMPARE(Preferences::textValue(PreferenceKeys::defaultKot), std::optional<QString>(QStringLiteral("80mm")));
        // Eight seeded switches, one ticket size and one key for each of the two accounts make 11.
        QCOMPARE(storedKeys().size(), 8 + 1 + 2);
        // Seeding leaves the accounts alone.
        Preferences::seedHomeDefaults();
        QCOMPARE(SavedAccounts::emails().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
