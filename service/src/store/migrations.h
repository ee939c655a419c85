#pragma once

#include <QList>
#include <QStringList>

class QSqlDatabase;

namespace svc {

struct Migration
{
    int version;
    QStringList statements;
    // Fills what plain SQL cannot (values read from stored JSON records), after the
    // statements and in the same transaction.
    void (*backfill)(const QSqlDatabase &db) = nullptr;
    // Run after `statements`, on one kind of database only: what the two write differently.
    QStringList sqliteStatements = {};
    QStringList postgresStatements = {};
};

// Every schema change ever made, oldest first. Append only: a released step never changes.
const QList<Migration> &migrations();

} // namespace svc
