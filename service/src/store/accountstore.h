#pragma once

#include <optional>

#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

class Store;

struct NewAccount
{
    QString email, password, businessName, name;
    qint64 phone = 0;
    QString subUserOf; // e-mail of the owning business; empty for a business
    QString address, taxFile, gstIn, dlNum;
    // The password's hash made beforehand, for a caller that creates the account
    // inside a write of its own (hashing there would hold every other write).
    std::optional<QString> passwordHash;
};

struct Account
{
    QString id;
    QString email;
    QString role; // "business" or "subuser"
    QString parentId;
    QString passwordHash;
    Json profile; // what the client sees as the user
};

// Business and sub-user accounts; passwords are kept only as Argon2id hashes.
class AccountStore
{
public:
    explicit AccountStore(Store &store);

    QSqlDatabase database() const;

    std::optional<QString> createAccount(const NewAccount &account, QString *error);
    std::optional<Account> accountByEmail(const QString &email) const;
    std::optional<Account> accountById(const QString &id) const;
    qint64 accountCount() const;
    void updatePassword(const QString &accountId, const QString &newPassword);
    // An Argon2id hash at this store's cost; throws StoreError when it cannot be made.
    // Slow: made before any write transaction.
    QString hashPassword(const QString &password) const;
    // Sets the account's password hash to `newHash` if it still is `expectedHash` (the
    // one a password was checked against); false when it changed meanwhile.
    bool replacePasswordHash(const QString &accountId, const QString &expectedHash, const QString &newHash);
    bool verifyPassword(const Account &account, const QString &password) const;
    // Costs as much as a real check, so unknown e-mails answer no faster.
    void verifyAgainstDummy(const QString &password) const;

private:
    Store &m_store;
};

} // namespace svc
