#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/product.h"
#include "core/support/jsondocument.h"

// The product searches of the picker and the product form, read into
// products. A reply whose list is malformed fails the call with
// ModelReadError; failed requests throw ApiError.
class SearchProductServices
{
public:
    static constexpr int kPageLimit = 20;

    // Products whose name matches the text, sent as typed.
    QCoro::Task<QList<Product>> searchproduct(QString text) const;
    // One page of the same search, for paging on within a search result.
    QCoro::Task<QList<Product>> searchproductPage(QString text, int page) const;
    QCoro::Task<QList<Product>> allproduct(int page) const;
    // The signed-in business's products expiring within `days`; an empty list
    // when the reply has none.
    QCoro::Task<QList<Product>> searchByExpiry(int days) const;

    // The products under `key` of a reply body; absent or null gives none
    // when `missingIsEmpty`, else fails.
    // none is a body that is not JSON.
    static QList<Product> readProducts(const JsonDocument *body, const char *key, bool missingIsEmpty);
};
