/*
 * Counts sign-in tries in the table sign_in_failures and turns the counts into locks that hold
 * until a stored time. The table keeps three kinds of row, told apart by a '*' in a key column:
 * one e-mail from one address, one e-mail from all addresses, and one address for all e-mails.
 * takeTry() counts before the password is checked, then countWrong() or signedIn() records the
 * outcome, while lockAt() only reads. Those three writers read a row and write it back inside one
 * write transaction, so that processes sharing the database build on each other's counts.
 */
#include "store/signinlockstore.h"

#include <algorithm>

#include <QSqlQuery>
#include <QVariant>

#include "http/trustedproxies.h"
#include "store/credentials.h"
#include "store/sqlquery.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

// Under another name a new key would be made, and the rows stored under the old hashes would no
// longer be found.
const QString kKeySetting = QStringLiteral("signInCountKey");
const QString kAllAddresses = QStringLiteral("*");
// The e-mail key of an address's tries for all e-mails together (no keyed hash is a '*').
const QString kAllEmails = QStringLiteral("*");

// The end is exclusive: a lock until 60000 holds at 59999 and is over at 60000. forget() draws the
// same line with its "<=".
bool holds(const std::optional<qint64> &until, qint64 nowMs)
{
    return until && *until > nowMs;
}

// An absent time is bound as a typed NULL, which optionalLong() reads back as no value.
QVariant nullableLong(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

} // namespace

SignInLockStore::SignInLockStore(Store &store, SignInRules rules)
    : m_store(store)
    , m_rules(rules)
{}

QByteArray SignInLockStore::emailKey(const QString &email)
{
    std::lock_guard lock(m_keyMutex);
    if (m_key.isEmpty()) {
        // Made once per database: the first service to need it stores it, the others read it.
        const QSqlDatabase db = m_store.database();
        WriteTransaction transaction(db);
        QSqlQuery insert = preparedQuery(
            db, QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO NOTHING"));
        insert.addBindValue(kKeySetting);
        insert.addBindValue(QString::fromLatin1(credentials::newKey()));
        execQuery(insert);
        transaction.commit();
        // The key is read back, not taken from the one just made, because the insert does nothing
        // when another process stored its key first. An empty result leaves m_key empty, so the
        // next call tries again.
        m_key = QByteArray::fromHex(m_store.setting(kKeySetting).value_or(QString()).toLatin1());
        if (m_key.isEmpty())
            throw StoreError("cannot read the sign-in count key");
    }
    return credentials::keyedHash(email.trimmed().toLower().toUtf8(), m_key);
}

QString SignInLockStore::addressKey(const QString &clientAddress)
{
    return clientKey(clientAddress);
}

std::optional<SignInLockStore::Row> SignInLockStore::row(const QByteArray &emailKey, const QString &address) const
{
    QSqlQuery query = preparedQuery(
        m_store.database(),
        QStringLiteral("SELECT failures, window_start_ms, locked_until, signed_in_until FROM sign_in_failures"
                       " WHERE email_key = ? AND address = ?"));
    query.addBindValue(QString::fromLatin1(emailKey));
    // A null address is bound as the empty text, as write() does; a NULL would never match with
    // "=".
    query.addBindValue(requiredText(address));
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return Row{query.value(0).toInt(), query.value(1).toLongLong(), optionalLong(query.value(2)),
               optionalLong(query.value(3))};
}

SignInLockStore::Lock SignInLockStore::lockAt(const QByteArray &emailKey, const QString &address, qint64 nowMs) const
{
    const auto own = row(emailKey, address);
    if (own && holds(own->lockedUntil, nowMs))
        return Lock::Address;
    // Being known spares an address the account's lock only: its own lock was tested before this.
    const bool known = own && holds(own->signedInUntil, nowMs);
    const auto all = row(emailKey, kAllAddresses);
    if (all && holds(all->lockedUntil, nowMs) && !known)
        return Lock::Account;
    return Lock::None;
}

void SignInLockStore::countWrong(const QByteArray &emailKey, const QString &address, qint64 nowMs)
{
    WriteTransaction transaction(m_store.database());
    const auto own = row(emailKey, address);
    if (!own || !holds(own->lockedUntil, nowMs)) {
        // The copy keeps signedInUntil, so a known address stays known through its wrong
        // passwords.
        Row counted = own.value_or(Row{});
        counted.lockedUntil.reset();
        // With a limit of 5, a row at 4 becomes 5 here: it is stored as 0 failures with a lock,
        // and counting starts afresh once the lock ends.
        if (++counted.failures >= m_rules.maxWrongInARow) {
            counted.failures = 0;
            counted.lockedUntil = nowMs + m_rules.addressLockMs;
        }
        write(emailKey, address, counted, own.has_value(), nowMs);
    }
    const auto all = row(emailKey, kAllAddresses);
    if (!all || !holds(all->lockedUntil, nowMs)) {
        Row counted = all.value_or(Row{0, nowMs, {}, {}});
        counted.lockedUntil.reset();
        // The window is fixed, not sliding: with 600000 ms, one begun at 0 still takes a count at
        // 599999, and a count at 600000 begins the next.
        if (nowMs - counted.windowStartMs >= m_rules.accountWindowMs) {
            counted.failures = 0;
            counted.windowStartMs = nowMs;
        }
        if (++counted.failures >= m_rules.maxWrongForAccount) {
            counted.failures = 0;
            counted.windowStartMs = nowMs;
            counted.lockedUntil = nowMs + m_rules.accountLockMs;
        }
        write(emailKey, kAllAddresses, counted, all.has_value(), nowMs);
    }
    // Runs after the writes above; rows just written carry nowMs as their update time, so they are
    // not idle.
    forget(nowMs);
    // The table's size is looked at now and then: it stays within a thousandth of its bound.
    if (++m_writesSinceTrim >= std::max(1, m_rules.maxRows / 1000)) {
        // By default the rows are counted on every 200th call (200000 / 1000); a bound under 2000
        // has them counted on every call.
        m_writesSinceTrim = 0;
        trim();
    }
    transaction.commit();
}

bool SignInLockStore::takeTry(const QString &address, qint64 nowMs)
{
    const QByteArray allEmails = kAllEmails.toLatin1();
    const auto spent = [&](const std::optional<Row> &tries) {
        return tries && nowMs - tries->windowStartMs < m_rules.addressWindowMs
            && tries->failures >= m_rules.maxTriesFromAddress;
    };
    // A flood's refusals are told by a read alone: they never wait for the write lock.
    if (spent(row(allEmails, address)))
        return false;
    WriteTransaction transaction(m_store.database());
    // Read again under the transaction, since other tries may have been counted after the first
    // read. With a limit of 20, a row at 19 lets this try through and the next is refused.
    const auto tries = row(allEmails, address);
    if (spent(tries))
        return false;
    Row counted = tries.value_or(Row{0, nowMs, {}, {}});
    if (nowMs - counted.windowStartMs >= m_rules.addressWindowMs) {
        counted.failures = 0;
        counted.windowStartMs = nowMs;
    }
    ++counted.failures;
    write(allEmails, address, counted, tries.has_value(), nowMs);
    transaction.commit();
    return true;
}

void SignInLockStore::signedIn(const QByteArray &emailKey, const QString &address, qint64 nowMs)
{
    WriteTransaction transaction(m_store.database());
    const auto own = row(emailKey, address);
    // Replaces the whole row, so a lock on this address ends too. The e-mail's count over all
    // addresses is left as it is.
    write(emailKey, address, Row{0, nowMs, {}, nowMs + m_rules.knownAddressMs}, own.has_value(), nowMs);
    // Its try was no wrong one: the address has it back.
    const QByteArray allEmails = kAllEmails.toLatin1();
    // The row may be gone or back at 0 by now, and the count must not fall below 0. The window's
    // start is kept, so giving a try back does not prolong the window.
    if (auto tries = row(allEmails, address); tries && tries->failures > 0) {
        --tries->failures;
        write(allEmails, address, *tries, true, nowMs);
    }
    transaction.commit();
}

void SignInLockStore::write(const QByteArray &emailKey, const QString &address, const Row &row, bool exists,
                            qint64 nowMs)
{
    // Both statements name their values in the same order, so one run of binds serves either.
    // `exists` must come from a row() read in the same transaction: an UPDATE of a missing row
    // would store nothing.
    QSqlQuery query = preparedQuery(
        m_store.database(),
        exists
            ? QStringLiteral("UPDATE sign_in_failures SET failures = ?, window_start_ms = ?, locked_until = ?,"
                             " signed_in_until = ?, updated_ms = ? WHERE email_key = ? AND address = ?")
            : QStringLiteral("INSERT INTO sign_in_failures (failures, window_start_ms, locked_until, signed_in_until,"
                             " updated_ms, email_key, address) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(row.failures);
    query.addBindValue(row.windowStartMs);
    query.addBindValue(nullableLong(row.lockedUntil));
    query.addBindValue(nullableLong(row.signedInUntil));
    query.addBindValue(nowMs);
    query.addBindValue(QString::fromLatin1(emailKey));
    query.addBindValue(requiredText(address));
    execQuery(query);
}

void SignInLockStore::forget(qint64 nowMs)
{
    // A row goes only when it is idle and neither its lock nor its known time still holds.
    // forgetAfterMs should not be shorter than the counting windows, or a count could vanish while
    // its window is open.
    QSqlQuery query = preparedQuery(
        m_store.database(),
        QStringLiteral(
            "DELETE FROM sign_in_failures WHERE updated_ms < ?"
            " AND (locked_until IS NULL OR locked_until <= ?) AND (signed_in_until IS NULL OR signed_in_until <= ?)"));
    query.addBindValue(nowMs - m_rules.forgetAfterMs);
    query.addBindValue(nowMs);
    query.addBindValue(nowMs);
    execQuery(query);
}

// Past the bound (only a flood of e-mails from many addresses gets there) the rows
// idle longest go first.
void SignInLockStore::trim()
{
    const int rows = rowCount();
    if (rows <= m_rules.maxRows)
        return;
    QSqlQuery query = preparedQuery(
        m_store.database(),
        QStringLiteral("DELETE FROM sign_in_failures WHERE (email_key, address) IN"
                       " (SELECT email_key, address FROM sign_in_failures ORDER BY updated_ms LIMIT ?)"));
    // Only the excess is deleted: 200150 rows against a bound of 200000 lose the 150 with the
    // oldest updated_ms.
    query.addBindValue(rows - m_rules.maxRows);
    execQuery(query);
}

int SignInLockStore::rowCount() const
{
    QSqlQuery query = preparedQuery(m_store.database(), QStringLiteral("SELECT COUNT(*) FROM sign_in_failures"));
    execQuery(query);
    return query.next() ? query.value(0).toInt() : 0;
}

} // namespace svc
