#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <QCoro/QCoroTask>

#include "core/documents/rollformat.h"
#include "core/models/order.h"
#include "core/models/user.h"

// What a roll receipt prints, in the order of the builders' arguments.
struct ReceiptInput
{
    QDateTime moment; // its date is printed
    QString gstTotal; // the checkout's totals, two decimals each
    QString invoiceNumber;
    Order order;
    QString subTotal;
    QString grandTotal;
    User user;
};

// The roll receipt on one page as tall as its content; `timeOfDay` is the
// time printed under the date.
QByteArray receiptPdf(const ReceiptInput &input, RollWidth width, const QString &fontFamily, QTime timeOfDay);

// The customer receipts for thermal rolls. Each writes "Invoice.pdf" in the
// documents folder and asks the desktop to open it; font, folder and write
// failures throw DocumentError.
class PdfUI
{
public:
    static QCoro::Task<> generate80mmPdf(QDateTime moment, QString gstTotal, QString invoiceNumber, Order order,
                                         QString subTotal, QString grandTotal, User user);
    static QCoro::Task<> generate57mmPdf(QDateTime moment, QString gstTotal, QString invoiceNumber, Order order,
                                         QString subTotal, QString grandTotal, User user);

private:
    static QCoro::Task<> generate(ReceiptInput input, RollWidth width);
};
