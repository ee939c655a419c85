#pragma once

#include <optional>

#include <QString>

class QSqlDatabase;

namespace svc {

// Where a PostgreSQL database is: a postgres:// (or postgresql://) URL as libpq
// reads it, postgres://user:password@host:port/database?option=value. A host
// that is a folder, given as "?host=/run/postgresql", names the folder of the
// server's unix socket.
//
// The password is better left out of the URL, which shows in the process list:
// libpq then reads PGPASSWORD or ~/.pgpass itself.
struct PostgresAddress
{
    QString host; // a name, an address or a socket folder; empty: libpq's default
    int port = -1; // -1: libpq's default
    QString user;
    QString password;
    QString database;
    QString connectOptions; // for QSqlDatabase::setConnectOptions: "key=value;key=value"

    static bool isPostgresUrl(const QString &text);
    // The address, or nullopt with `error` set (never echoing the password).
    static std::optional<PostgresAddress> parse(const QString &url, QString *error);
    // The URL of another database on the same server, with the same options.
    QString urlFor(const QString &otherDatabase) const;
    // Sets `db` (a QPSQL connection, not yet open) to this address.
    void applyTo(QSqlDatabase &db) const;

private:
    QString m_query; // as given, for urlFor()
    QString m_authority;
};

} // namespace svc
