#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

namespace svc {

class Store;

// How many wrong passwords lock a sign-in, and for how long.
struct SignInRules
{
    // In a row, for one e-mail from one client address.
    int maxWrongInARow = 5;
    qint64 addressLockMs = 60'000;
    // For one e-mail from all addresses within a window: far more than one address
    // may try. An address that signed in to it lately is spared this lock.
    int maxWrongForAccount = 500;
    qint64 accountWindowMs = 10 * 60'000;
    qint64 accountLockMs = 10 * 60'000;
    qint64 knownAddressMs = 30LL * 24 * 3'600'000;
    // From one address, whatever the e-mails: sign-ins are counted before their
    // password is hashed, and a right one takes its try back. Past this many within
    // the window the address's sign-ins are refused unhashed until the window ends,
    // so that a flood of guesses costs no hashing and holds no till's sign-in.
    int maxTriesFromAddress = 20;
    qint64 addressWindowMs = 10 * 60'000;
    // A count idle this long is forgotten; the table holds at most maxRows.
    qint64 forgetAfterMs = 3'600'000;
    int maxRows = 200'000;
};

// The sign-in lock's counts of wrong passwords, in the database so that every
// service process counts alike. An e-mail is counted by a keyed hash (the key a
// random setting of the database), never in clear, and alike whether an account
// has it or not, so that the lock tells nobody which e-mails have accounts.
class SignInLockStore
{
public:
    enum class Lock { None, Address, Account };

    explicit SignInLockStore(Store &store, SignInRules rules = {});
    SignInLockStore(const SignInLockStore &) = delete;
    SignInLockStore &operator=(const SignInLockStore &) = delete;

    const SignInRules &rules() const { return m_rules; }

    // What an e-mail (as a sign-in names it: trimmed, any case) is counted by.
    QByteArray emailKey(const QString &email);
    // What a client address is counted by: an IPv4 address as it is, an IPv6 one by
    // its /64 (what one subscriber gets), none as the empty text.
    static QString addressKey(const QString &clientAddress);

    Lock lockAt(const QByteArray &emailKey, const QString &address, qint64 nowMs) const;
    // Counts a checked wrong password; a count that reaches its limit locks and starts
    // again. A lock that holds is neither extended nor counted into.
    void countWrong(const QByteArray &emailKey, const QString &address, qint64 nowMs);
    // A sign-in about to check a password from `address`, for any e-mail: false, and
    // nothing counted, when the address has used its tries for now.
    bool takeTry(const QString &address, qint64 nowMs);
    // A right password: the address's run ends and it counts as known for a while;
    // the try it took is given back.
    void signedIn(const QByteArray &emailKey, const QString &address, qint64 nowMs);

    int rowCount() const;

private:
    struct Row
    {
        int failures = 0;
        qint64 windowStartMs = 0;
        std::optional<qint64> lockedUntil;
        std::optional<qint64> signedInUntil;
    };

    std::optional<Row> row(const QByteArray &emailKey, const QString &address) const;
    void write(const QByteArray &emailKey, const QString &address, const Row &row, bool exists, qint64 nowMs);
    void forget(qint64 nowMs);
    void trim();

    Store &m_store;
    SignInRules m_rules;
    std::mutex m_keyMutex;
    QByteArray m_key;
    std::atomic<int> m_writesSinceTrim{0};
};

} // namespace svc
