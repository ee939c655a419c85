#pragma once

#include <optional>

#include <QString>

namespace svc {

class Store;

inline const QString kDemoEmail = QStringLiteral("demo@korvanpos.local");

struct DemoSeedResult {
    bool created = false;
    QString password; // set only when just created
};

// Fills an empty database with the demo shop; a database with any account is left alone.
std::optional<DemoSeedResult> seedDemo(Store &store, QString *error);

} // namespace svc
