#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QUrl>

#include <vector>

#include "core/models/order.h"
#include "core/models/orderiteminput.h"
#include "core/models/user.h"
#include "core/support/json.h"

// What the WhatsApp invoice text is made of.
struct WhatsAppInvoiceInput
{
    User user; // the shop: e-mail, phone
    QString customerName; // the bill's party or receiver; no line when empty
    std::vector<Json> payments; // the order's payment list: "mode" and "amount"
    QString subTotal; // the checkout's totals, two decimals each
    QString taxTotal;
    QString discountTotal;
    QString grandTotal; // what the document charges
    QList<OrderItemInput> lines;
};

// Whom the bill is for: its party's name, else its receiver's; empty when
// it names neither (a walk-in sale).
QString whatsAppCustomerName(const Order &order);

// Exactly ten ASCII digits once the surrounding white space is gone.
bool isWhatsAppNumber(const QString &number);

// The message as the recipient reads it, dated `today`.
QString whatsAppInvoiceText(const WhatsAppInvoiceInput &input, QDate today);

// The click-to-chat link for the number (without white space, "91" before
// it) carrying the message. Every value is percent-encoded, so no name or
// amount can end the text or add a parameter.
QUrl whatsAppInvoiceUrl(const QString &number, const WhatsAppInvoiceInput &input, QDate today);

// Opens the link through the desktop's handler for links; a refusal is
// logged as "Could not launch <link>" and gives false.
bool launchWhatsAppInvoice(const QString &number, const WhatsAppInvoiceInput &input);
