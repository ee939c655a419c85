/*
 * Turns a chosen report kind and date range into one emitted state: the fetched list, or an error
 * text to show. getReport picks the service call, and viewOf picks the list in the reply and the
 * element reader that go with the kind. Anything thrown on that path is caught in getReport, so
 * the helpers report trouble by throwing and emit nothing themselves.
 */
#include "core/reports/reportcubit.h"

#include <exception>

#include <QDebug>
#include <QPointer>

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apierror.h"

namespace {

const QString kNoKind = QStringLiteral("Please select a report type");
const QString kUnreadable = QStringLiteral("The report could not be read");

// The list under `key`, each element read with `read`.
template<typename Model>
QList<Model> readList(const ApiResponse &reply, const char *key, Model (*read)(const simdjson::dom::element &))
{
    const QString name = QString::fromLatin1(key);
    const auto list = ReadFields::listUnder(reply.document.get(), key);
    // A missing list is an error, not an empty report; the throw reaches getReport and becomes the
    // kUnreadable text.
    if (!list)
        throw ModelReadError(name, QStringLiteral("a list is required"));
    return ReadFields::readEntries(*list, name, read);
}

QList<Order> readOrders(const ApiResponse &reply, const char *key)
{
    return readList<Order>(reply, key, &Order::fromElement);
}

// The sale and sale-return reports both come under "sales": the request's
// "type" tells the service which one is meant.
ReportsView viewOf(ReportType type, const ApiResponse &reply)
{
    switch (type) {
    case ReportType::sale:
    case ReportType::saleReturn:
        return ReportsView{.orders = readOrders(reply, "sales")};
    case ReportType::purchase:
        return ReportsView{.orders = readOrders(reply, "purchase")};
    case ReportType::estimate:
        return ReportsView{.orders = readOrders(reply, "estimates")};
    case ReportType::expense:
        return ReportsView{.expenses = readList<Expense>(reply, "expense", &Expense::fromElement)};
    case ReportType::stock:
        return ReportsView{.products = readList<Product>(reply, "inventories", &Product::fromElement)};
    }
    // Reached only by a value that matches no case above; throwing turns it into a ReportError
    // instead of an empty view.
    throw ModelReadError(QStringLiteral("type"), QStringLiteral("unknown report kind"));
}

} // namespace

ReportCubit::ReportCubit(QObject *parent)
    : StateCubit(parent)
{}

QCoro::Task<> ReportCubit::getReport(ReportInput input)
{
    emitState(ReportLoading{});
    if (!input.type) {
        emitState(ReportError{kNoKind});
        co_return;
    }
    // Copied out before the call below moves `input` away, because viewOf needs the kind after the
    // reply has arrived.
    const ReportType type = *input.type;
    // The cubit may be destroyed while the request is pending; the guard then turns null and the
    // final emit is skipped.
    QPointer guard(this);
    ReportState outcome;
    try {
        // Two plain awaits: GCC 12 miscompiles co_await inside a conditional expression.
        ApiResponse reply;
        if (type == ReportType::stock)
            reply = co_await m_service.getStockReport();
        else
            reply = co_await m_service.getAllReport(std::move(input));
        outcome = viewOf(type, reply);
    } catch (const ApiError &error) {
        qInfo().noquote() << "reports: the report was not loaded:" << error.what();
        // The service's own message wins over the general description, and the second field tells
        // which of the two the text is.
        outcome = ReportError{error.serviceMessage().value_or(error.description()), error.serviceMessage().has_value()};
    } catch (const ModelReadError &error) {
        // The first matching handler wins, so the std::exception one has to stay last.
        qWarning().noquote() << "reports: the report could not be read:" << error.what();
        outcome = ReportError{kUnreadable};
    } catch (const std::exception &error) {
        qWarning().noquote() << "reports: the report could not be read:" << error.what();
        outcome = ReportError{kUnreadable};
    }
    if (guard)
        emitState(std::move(outcome));
}
