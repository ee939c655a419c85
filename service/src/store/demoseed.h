#pragma once

#include <optional>

#include <QString>
#include <QTimeZone>

namespace svc {

class Store;

inline const QString kDemoEmail = QStringLiteral("demo@korvanpos.local");

struct DemoSeedResult {
    bool created = false;
    QString password; // set only when just created
};

// Fills an empty database with the demo shop; a database with any account is left alone.
// Its documents fall on the last days of the shop's `zone`, today's among them.
std::optional<DemoSeedResult> seedDemo(Store &store, QString *error,
                                       const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace svc
