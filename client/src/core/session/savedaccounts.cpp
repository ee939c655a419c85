#include "core/session/savedaccounts.h"

#include <QDateTime>
#include <QDebug>

#include "core/session/credentialstore.h"
#include "core/support/settingsstore.h"

namespace {

bool isSaved(const QString &email)
{
    return !email.isEmpty() && email.contains(QLatin1Char('@')) && openSettingsStore()->contains(email);
}

} // namespace

QStringList SavedAccounts::emails()
{
    QStringList accounts;
    const auto store = openSettingsStore();
    for (const auto &key : store->allKeys()) {
        if (key.contains(QLatin1Char('@')))
            accounts.append(key);
    }
    return accounts;
}

QCoro::Task<> SavedAccounts::record(QString email, QString password)
{
    // Only e-mails may be account keys: anything else could clash with a preference.
    if (!email.contains(QLatin1Char('@'))) {
        qInfo() << "Saved accounts: a sign-in without an e-mail address is not recorded";
        co_return;
    }
    {
        auto store = openSettingsStore();
        store->setValue(email, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        store->sync();
    }
    // Awaited into a local, never inside a condition: GCC 12 builds such an
    // await wrongly, and a store that answers later (every keyring) then
    // resumes a dead coroutine.
    const bool kept = co_await credentialStore().writePassword(email, password);
    if (!kept)
        qWarning() << "Saved accounts: the password could not be kept; switching to this account will ask for it";
}

QCoro::Task<std::optional<QString>> SavedAccounts::password(QString email)
{
    if (!isSaved(email))
        co_return std::nullopt;
    auto stored = co_await credentialStore().readPassword(email);
    co_return stored;
}

QCoro::Task<> SavedAccounts::updatePassword(QString email, QString newPassword)
{
    if (!isSaved(email))
        co_return;
    // Into a local, as in record().
    const bool kept = co_await credentialStore().writePassword(email, newPassword);
    if (!kept)
        qWarning() << "Saved accounts: the new password could not be kept";
}
