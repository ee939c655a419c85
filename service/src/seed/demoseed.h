#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace svc {

class Store;

inline const QString kDemoEmail = QStringLiteral("demo@korvanpos.local");

struct DemoSeedResult
{
    bool created = false;
    QString password; // set only when just created
};

// Fills an empty database with the demo shop; a database with any account is left alone.
// Its records fall on the last days of the shop's `zone` up to `now` (invalid: the
// current time), today's among them, and none after `now`.
std::optional<DemoSeedResult> seedDemo(Store &store, QString *error,
                                       const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                       const QDateTime &now = QDateTime());

} // namespace svc
