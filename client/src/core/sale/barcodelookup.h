#pragma once

#include <optional>

#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/product.h"

// A scanned code looked up in the catalogue: the product, or what the cashier
// is told instead, so that a code no product has never passes for a missed scan.
struct BarcodeLookup
{
    std::optional<Product> product;
    // Empty when the product came, and when the HTTP client has already shown
    // the service's own words for the refusal.
    QString message;

    // Never throws: every failure ends as a message.
    static QCoro::Task<BarcodeLookup> lookUp(QString code);

    static QString unknownCode(const QString &code);
};
