/*
 * Keeps saved passwords by e-mail, in the system keyring through QtKeychain or in a hash in
 * memory. Each keychain call builds a job, awaits its finished signal and then reads the outcome
 * from the job. Failures are logged and come back as none or false, not as exceptions.
 * credentialStore() hands out the installed store.
 */
#include "core/platform/credentialstore.h"

#include <QDebug>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace {

std::unique_ptr<CredentialStore> &installedStore()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}

// The coroutine resumes inside the job's own finished signal, so the job must not be destroyed on
// the spot; deleteLater leaves that to the event loop.
struct JobDeleter
{
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template<typename JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString &email)
{
    std::unique_ptr<JobType, JobDeleter> job(new JobType(KeychainCredentialStore::serviceName));
    // The job is still read after it finished, and JobDeleter frees it, so it must not delete
    // itself.
    job->setAutoDelete(false);
    // A password must never end up in a plain file when no keyring is there.
    job->setInsecureFallback(false);
    job->setKey(email);
    return job;
}

// Starts the job from the event loop, so that the wait is in place before
// any backend can report back.
QCoro::Task<> run(QKeychain::Job *job)
{
    // With the job as context, the timer's call is dropped if the job is gone first.
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await qCoro(job, &QKeychain::Job::finished);
}

QString reason(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("no keyring service (Secret Service or KWallet) is available");
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("the user refused access to the keyring");
    case QKeychain::AccessDenied:
        return QStringLiteral("access to the keyring was denied");
    case QKeychain::NotImplemented:
        return QStringLiteral("this system has no supported keyring");
    default:
        break;
    }
    // Other errors keep the library's own text, unless it is empty or just "Unknown error"; then a
    // hint at the likely cause is logged.
    const QString detail = job.errorString();
    return detail.isEmpty() || detail == QLatin1String("Unknown error")
        ? QStringLiteral("the keyring could not be used (is a Secret Service running?)")
        : detail;
}

void logFailure(const char *operation, const QKeychain::Job &job)
{
    // The e-mail stays out of the log together with anything about its password.
    qWarning().noquote() << "Credential store:" << operation << "failed:" << reason(job)
                         << QStringLiteral("(code %1)").arg(int(job.error()));
}

} // namespace

const QString KeychainCredentialStore::serviceName = QStringLiteral("KorvanPOS");

QCoro::Task<std::optional<QString>> KeychainCredentialStore::readPassword(QString email)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(email);
    co_await run(job.get());
    // No entry is an ordinary answer and isn't logged, though the caller gets none here as for a
    // failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError) {
        logFailure("reading a saved password", *job);
        co_return std::nullopt;
    }
    QString password = job->textData();
    co_return password;
}

QCoro::Task<bool> KeychainCredentialStore::writePassword(QString email, QString password)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(email);
    job->setTextData(password);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) {
        logFailure("saving a password", *job);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> KeychainCredentialStore::deletePassword(QString email)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(email);
    co_await run(job.get());
    // An entry that was never there counts as deleted, since the outcome is the same.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        logFailure("removing a saved password", *job);
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> InMemoryCredentialStore::readPassword(QString email)
{
    const auto found = m_passwords.constFind(email);
    if (found == m_passwords.constEnd())
        co_return std::nullopt;
    QString password = *found;
    co_return password;
}

QCoro::Task<bool> InMemoryCredentialStore::writePassword(QString email, QString password)
{
    m_passwords.insert(email, password);
    co_return true;
}

QCoro::Task<bool> InMemoryCredentialStore::deletePassword(QString email)
{
    m_passwords.remove(email);
    // True even when nothing was kept, as with the keychain store.
    co_return true;
}

CredentialStore &credentialStore()
{
    // The keychain store is made only on the first call that finds none installed. The reference
    // holds until setCredentialStore replaces the store.
    auto &store = installedStore();
    if (!store)
        store = std::make_unique<KeychainCredentialStore>();
    return *store;
}

void setCredentialStore(std::unique_ptr<CredentialStore> store)
{
    // A null store makes the next credentialStore() call create a fresh keychain one.
    installedStore() = std::move(store);
}
