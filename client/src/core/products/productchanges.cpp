#include "core/products/productchanges.h"

ProductChanges &ProductChanges::instance()
{
    // Never destroyed: screens may still hold connections while the process ends.
    static auto *changes = new ProductChanges;
    return *changes;
}

void ProductChanges::notifyStored(const std::optional<Product> &stored, bool created)
{
    Q_EMIT productStored(stored, created);
}
