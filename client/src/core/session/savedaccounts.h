#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// Accounts that signed in on this computer. The key-value store holds one
// entry per account, keyed by its e-mail as the service reads it (trimmed, in
// lower case), whose value is the last sign-in time (never the password); the
// password lives in credentialStore() under the same key. Entries saved under
// the e-mail as it was typed are folded into that one entry when the account
// is next recorded, read or changed.
class SavedAccounts
{
public:
    // The e-mail as the service looks an account up by it.
    static QString normalisedEmail(const QString &email);

    // The saved accounts' e-mails, one per account, in the store's order.
    static QStringList emails();

    // Adds or replaces the account and its password.
    static QCoro::Task<> record(QString email, QString password);

    // None when the account is not saved or its password cannot be read.
    static QCoro::Task<std::optional<QString>> password(QString email);

    // Replaces the stored password of a saved account; does nothing for one not saved.
    static QCoro::Task<> updatePassword(QString email, QString newPassword);
};
