#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/product.h"
#include "core/net/apierror.h"
#include "core/net/apiresponse.h"
#include "core/net/formdata.h"
#include "core/products/productforminput.h"

// The picture step failed after the product itself was stored.
class ImageStepError : public ApiError
{
public:
    explicit ImageStepError(ApiError error)
        : ApiError(std::move(error))
    {}
};

// Product requests of the inventory: look-ups, the paged list, create,
// update with the picture step, delete. Stateless; any instance serves any
// call. Failed requests throw ApiError; an empty or "null" id or barcode is
// refused with std::invalid_argument before anything is sent.
class ProductService
{
public:
    static constexpr int kPageLimit = 20;

    QCoro::Task<ApiResponse> getProductByBarcode(QString code) const;
    QCoro::Task<ApiResponse> getProduct(QString id) const;
    QCoro::Task<ApiResponse> getProducts(int page) const;
    // Both send the picture step after the product is stored; its failure
    // fails the whole call with ImageStepError although the product stays stored.
    QCoro::Task<ApiResponse> createProduct(ProductFormInput input) const;
    QCoro::Task<ApiResponse> updateProduct(ProductFormInput input) const;
    // The update alone, without the picture step.
    QCoro::Task<> updateProduct1(ProductFormInput input) const;
    QCoro::Task<> uploadImage(FormData form, QString productId) const;
    QCoro::Task<ApiResponse> deleteProduct(Product product) const;

    // "/inventory/" + the segment, after refusing an empty or "null" id.
    static QString inventoryPath(const QString &prefix, const QString &id);
};
