#pragma once

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

// A failed statement; handlers let it through and the server answers 500.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct NewAccount {
    QString email, password, businessName, name;
    qint64 phone = 0;
    QString subUserOf; // e-mail of the owning business; empty for a business
    QString address, taxFile, gstIn, dlNum;
};

struct Account {
    QString id;
    QString email;
    QString role; // "business" or "subuser"
    QString parentId;
    QString passwordHash;
    Json profile; // what the client sees as the user
};

enum class SessionKind { Business, SubUser };

struct PinRecord {
    QString businessId;
    QString pinHash;
    int failedAttempts = 0;
    std::optional<qint64> lockedUntil;
};

struct SessionRow {
    QByteArray tokenHash;
    QString userId;
    QString businessId;
    SessionKind kind = SessionKind::Business;
    qint64 createdAt = 0;
    std::optional<qint64> replacedAt;
    std::optional<qint64> expiresAt;
};

struct NewSession {
    QByteArray tokenHash;
    QString userId;
    QString businessId;
    SessionKind kind = SessionKind::Business;
};

// Scoped transaction: rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_done = false;
};

class Store
{
public:
    Store(QString connectionName, bool fastPasswordHashing);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // A SQLite file path, ":memory:", or postgres://user:pass@host:port/dbname.
    bool open(const QString &database, QString *error);
    QSqlDatabase database() const;
    int schemaVersion() const;

    std::optional<QString> createAccount(const NewAccount &account, QString *error);
    std::optional<Account> accountByEmail(const QString &email) const;
    std::optional<Account> accountById(const QString &id) const;
    qint64 accountCount() const;
    void updatePassword(const QString &accountId, const QString &newPassword);
    bool verifyPassword(const Account &account, const QString &password) const;
    // Costs as much as a real check, so unknown e-mails answer no faster.
    void verifyAgainstDummy(const QString &password) const;

    void createSessions(const QList<NewSession> &sessions, qint64 nowMs);
    std::optional<SessionRow> liveSession(const QByteArray &tokenHash, qint64 nowMs) const;
    // Adds the new sessions and lets the old ones live until graceUntilMs, in one transaction.
    void replaceSessions(const QList<QByteArray> &oldTokenHashes, const QList<NewSession> &fresh,
                         qint64 nowMs, qint64 graceUntilMs);
    QList<SessionRow> sessionsOf(const QString &userId) const;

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

    std::optional<QString> setting(const QString &key) const;
    void setSetting(const QString &key, const QString &value);

    // Rows of a SELECT, for tests and diagnostics; anything but a SELECT is refused.
    QList<QVariantMap> select(const QString &sql, const QVariantList &values = {}) const;

private:
    bool migrate(QString *error);
    std::optional<Account> accountWhere(const QString &column, const QString &value) const;

    QString m_connectionName;
    bool m_fastHashing;
    mutable QString m_dummyHash;
};

QString isoNow();
const char *sessionKindName(SessionKind kind);

} // namespace svc
