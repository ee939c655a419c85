/*
 * Creates accounts, finds them by e-mail or id, and checks or replaces their passwords, all in the
 * users table. Both look-ups go through accountFrom, which turns a row into an Account with its
 * JSON profile parsed. Hashing is kept ahead of the WriteTransaction, and the account is read
 * inside it, so the decision to write and the write itself rest on the same state. createAccount
 * reports a refusal through its error text, while the password changes throw StoreError when the
 * account does not exist.
 */
#include "store/accountstore.h"

#include <QSqlQuery>
#include <QVariant>

#include "store/credentials.h"
#include "store/sqlquery.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

// accountFrom reads the columns by position, 0 to 5, so this list, the one in kSelectById and the
// reads there must change together.
const QString kSelectByEmail = QStringLiteral(
    "SELECT id, email, role, parent_id, password_hash, profile FROM users WHERE email = ?");
const QString kSelectById = QStringLiteral(
    "SELECT id, email, role, parent_id, password_hash, profile FROM users WHERE id = ?");

// Binds `value` to the statement's single placeholder and maps the first row; none when there is
// no row. A NULL parent_id comes out as an empty parentId.
std::optional<Account> accountFrom(const QSqlDatabase &db, const QString &statement, const QString &value)
{
    QSqlQuery query = preparedQuery(db, statement);
    query.addBindValue(value);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    Account account;
    account.id = query.value(0).toString();
    account.email = query.value(1).toString();
    account.role = query.value(2).toString();
    account.parentId = query.value(3).toString();
    account.passwordHash = query.value(4).toString();
    account.profile = parseStoredObject(query.value(5).toString(), "profile");
    return account;
}

} // namespace

AccountStore::AccountStore(Store &store)
    : m_store(store)
{}

QSqlDatabase AccountStore::database() const
{
    return m_store.database();
}

// Returns the new account's id, or none with the reason in `error`, which may be null. Every
// refusal returns before the INSERT, so it leaves no row behind. A StoreError raised inside the
// try block is turned into the same kind of refusal rather than passed on.
std::optional<QString> AccountStore::createAccount(const NewAccount &account, QString *error)
{
    const auto fail = [error](const QString &message) -> std::optional<QString> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    const QString email = account.email.trimmed().toLower();
    if (email.isEmpty() || !email.contains(QLatin1Char('@')))
        return fail(QStringLiteral("An e-mail address is required"));
    // Required even when the caller supplies passwordHash, although only the hash is stored then.
    if (account.password.isEmpty())
        return fail(QStringLiteral("A password is required"));

    // Hashing is slow: done before the write lock is taken.
    const auto hash = account.passwordHash ? account.passwordHash
                                           : credentials::hashPassword(account.password, m_store.fastPasswordHashing());
    if (!hash)
        return fail(QStringLiteral("Cannot hash the password"));

    try {
        const QSqlDatabase db = m_store.database();
        WriteTransaction transaction(db);
        // Looked up with the write transaction already open, so no other write can add the same
        // e-mail between this check and the INSERT.
        if (accountByEmail(email))
            return fail(QStringLiteral("An account with this e-mail already exists"));

        QString role = QStringLiteral("business");
        QString parentId;
        QString businessName = account.businessName;
        if (!account.subUserOf.isEmpty()) {
            const auto parent = accountByEmail(account.subUserOf);
            // The owner must itself be a business, so a sub-user cannot own sub-users and parentId
            // leads to a business in one step.
            if (!parent || parent->role != QLatin1String("business"))
                return fail(QStringLiteral("No business account with e-mail ") + account.subUserOf);
            role = QStringLiteral("subuser");
            parentId = parent->id;
            // Copied once, at creation: a sub-user given no business name starts with the owner's.
            if (businessName.isEmpty())
                businessName = QString::fromStdString(parent->profile.value("businessName", std::string()));
        }

        const QString id = credentials::newId();
        const QString now = isoNow();
        // The id, e-mail and times stand both here and in columns: queries use the columns, the
        // client sees the profile. Both are filled from the same variables so that they agree.
        const Json profile = {
            {"_id", id.toStdString()},
            {"name", account.name.toStdString()},
            {"email", email.toStdString()},
            {"businessName", businessName.toStdString()},
            {"phoneNumber", account.phone},
            {"address", account.address.toStdString()},
            {"taxFile", account.taxFile.toStdString()},
            {"GstIN", account.gstIn.toStdString()},
            {"dlNum", account.dlNum.toStdString()},
            {"createdAt", now.toStdString()},
            {"updatedAt", now.toStdString()},
            {"__v", 0},
        };

        QSqlQuery query = preparedQuery(
            db,
            QStringLiteral(
                "INSERT INTO users (id, email, password_hash, role, parent_id, profile, created_at, updated_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        query.addBindValue(id);
        query.addBindValue(email);
        query.addBindValue(*hash);
        query.addBindValue(role);
        query.addBindValue(nullableText(parentId));
        query.addBindValue(storedText(profile));
        query.addBindValue(now);
        query.addBindValue(now);
        execQuery(query);
        transaction.commit();
        return id;
    } catch (const StoreError &failure) {
        return fail(QString::fromUtf8(failure.what()));
    }
}

std::optional<Account> AccountStore::accountByEmail(const QString &email) const
{
    return accountFrom(m_store.database(), kSelectByEmail, email.trimmed().toLower());
}

std::optional<Account> AccountStore::accountById(const QString &id) const
{
    return accountFrom(m_store.database(), kSelectById, id);
}

qint64 AccountStore::accountCount() const
{
    QSqlQuery query = preparedQuery(m_store.database(), QStringLiteral("SELECT COUNT(*) FROM users"));
    execQuery(query);
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Sets the password whatever the old one was. The current hash is read inside this transaction and
// handed on as the expected one, so the comparison in replacePasswordHash holds and its result
// needs no check. That method opens a WriteTransaction of its own within this one, on the same
// store's database.
void AccountStore::updatePassword(const QString &accountId, const QString &newPassword)
{
    const QString hash = hashPassword(newPassword);
    WriteTransaction transaction(m_store.database());
    const auto account = accountById(accountId);
    if (!account)
        throw StoreError("no such account");
    replacePasswordHash(accountId, account->passwordHash, hash);
    transaction.commit();
}

QString AccountStore::hashPassword(const QString &password) const
{
    const auto hash = credentials::hashPassword(password, m_store.fastPasswordHashing());
    if (!hash)
        throw StoreError("cannot hash the password");
    return *hash;
}

// Compare and set: the hash is read and compared inside the write transaction. If a password was
// checked against hash A and another request has since stored B, the call for A returns false and
// B stays.
bool AccountStore::replacePasswordHash(const QString &accountId, const QString &expectedHash, const QString &newHash)
{
    const QSqlDatabase db = m_store.database();
    WriteTransaction transaction(db);
    const auto account = accountById(accountId);
    if (!account)
        throw StoreError("no such account");
    if (account->passwordHash != expectedHash)
        return false;
    const QString now = isoNow();
    // The profile carries its own updatedAt, so it is rewritten with the same time as the
    // updated_at column.
    Json profile = account->profile;
    profile["updatedAt"] = now.toStdString();
    QSqlQuery query = preparedQuery(
        db, QStringLiteral("UPDATE users SET password_hash = ?, profile = ?, updated_at = ? WHERE id = ?"));
    query.addBindValue(newHash);
    query.addBindValue(storedText(profile));
    query.addBindValue(now);
    query.addBindValue(accountId);
    execQuery(query);
    transaction.commit();
    return true;
}

bool AccountStore::verifyPassword(const Account &account, const QString &password) const
{
    return credentials::verifyPassword(password, account.passwordHash);
}

// The result is thrown away; only the time spent matters. The dummy is the hash of a random
// password, made at the store's own cost setting so that the check takes as long as one on a real
// account.
void AccountStore::verifyAgainstDummy(const QString &password) const
{
    // Made once per process and cost, whichever worker thread asks first.
    const auto dummyHash = [](bool fast) {
        return credentials::hashPassword(credentials::randomPassword(16), fast).value_or(QString());
    };
    // Two statics, because a static is initialised only once: a single one would keep the cost of
    // whichever store asked first, also for a store in the same process with the other setting.
    if (m_store.fastPasswordHashing()) {
        static const QString fastHash = dummyHash(true);
        credentials::verifyPassword(password, fastHash);
    } else {
        static const QString fullHash = dummyHash(false);
        credentials::verifyPassword(password, fullHash);
    }
}

} // namespace svc
