#pragma once

#include <optional>

#include <QSqlDatabase>
#include <QString>

namespace svc {

class Store;

struct PinRecord
{
    QString businessId;
    QString pinHash;
    int failedAttempts = 0;
    std::optional<qint64> lockedUntil;
};

// One PIN lock per business, shared by its sub-users; only its hash is kept.
// A PIN is hashed and checked before any write transaction; the count of wrong
// ones it leads to then belongs in one WriteTransaction of the caller that reads
// the lock again, so a burst of guesses cannot slip past the lock.
class PinStore
{
public:
    explicit PinStore(Store &store);

    QSqlDatabase database() const;

    // The business's PIN lock, if one is set.
    std::optional<PinRecord> pin(const QString &businessId) const;
    // An Argon2id hash of the PIN; slow: made before any write transaction.
    QString hashPin(qint64 pin) const;
    // False when the business already has a PIN.
    bool createPin(const QString &businessId, qint64 pin);
    // A new PIN by its hash (from hashPin()), with no wrong ones counted.
    void replacePinHash(const QString &businessId, const QString &pinHash);
    void deletePin(const QString &businessId);
    bool verifyPin(const PinRecord &record, qint64 pin) const;
    // Counts a wrong PIN; the lock starts when the count reaches maxAttempts, which resets it.
    void recordWrongPin(const QString &businessId, int maxAttempts, qint64 lockUntilMs);
    void clearWrongPins(const QString &businessId);

private:
    Store &m_store;
};

} // namespace svc
