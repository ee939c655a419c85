#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "core/models/product.h"
#include "core/products/productforminput.h"
#include "core/products/productservice.h"
#include "core/products/productstate.h"
#include "core/support/cubit.h"

// How a product save ended, for a caller that reports it after its screen
// has closed (the container's states are dropped by then).
struct ProductSaveOutcome
{
    bool stored = false;
    bool updated = false;
    // Labels of the fields the stored product does not hold as they were sent.
    QStringList notStored;
    // Why it failed, when the service's own message has not been shown already.
    QString unshownReason;
    // The product as the service stored it, when its reply carried it.
    std::optional<Product> storedProduct;
};

// Creates or updates a product for the product form, and loads a page and
// deletes a product for the product list.
class ProductCubit : public StateCubit<ProductState>
{
    Q_OBJECT

public:
    explicit ProductCubit(QObject *parent = nullptr);

    // An input without an id is created, one with an id updated.
    QCoro::Task<ProductSaveOutcome> createProduct(ProductFormInput input);
    QCoro::Task<> getProducts(int page);
    // A refused delete emits ProductsError; a delete that went through reloads
    // the page without waiting for it, as does one that failed in transport.
    // True when the service deleted the product.
    QCoro::Task<bool> deleteProduct(Product product, int page);
    void gst();

private:
    const ProductService m_service{};
};
