#pragma once

#include <QList>
#include <QString>

#include "core/models/order.h"
#include "core/reports/tablearg.h"

// Report documents for the report-table suites, read the way the report
// request reads them (Order::fromMap on the service's JSON).
namespace ReportFixtures {

// The orders of a JSON list written in the test.
QList<Order> ordersFrom(const QString &jsonList);

// A report argument of the kind ("ReportType.sale", ...) over those orders.
tableArg orderReport(const QString &reportType, const QString &jsonList, bool showName = false, bool saleGst = false,
                     bool purchaseGst = false);

// A product object with every price and tax the tables read.
QString productJson(const QString &name, double sellingPrice, double purchasePrice, const QString &extra = {});

// A sale line at the price with the product; `taxes` adds line keys.
QString lineJson(double price, double quantity, const QString &product, const QString &taxes = {});

// An order at `createdAt` ("2024-03-05T10:05:00.000Z") with its lines and
// payment parts; `extra` adds keys ("\"invoiceNum\":\"7\"").
QString orderJson(const QString &createdAt, const QStringList &lines, const QString &payments = QStringLiteral("[]"),
                  const QString &extra = {});

// The sale report the suites share: three orders of two parties, paid in
// cash, UPI and a split of both, with a time change between each.
QString threeSalesJson();

} // namespace ReportFixtures
