#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace svc {

class Store;

// The statements each thread's connection has prepared, kept for the next use
// of the same text: preparing costs more than running most of them (on
// PostgreSQL a round trip of its own). A statement is in use by one caller at
// a time; one asked for while its kept copy is out is prepared anew.
class StatementCache
{
public:
    explicit StatementCache(const Store &store);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // A prepared, forward-only statement of the calling thread's connection;
    // throws StoreError when it cannot be prepared.
    QSqlQuery take(const QString &sql);
    // Back for the next take() of the same text. It is finished first: it keeps
    // no rows and holds no read snapshot open for the statements after it.
    void give(const QString &sql, QSqlQuery statement);
    // Drops the calling thread's statements, before its connection closes.
    void dropThread();

private:
    struct Kept
    {
        QHash<QString, std::vector<QSqlQuery>> idle;
    };
    Kept &mine();

    const Store &m_store;
    const quint64 m_serial;
    std::mutex m_mutex;
    std::unordered_map<quint64, std::unique_ptr<Kept>> m_threads; // by thread serial
};

} // namespace svc
