#pragma once

#include <QSqlDatabase>
#include <QString>

namespace svctest {

// Which database the service suites run on. A suite registered for PostgreSQL runs
// with POS_TEST_BACKEND=postgres and finds the server in POS_TEST_POSTGRES (a
// postgres:// URL of a database it may connect to and create databases from).
//
// Every database a test asks for is new and empty: on PostgreSQL a database of its
// own, dropped when the test program ends.
namespace testdatabase {

bool usesPostgres();
// ":memory:" on SQLite; on PostgreSQL the URL of a new database.
QString fresh();
// A database two services can open at once: a file in `folder` on SQLite, a new
// database on PostgreSQL.
QString shared(const QString &folder);
// A new database with no tables, which no service has opened yet: a file in
// `folder` on SQLite, a new database on PostgreSQL.
QString empty(const QString &folder);
// A connection of the test's own to `database` (as empty() names it) holding
// the schema of the migrations up to `version` and no rows: the database an
// older version of the service left. Invalid (with a warning) when that fails;
// QSqlDatabase::removeDatabase(connectionName) ends it.
QSqlDatabase openOlder(const QString &database, int version, const QString &connectionName);
// A connection of the test's own to a PostgreSQL database by its URL, outside any
// service: another program holding locks on it. Invalid (with a warning) when it
// cannot be opened; QSqlDatabase::removeDatabase(connectionName) ends it.
QSqlDatabase openPostgres(const QString &url, const QString &connectionName);

} // namespace testdatabase

} // namespace svctest
