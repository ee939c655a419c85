#pragma once

#include <optional>

#include <QObject>

#include "core/models/product.h"

// Tells the screens that list products that a product was stored. The product
// form closes as soon as it saves, so the list it was opened from cannot wait
// for the save itself; it hears of it here, with the record as the service
// keeps it (none when the reply did not carry it).
class ProductChanges : public QObject
{
    Q_OBJECT

public:
    static ProductChanges &instance();

    void notifyStored(const std::optional<Product> &stored, bool created);

Q_SIGNALS:
    void productStored(const std::optional<Product> &stored, bool created);

private:
    ProductChanges() = default;
};
