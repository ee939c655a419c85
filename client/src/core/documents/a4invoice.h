#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/models/ordertype.h"
#include "core/models/user.h"

// What the full-page invoice prints, in the order of generatePdf's arguments.
struct A4InvoiceInput
{
    Order order;
    QString shopName;
    bool convertToSale = false;
    QString createdAt; // the order's creation as date-time text, or "null"
    QString totalDiscount; // the checkout's totals, two decimals each
    QString dlNumber; // the receiver's DL number as typed
    QString totalGst;
    QString headerText; // "Invoice No: 42", "Estimate No: 7" or "" for a sale return
    OrderType orderType = OrderType::sale;
    QString subTotal;
    QString totalAmount; // discount total plus sub total, two decimals
    User user;
};

// The A4 invoice of a sale, purchase, sale return or estimate: as many
// portrait pages as its lines need, the table's header row on each. `today`
// dates an order without a creation time and an estimate being converted.
// Throws DocumentError for a line whose price or discount is not a number.
QByteArray a4InvoicePdf(const A4InvoiceInput &input, const QString &fontFamily, QDate today);

// Builds the A4 invoice, writes it as "Invoice.pdf" in the documents folder
// and asks the desktop to open it. Throws DocumentError when the font, the
// folder or the write fails.
QCoro::Task<> generatePdf(Order order, QString shopName, bool convertToSale, QString createdAt, QString totalDiscount,
                          QString dlNumber, QString totalGst, QString headerText, OrderType orderType, QString subTotal,
                          QString totalAmount, User user);
