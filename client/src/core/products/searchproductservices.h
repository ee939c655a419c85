#pragma once

#include <optional>

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/product.h"
#include "core/support/jsondocument.h"

// One page of the picker's list as the service gave it.
struct ProductPage
{
    QList<Product> products;
    // The service's name for the place the page ends at ("next"): the page
    // asked after it follows this one, whatever was stored or deleted since.
    // Empty when the reply names none.
    QString next;
    // More products follow (within `through`, when it was given).
    bool hasMore = false;
};

// Which page of the picker's list to ask for.
struct ProductPageQuery
{
    QString keyword; // empty: the whole catalogue, newest first
    // Sent as "page" with the limit; none: a search's first page, asked with the keyword alone.
    std::optional<int> page;
    QString after; // the place the page starts after; empty: from the first product
    QString through; // the last place the page may reach; empty: no bound
};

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
    // A page of the catalogue or of a search, with where it ends.
    QCoro::Task<ProductPage> productPage(ProductPageQuery query) const;
    // The signed-in business's products expiring within `days`; an empty list
    // when the reply has none.
    QCoro::Task<QList<Product>> searchByExpiry(int days) const;

    // The products under `key` of a reply body; absent or null gives none
    // when `missingIsEmpty`, else fails.
    // none is a body that is not JSON.
    static QList<Product> readProducts(const JsonDocument *body, const char *key, bool missingIsEmpty);
};
