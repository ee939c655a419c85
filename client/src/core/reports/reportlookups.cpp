/*
 * Checks typed document numbers, fetches single documents for the report table and supplies its
 * party filter's suggestions. Each look-up awaits one service reply, takes the object under a
 * fixed key and hands it to the model's fromMap(). Look-ups let errors through to the caller,
 * whereas the suggestions log them and give an empty list.
 */
#include "core/reports/reportlookups.h"

#include <QDebug>
#include <QRegularExpression>

#include "core/checkout/documentservices.h"
#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/kot/kotservice.h"
#include "core/parties/partyservice.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

// The result refers into body, so body must outlive it; the look-ups keep the reply in a local
// until fromMap() is done.
const Json &objectUnder(const Json &body, const char *key)
{
    const auto found = body.is_object() ? body.find(key) : body.end();
    if (!body.is_object() || found == body.end() || !found->is_object())
        throw ModelReadError(QString::fromLatin1(key), QStringLiteral("missing or not an object"));
    return *found;
}

} // namespace

std::optional<QString> documentNumberError(const QString &typed)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (typed.isEmpty())
        return QStringLiteral("Please enter a number");
    // "12a", "-5" and "1.5" are refused here, while "007" passes with its zeros kept.
    if (!digits.match(typed).hasMatch())
        return QStringLiteral("Please enter a whole number");
    return std::nullopt;
}

QCoro::Task<Order> findSale(QString number)
{
    const Json body = co_await SalesService::getSingleSaleOrder(std::move(number));
    co_return Order::fromMap(objectUnder(body, "salesOrder"));
}

QCoro::Task<Order> findEstimate(QString number)
{
    const Json body = co_await EstimateService::getEstimate(std::move(number));
    co_return Order::fromMap(objectUnder(body, "estimate"));
}

QCoro::Task<Kot> findKot(QString kotId)
{
    const Json body = co_await KOTService::getKot(std::move(kotId));
    co_return Kot::fromMap(objectUnder(body, "kot"));
}

bool hasKot(const Order &sale)
{
    return !isEmptyOrNullText(sale.kotId);
}

QCoro::Task<QList<Party>> reportPartySuggestions(QString text, QString reportType)
{
    if (text.isEmpty() || readsAsWholeNumber(text))
        co_return QList<Party>();
    try {
        // The kind is expected with its prefix: a bare "purchase" would fall through to the sale
        // parties.
        if (reportType == QLatin1String("ReportType.purchase"))
            co_return co_await PartyService::getCreditPurchaseParties();
        co_return co_await PartyService::getCreditSaleParties();
    } catch (const ApiError &error) {
        qInfo().noquote() << "Party suggestions not read:" << error.description();
    } catch (const ModelReadError &error) {
        qInfo().noquote() << "Party suggestions not read:" << error.what();
    }
    co_return QList<Party>();
}
