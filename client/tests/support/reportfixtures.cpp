/*
 * Assembles JSON text from small pieces, products into lines and lines into orders, and turns a
 * finished list into orders or a whole report argument. The pieces are pasted in as they stand, so
 * names must need no JSON escaping. Extra keys are given without a leading comma, which is added
 * only when there are any.
 */
#include "reportfixtures.h"

#include <QStringList>

#include "testjson.h"

namespace ReportFixtures {

QList<Order> ordersFrom(const QString &jsonList)
{
    QList<Order> orders;
    for (const Json &map : TestJson::parse(jsonList))
        orders.append(Order::fromMap(map));
    return orders;
}

tableArg orderReport(const QString &reportType, const QString &jsonList, bool showName, bool saleGst, bool purchaseGst)
{
    tableArg argument;
    argument.orders = ordersFrom(jsonList);
    argument.reportType = reportType;
    argument.showName = showName;
    argument.saleGst = saleGst;
    argument.purchaseGst = purchaseGst;
    return argument;
}

QString productJson(const QString &name, double sellingPrice, double purchasePrice, const QString &extra)
{
    // The id is made from the name ("Tea" gives "p-Tea"), so two products of one name share an id.
    // The values go in one after another, so a name must not contain a marker such as %2.
    return QStringLiteral(
               R"({"_id":"p-%1","name":"%1","sellingPrice":%2,"purchasePrice":%3,"createdAt":"2024-01-01T00:00:00.000Z"%4})")
        .arg(name)
        .arg(sellingPrice)
        .arg(purchasePrice)
        .arg(extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
}

QString lineJson(double price, double quantity, const QString &product, const QString &taxes)
{
    // Product and taxes go in with a single arg() call, which replaces both at once, so a percent
    // sign in the product's text isn't taken for a marker.
    return QStringLiteral(R"({"price":%1,"quantity":%2,"product":%3%4})")
        .arg(price)
        .arg(quantity)
        .arg(product, taxes.isEmpty() ? QString() : QStringLiteral(",") + taxes);
}

QString orderJson(const QString &createdAt, const QStringList &lines, const QString &payments, const QString &extra)
{
    // The lines are wrapped in brackets here, while `payments` must already be a JSON array. No
    // lines give an empty list.
    return QStringLiteral(R"({"createdAt":"%1","orderItems":[%2],"modeOfPayment":%3%4})")
        .arg(createdAt, lines.join(QLatin1Char(',')), payments,
             extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
}

QString threeSalesJson()
{
    const QString tea = productJson(QStringLiteral("Tea"), 20, 12);
    const QString cake = productJson(QStringLiteral("Cake"), 50, 30);
    const QString ravi = QStringLiteral(R"("party":{"_id":"c1","name":"Ravi","createdAt":"2024-01-01T00:00:00.000Z"})");
    const QString meena = QStringLiteral(
        R"("party":{"_id":"c2","name":"Meena","createdAt":"2024-01-01T00:00:00.000Z"})");
    // The payments are 90, 100 and 100.50: 150 in cash and 140.50 by UPI. The lines add up to 90,
    // 100 and 100 (20 + 80), so the third order is paid 0.50 above its lines. In all 7 teas and 3
    // cakes are sold, and tea stands on two lines of the third order.
    return QStringLiteral("[%1,%2,%3]")
        .arg(orderJson(QStringLiteral("2024-03-05T10:05:00.000Z"), {lineJson(20, 2, tea), lineJson(50, 1, cake)},
                       QStringLiteral(R"([{"mode":"Cash","amount":90,"_id":"m1"}])"),
                       QStringLiteral(R"("invoiceNum":"1",)") + ravi),
             orderJson(QStringLiteral("2024-03-05T11:30:00.000Z"), {lineJson(50, 2, cake)},
                       QStringLiteral(R"([{"mode":"UPI","amount":100,"_id":"m2"}])"),
                       QStringLiteral(R"("invoiceNum":"2",)") + meena),
             orderJson(
                 QStringLiteral("2024-03-05T12:00:00.000Z"), {lineJson(20, 1, tea), lineJson(20, 4, tea)},
                 QStringLiteral(R"([{"mode":"Cash","amount":60,"_id":"m3"},{"mode":"UPI","amount":40.5,"_id":"m4"}])"),
                 QStringLiteral(R"("invoiceNum":"3",)") + ravi));
}

} // namespace ReportFixtures
