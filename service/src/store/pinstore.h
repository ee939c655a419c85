#pragma once

#include <optional>

#include <QSqlDatabase>
#include <QString>

namespace svc {

class Store;

struct PinRecord {
    QString businessId;
    QString pinHash;
    int failedAttempts = 0;
    std::optional<qint64> lockedUntil;
};

// One PIN lock per business, shared by its sub-users; only its hash is kept.
// A check of a PIN and the count of wrong ones it leads to belong in one
// WriteTransaction of the caller, so a burst of guesses cannot slip past the lock.
class PinStore
{
public:
    explicit PinStore(Store &store);

    QSqlDatabase database() const;

    // The business's PIN lock, if one is set.
    std::optional<PinRecord> pin(const QString &businessId) const;
    // False when the business already has a PIN.
    bool createPin(const QString &businessId, qint64 pin);
    void replacePin(const QString &businessId, qint64 pin);
    void deletePin(const QString &businessId);
    bool verifyPin(const PinRecord &record, qint64 pin) const;
    // Counts a wrong PIN; the lock starts when the count reaches maxAttempts, which resets it.
    void recordWrongPin(const QString &businessId, int maxAttempts, qint64 lockUntilMs);
    void clearWrongPins(const QString &businessId);

private:
    Store &m_store;
};

} // namespace svc
