#pragma once

#include <chrono>
#include <optional>

#include <QString>

#include <QCoro/QCoroTask>

#include "core/platform/credentialstore.h"

// Keeps the passwords in memory but answers from the event loop after a
// pause, the way a keyring service does.
class LateCredentialStore : public CredentialStore
{
public:
    explicit LateCredentialStore(std::chrono::milliseconds delay);

    QCoro::Task<std::optional<QString>> readPassword(QString email) override;
    QCoro::Task<bool> writePassword(QString email, QString password) override;
    QCoro::Task<bool> deletePassword(QString email) override;

    int finishedWrites() const { return m_finishedWrites; }

private:
    InMemoryCredentialStore m_passwords;
    std::chrono::milliseconds m_delay;
    int m_finishedWrites = 0;
};
