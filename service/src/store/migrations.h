#pragma once

#include <QList>
#include <QStringList>

namespace svc {

struct Migration {
    int version;
    QStringList statements;
};

// Every schema change ever made, oldest first. Append only: a released step never changes.
const QList<Migration> &migrations();

} // namespace svc
