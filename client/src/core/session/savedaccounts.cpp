#include "core/session/savedaccounts.h"

#include <algorithm>

#include <QDateTime>
#include <QDebug>

#include "core/platform/credentialstore.h"
#include "core/platform/settingsstore.h"

namespace {

bool isAccountKey(const QString &key)
{
    return key.contains(QLatin1Char('@'));
}

// Keys of the same account saved under the e-mail as typed, the latest sign-in first.
QStringList typedVariantsOf(const QString &email)
{
    const auto store = openSettingsStore();
    QStringList variants;
    for (const QString &key : store->allKeys()) {
        if (key != email && isAccountKey(key) && SavedAccounts::normalisedEmail(key) == email)
            variants.append(key);
    }
    std::sort(variants.begin(), variants.end(), [&store](const QString &a, const QString &b) {
        return store->value(a).toString() > store->value(b).toString();
    });
    return variants;
}

// Moves the account's entries saved as typed into its one entry: the password
// of the latest sign-in is kept unless the entry has one, the others go.
QCoro::Task<> foldTypedVariants(QString email)
{
    const QStringList variants = typedVariantsOf(email);
    if (variants.isEmpty())
        co_return;
    // Awaited into locals, never inside a condition: GCC 12 builds such an
    // await wrongly, and a store that answers later resumes a dead coroutine.
    std::optional<QString> kept = co_await credentialStore().readPassword(email);
    for (const QString &variant : variants) {
        const std::optional<QString> password = co_await credentialStore().readPassword(variant);
        if (!kept && password) {
            const bool written = co_await credentialStore().writePassword(email, *password);
            if (!written)
                qWarning() << "Saved accounts: a password saved under the e-mail as typed could not be moved";
            kept = password;
        }
        const bool removed = co_await credentialStore().deletePassword(variant);
        if (!removed)
            qWarning() << "Saved accounts: a password saved under the e-mail as typed could not be removed";
    }

    auto store = openSettingsStore();
    QString lastSignIn = store->value(email).toString();
    for (const QString &variant : variants) {
        lastSignIn = std::max(lastSignIn, store->value(variant).toString());
        store->remove(variant);
    }
    store->setValue(email, lastSignIn);
    store->sync();
}

bool isSaved(const QString &email)
{
    return !email.isEmpty() && isAccountKey(email) && openSettingsStore()->contains(email);
}

} // namespace

QString SavedAccounts::normalisedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

QStringList SavedAccounts::emails()
{
    QStringList accounts;
    const auto store = openSettingsStore();
    for (const auto &key : store->allKeys()) {
        if (!isAccountKey(key))
            continue;
        const QString email = normalisedEmail(key);
        if (!accounts.contains(email))
            accounts.append(email);
    }
    return accounts;
}

QCoro::Task<> SavedAccounts::record(QString email, QString password)
{
    const QString key = normalisedEmail(email);
    // Only e-mails may be account keys: anything else could clash with a preference.
    if (!isAccountKey(key)) {
        qInfo() << "Saved accounts: a sign-in without an e-mail address is not recorded";
        co_return;
    }
    co_await foldTypedVariants(key);
    {
        auto store = openSettingsStore();
        store->setValue(key, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        store->sync();
    }
    // Into a local, as in foldTypedVariants().
    const bool kept = co_await credentialStore().writePassword(key, password);
    if (!kept)
        qWarning() << "Saved accounts: the password could not be kept; switching to this account will ask for it";
}

QCoro::Task<std::optional<QString>> SavedAccounts::password(QString email)
{
    const QString key = normalisedEmail(email);
    if (!isAccountKey(key))
        co_return std::nullopt;
    co_await foldTypedVariants(key);
    if (!isSaved(key))
        co_return std::nullopt;
    auto stored = co_await credentialStore().readPassword(key);
    co_return stored;
}

QCoro::Task<> SavedAccounts::updatePassword(QString email, QString newPassword)
{
    const QString key = normalisedEmail(email);
    if (!isAccountKey(key))
        co_return;
    co_await foldTypedVariants(key);
    if (!isSaved(key))
        co_return;
    // Into a local, as in foldTypedVariants().
    const bool kept = co_await credentialStore().writePassword(key, newPassword);
    if (!kept)
        qWarning() << "Saved accounts: the new password could not be kept";
}
