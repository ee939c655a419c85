#pragma once

#include <optional>
#include <stdexcept>

#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

// A failed statement; handlers let it through and the server answers 500.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A write refused by a unique key: callers that expect it answer as for a taken value.
class UniqueViolation : public StoreError
{
public:
    using StoreError::StoreError;
};

// The database connection of one service, its schema and its settings. The
// record families have stores of their own over it (AccountStore, SessionStore,
// PinStore, ProductStore, BillingStore, KotStore).
class Store
{
public:
    Store(QString connectionName, bool fastPasswordHashing);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // A SQLite file path, ":memory:", or postgres://user:pass@host:port/dbname.
    // A SQLite file and its journal are kept readable by their owner only.
    bool open(const QString &database, QString *error);
    QSqlDatabase database() const;
    int schemaVersion() const;
    // Minimum Argon2id cost: tests only.
    bool fastPasswordHashing() const { return m_fastHashing; }

    std::optional<QString> setting(const QString &key) const;
    void setSetting(const QString &key, const QString &value);

private:
    bool migrate(QString *error);

    QString m_connectionName;
    bool m_fastHashing;
};

QString isoNow();

} // namespace svc
