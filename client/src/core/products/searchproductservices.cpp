/*
 * Asks the inventory service for products and reads the replies into Product lists. Each search
 * fills its query or path, awaits getDocument() and passes the parsed body to readProducts(),
 * which applies the caller's choice whether a missing list is an error. searchByExpiry() needs one
 * more request first, since the signed-in user's id is part of its path. The coroutines take their
 * parameters by value, so these stay alive while a request is pending.
 */
#include "core/products/searchproductservices.h"

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/models/user.h"
#include "core/net/apiv1service.h"
#include "core/session/userservice.h"
#include "core/support/nulltext.h"

QList<Product> SearchProductServices::readProducts(const JsonDocument *body, const char *key, bool missingIsEmpty)
{
    const QString name = QString::fromLatin1(key);
    // An absent body or one that is no object fails even with missingIsEmpty set. The flag only
    // excuses a key that is absent or null; a text or an object under the key fails as well.
    if (!body || body->root().type() != simdjson::dom::element_type::OBJECT)
        throw ModelReadError(name, QStringLiteral("the reply is not an object"));
    const ReadFields::Object reply(body->root());
    const ReadFields::Element *found = ReadFields::valueAt(reply, key);
    if (ReadFields::isNull(found)) {
        if (missingIsEmpty)
            return {};
        throw ModelReadError(name, QStringLiteral("missing"));
    }
    if (!ReadFields::isArray(found))
        throw ModelReadError(name, QStringLiteral("not a list"));
    return ReadFields::readEntriesInPlace<Product>(*found, name, &Product::readElement);
}

QCoro::Task<QList<Product>> SearchProductServices::searchproduct(QString text) const
{
    ApiV1Service::QueryParameters query;
    query.append({QStringLiteral("keyword"), text});
    // The list is read out of the document that `reply` holds, so `reply` has to live until
    // readProducts() returns.
    const ApiResponse reply = co_await ApiV1Service::getDocument(QStringLiteral("/inventory/me"), std::move(query));
    co_return readProducts(reply.document.get(), "inventories", false);
}

QCoro::Task<QList<Product>> SearchProductServices::searchproductPage(QString text, int page) const
{
    ApiV1Service::QueryParameters query;
    query.append({QStringLiteral("keyword"), text});
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QString::number(kPageLimit)});
    const ApiResponse reply = co_await ApiV1Service::getDocument(QStringLiteral("/inventory/me"), std::move(query));
    co_return readProducts(reply.document.get(), "inventories", false);
}

QCoro::Task<QList<Product>> SearchProductServices::allproduct(int page) const
{
    ApiV1Service::QueryParameters query;
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QString::number(kPageLimit)});
    const ApiResponse reply = co_await ApiV1Service::getDocument(QStringLiteral("/inventory/me"), std::move(query));
    co_return readProducts(reply.document.get(), "inventories", false);
}

QCoro::Task<ProductPage> SearchProductServices::productPage(ProductPageQuery query) const
{
    ApiV1Service::QueryParameters parameters;
    // Parts that are not set are left out, not sent empty: keyword "soap" without a page sends
    // keyword=soap alone, while page 2 of the whole catalogue sends page=2 and limit=20.
    if (!query.keyword.isEmpty())
        parameters.append({QStringLiteral("keyword"), query.keyword});
    if (query.page) {
        parameters.append({QStringLiteral("page"), QString::number(*query.page)});
        parameters.append({QStringLiteral("limit"), QString::number(kPageLimit)});
    }
    if (!query.after.isEmpty())
        parameters.append({QStringLiteral("after"), query.after});
    if (!query.through.isEmpty())
        parameters.append({QStringLiteral("through"), query.through});
    const ApiResponse reply = co_await ApiV1Service::getDocument(QStringLiteral("/inventory/me"),
                                                                 std::move(parameters));
    ProductPage page;
    page.products = readProducts(reply.document.get(), "inventories", false);
    // Must come after readProducts(), which throws on a null document or a body that is no object;
    // the document is used here without another check.
    const ReadFields::Object body(reply.document->root());
    page.next = ReadFields::textOrNone(body, "next").value_or(QString());
    const ReadFields::Element *more = ReadFields::valueAt(body, "hasMore");
    // An absent or null value leaves hasMore false, so paging ends there. Any other kind, such as
    // the text "true", fails the call.
    if (ReadFields::kindOf(more) == simdjson::dom::element_type::BOOL)
        page.hasMore = more->get_bool().value_unsafe();
    else if (!ReadFields::isNull(more))
        throw ModelReadError(QStringLiteral("hasMore"), QStringLiteral("not true or false"));
    co_return page;
}

QCoro::Task<QList<Product>> SearchProductServices::searchByExpiry(int days) const
{
    const ApiResponse me = co_await UserService::me();
    // Will point into me.data, so `me` has to stay alive until the User is read.
    const Json *userMap = nullptr;
    if (me.data.is_object()) {
        const auto found = me.data.find("user");
        if (found != me.data.end() && found->is_object())
            userMap = &*found;
    }
    if (!userMap)
        throw ModelReadError(QStringLiteral("user"), QStringLiteral("missing from the current-user reply"));
    const User user = ReadFields::nested(QStringLiteral("user"), [&] { return User::fromMap(*userMap); });
    // The id becomes part of the path, so the call fails here before the second request is sent.
    if (isEmptyOrNullText(user.id))
        throw ModelReadError(QStringLiteral("user._id"), QStringLiteral("missing"));
    const QString path = QStringLiteral("/inventory/") + ApiV1Service::pathSegment(user.id.value_or(QString()))
        + QStringLiteral("/expiring/") + ApiV1Service::pathSegment(QString::number(days));
    const ApiResponse reply = co_await ApiV1Service::getDocument(path);
    // A reply without "expiringItems" counts as no products, where the other searches fail on a
    // missing list.
    co_return readProducts(reply.document.get(), "expiringItems", true);
}
