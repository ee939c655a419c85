#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The operating system's store of saved-account passwords, one entry per e-mail.
// Failures are logged without the secret and reported as none / false.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // None when no password is kept for the e-mail or the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> readPassword(QString email) = 0;
    virtual QCoro::Task<bool> writePassword(QString email, QString password) = 0;
    virtual QCoro::Task<bool> deletePassword(QString email) = 0;
};

// QtKeychain under the service name "KorvanPOS", never with its plain-text
// fallback: without a Secret Service every call fails and says so in the log.
class KeychainCredentialStore : public CredentialStore
{
public:
    static const QString serviceName;

    QCoro::Task<std::optional<QString>> readPassword(QString email) override;
    QCoro::Task<bool> writePassword(QString email, QString password) override;
    QCoro::Task<bool> deletePassword(QString email) override;
};

// Keeps the passwords in memory only: tests, and machines without a keyring.
class InMemoryCredentialStore : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> readPassword(QString email) override;
    QCoro::Task<bool> writePassword(QString email, QString password) override;
    QCoro::Task<bool> deletePassword(QString email) override;

    int size() const { return int(m_passwords.size()); }

private:
    QHash<QString, QString> m_passwords;
};

// The process's store: the keychain one unless another was installed.
CredentialStore &credentialStore();
void setCredentialStore(std::unique_ptr<CredentialStore> store);
