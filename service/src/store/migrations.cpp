#include "store/migrations.h"

namespace svc {

// Plain SQL that SQLite and PostgreSQL both accept.
const QList<Migration> &migrations()
{
    static const QList<Migration> all = {
        {1,
         {
             QStringLiteral("CREATE TABLE users ("
                            " id TEXT PRIMARY KEY,"
                            " email TEXT NOT NULL UNIQUE,"
                            " password_hash TEXT NOT NULL,"
                            " role TEXT NOT NULL,"
                            " parent_id TEXT REFERENCES users(id),"
                            " profile TEXT NOT NULL,"
                            " created_at TEXT NOT NULL,"
                            " updated_at TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX users_parent ON users (parent_id)"),
             QStringLiteral("CREATE TABLE sessions ("
                            " token_hash TEXT PRIMARY KEY,"
                            " user_id TEXT NOT NULL REFERENCES users(id),"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " kind TEXT NOT NULL,"
                            " created_at BIGINT NOT NULL,"
                            " replaced_at BIGINT,"
                            " expires_at BIGINT)"),
             QStringLiteral("CREATE INDEX sessions_user ON sessions (user_id)"),
             QStringLiteral("CREATE TABLE settings ("
                            " key TEXT PRIMARY KEY,"
                            " value TEXT NOT NULL)"),
         }},
        {2,
         {
             // One PIN lock per business; its sub-users share it. Only the hash is kept.
             QStringLiteral("CREATE TABLE pins ("
                            " business_id TEXT PRIMARY KEY REFERENCES users(id),"
                            " pin_hash TEXT NOT NULL,"
                            " failed_attempts INTEGER NOT NULL DEFAULT 0,"
                            " locked_until BIGINT,"
                            " updated_at TEXT NOT NULL)"),
         }},
    };
    return all;
}

} // namespace svc
