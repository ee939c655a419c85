/*
 * Checks that a saved account stays consistent across its two halves: an entry in the settings
 * store, keyed by e-mail, and a password in the credential store. Each test installs the kind of
 * credential store it needs (one that answers late, one that fails, one in memory), goes through
 * SavedAccounts, and then compares what both stores hold. init() empties the settings and installs
 * a new in-memory store, so no account is carried from one row to the next.
 */
#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QTest>

#include "awaittask.h"
#include "core/platform/credentialstore.h"
#include "core/session/savedaccounts.h"
#include "core/platform/settingsstore.h"
#include "isolatedsettings.h"
#include "latecredentialstore.h"
#include "logrecorder.h"

using namespace std::chrono_literals;

namespace {

const QString kEmail = QStringLiteral("till@saved.test");
const QString kPassword = QStringLiteral("first-pass-1");
const QString kNewPassword = QStringLiteral("second-pass-2");

} // namespace

// Saving an account whose credential store answers later, from the event
// loop, as every keyring does.
class TestSavedAccounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void storeAnsweringLater_data();
    void storeAnsweringLater();
    void keychainWithoutServiceKeepsTheAccount_data();
    void keychainWithoutServiceKeepsTheAccount();
    void entriesSavedAsTypedFoldIntoOne_data();
    void entriesSavedAsTypedFoldIntoOne();

private:
    // Held by the test object, so the settings stay isolated from the user's own until the run
    // ends.
    std::unique_ptr<IsolatedSettings> m_settings;
};

void TestSavedAccounts::initTestCase()
{
    m_settings = std::make_unique<IsolatedSettings>();
}

void TestSavedAccounts::init()
{
    // Both halves are reset together: an e-mail left in the settings without its password, or the
    // reverse, would change what the next test finds.
    auto store = openSettingsStore();
    store->clear();
    store->sync();
    setCredentialStore(std::make_unique<InMemoryCredentialStore>());
}

void TestSavedAccounts::storeAnsweringLater_data()
{
    QTest::addColumn<bool>("update");
    // The row chooses how the new password gets there: saved directly as part of a sign-in, or
    // written over an older one.
    QTest::newRow("recording a sign-in") << false;
    QTest::newRow("replacing a changed password") << true;
}

void TestSavedAccounts::storeAnsweringLater()
{
    QFETCH(bool, update);
    // Ownership moves to setCredentialStore(), so the plain pointer is taken first. It may be used
    // as long as this store stays installed, which is to the end of the test.
    auto late = std::make_unique<LateCredentialStore>(100ms);
    LateCredentialStore *store = late.get();
    setCredentialStore(std::move(late));
    if (update) {
        awaitTask(SavedAccounts::record(kEmail, kPassword));
        awaitTask(SavedAccounts::updatePassword(kEmail, kNewPassword));
    } else {
        awaitTask(SavedAccounts::record(kEmail, kNewPassword));
    }
    // Counts writes that have finished, not those begun: record() alone makes one, record() and
    // updatePassword() make two. It shows that awaiting the task also waits for the store's
    // delayed answer.
    QCOMPARE(store->finishedWrites(), update ? 2 : 1);
    QCOMPARE(SavedAccounts::emails(), QStringList{kEmail});
    QCOMPARE(awaitTask(SavedAccounts::password(kEmail)), std::optional<QString>(kNewPassword));
}

void TestSavedAccounts::keychainWithoutServiceKeepsTheAccount_data()
{
    // The same two ways of saving are run against a store that fails.
    storeAnsweringLater_data();
}

void TestSavedAccounts::keychainWithoutServiceKeepsTheAccount()
{
    QFETCH(bool, update);
    // No Secret Service on a test machine: every keychain job fails.
    setCredentialStore(std::make_unique<KeychainCredentialStore>());
    LogRecorder log;
    awaitTask(SavedAccounts::record(kEmail, kPassword));
    if (update)
        awaitTask(SavedAccounts::updatePassword(kEmail, kNewPassword));
    // The sign-in is recorded in both rows, so its warning always appears. The warning about the
    // new password belongs to updatePassword() and must be missing in the row without it.
    QVERIFY(log.contains(QStringLiteral("Saved accounts: the password could not be kept")));
    QCOMPARE(log.contains(QStringLiteral("Saved accounts: the new password could not be kept")), update);
    // The warnings report a failed save of a password, and the password itself must not end up in
    // the log with them.
    QVERIFY(!log.contains(kPassword));
    QVERIFY(!log.contains(kNewPassword));
    // The account stays listed; switching to it asks for the password.
    QCOMPARE(SavedAccounts::emails(), QStringList{kEmail});
    // No value, as opposed to an empty text, says that there is no password to sign in with.
    QCOMPARE(awaitTask(SavedAccounts::password(kEmail)), std::nullopt);
}

void TestSavedAccounts::entriesSavedAsTypedFoldIntoOne_data()
{
    // Each row names the first action taken on the old entries; any of the three has to leave a
    // single one behind.
    QTest::addColumn<QString>("then");
    QTest::newRow("switching to it") << "password";
    QTest::newRow("changing its password") << "update";
    QTest::newRow("signing in again") << "record";
}

void TestSavedAccounts::entriesSavedAsTypedFoldIntoOne()
{
    QFETCH(QString, then);
    // Two entries of one account, saved under the e-mail as it was typed: the
    // later sign-in holds the password in use.
    auto memory = std::make_unique<InMemoryCredentialStore>();
    // Kept to write entries past SavedAccounts and to count them at the end, after the store has
    // been handed over.
    InMemoryCredentialStore *passwords = memory.get();
    setCredentialStore(std::move(memory));
    const QString email = QStringLiteral("cashier@shop.in");
    {
        // The block ends the life of this settings object once its values are synced, before
        // SavedAccounts reads them.
        auto store = openSettingsStore();
        store->setValue(QStringLiteral("Cashier@Shop.in"), QStringLiteral("2026-12-10T09:00:00Z"));
        store->setValue(QStringLiteral(" CASHIER@shop.in "), QStringLiteral("2026-12-16T18:30:00Z"));
        // A setting that is no account: it must not be listed as an e-mail, and folding must leave
        // it in place.
        store->setValue(QStringLiteral("share-button-preference"), true);
        store->sync();
    }
    // The passwords lie under exactly the spellings used as keys above, spaces included, so each
    // belongs to one of the two entries.
    awaitTask(passwords->writePassword(QStringLiteral("Cashier@Shop.in"), kPassword));
    awaitTask(passwords->writePassword(QStringLiteral(" CASHIER@shop.in "), kNewPassword));

    // One account, one row.
    QCOMPARE(SavedAccounts::emails(), QStringList{email});
    // Asked for under the older spelling, the lookup still has to give the password of the later
    // sign-in.
    if (then == QLatin1String("password")) {
        QCOMPARE(awaitTask(SavedAccounts::password(QStringLiteral("Cashier@Shop.in"))),
                 std::optional<QString>(kNewPassword));
    } else if (then == QLatin1String("update")) {
        awaitTask(SavedAccounts::updatePassword(email, QStringLiteral("third-pass-3")));
        QCOMPARE(awaitTask(SavedAccounts::password(email)), std::optional<QString>(QStringLiteral("third-pass-3")));
    } else {
        awaitTask(SavedAccounts::record(QStringLiteral("CASHIER@SHOP.IN"), QStringLiteral("third-pass-3")));
        QCOMPARE(awaitTask(SavedAccounts::password(email)), std::optional<QString>(QStringLiteral("third-pass-3")));
    }
    // What is left is the one entry under the e-mail as the service reads it.
    QStringList keys = openSettingsStore()->allKeys();
    // The order of the keys is of no interest, so both sides are compared sorted.
    keys.sort();
    QCOMPARE(keys, (QStringList{email, QStringLiteral("share-button-preference")}));
    // The passwords are folded as well: of the two written above, one entry is left.
    QCOMPARE(passwords->size(), 1);
    // The entry that remains carries the later of the two times. This is looked at in the row that
    // only reads, where no new sign-in or password is saved.
    if (then == QLatin1String("password"))
        QCOMPARE(openSettingsStore()->value(email).toString(), QStringLiteral("2026-12-16T18:30:00Z"));
}

QTEST_GUILESS_MAIN(TestSavedAccounts)
#include "tst_savedaccounts.moc"
