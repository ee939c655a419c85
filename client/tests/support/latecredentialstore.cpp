/*
 * Each operation waits on a timer first and then hands over to the in-memory store, so a password
 * is neither read nor changed until the pause is over.
 */
#include "latecredentialstore.h"

#include <QCoro/QCoroTimer>

LateCredentialStore::LateCredentialStore(std::chrono::milliseconds delay)
    : m_delay(delay)
{}

QCoro::Task<std::optional<QString>> LateCredentialStore::readPassword(QString email)
{
    co_await QCoro::sleepFor(m_delay);
    auto password = co_await m_passwords.readPassword(std::move(email));
    co_return password;
}

QCoro::Task<bool> LateCredentialStore::writePassword(QString email, QString password)
{
    co_await QCoro::sleepFor(m_delay);
    const bool written = co_await m_passwords.writePassword(std::move(email), std::move(password));
    // Counted once the store has answered, whether or not it reported success.
    ++m_finishedWrites;
    co_return written;
}

QCoro::Task<bool> LateCredentialStore::deletePassword(QString email)
{
    co_await QCoro::sleepFor(m_delay);
    const bool deleted = co_await m_passwords.deletePassword(std::move(email));
    co_return deleted;
}
