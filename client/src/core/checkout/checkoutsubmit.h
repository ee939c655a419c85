#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/checkout/checkouttotals.h"
#include "core/checkout/renumbering.h"
#include "core/models/order.h"
#include "core/models/ordertype.h"

class CheckoutCubit;

// The last values of the three counters, as the print paths need them.
struct CheckoutCounters
{
    std::optional<qint64> salesNum;
    std::optional<qint64> purchasesNum;
    std::optional<qint64> estimatesNum;
    // The number a stored sale, purchase, sale return, new estimate or
    // converted estimate went out under; its prints carry it, whatever the
    // counters say by then. None before a store (and for an estimate update,
    // which keeps its own number).
    std::optional<QString> storedNumber;
};

// What the cashier is told when the payment rows do not add up to the grand total.
inline const QString kAmountMismatch = QStringLiteral("Payment amount mismatch. Check grand total.");

struct CheckoutRequest
{
    OrderType orderType = OrderType::sale;
    QList<PaymentRow> rows;
    bool convertToSale = false;
    // The sale return's number: the network-time stamp held at the press.
    QString ntpStamp;
};

enum class SubmitOutcome {
    AmountMismatch, // several rows do not add up: nothing sent, kAmountMismatch for the screen to show
    NotStored, // a counter or the store failed: the container shows CheckoutError
    Stored, // the container reached CheckoutSuccess
};

// Everything Save and Submit do after the form validated: rebuild the
// order's payment list, check the amounts where the kind needs it, put the
// container into loading, read the three counters one after the other,
// store the document by its kind and number, and after a stored sale delete
// the held order it came from (not for a sale that was never held). A number
// another till took first is numbered again from the counter the refusal
// carries, paced by `renumbering`. Every try of the document goes with the
// one key made when the submit starts (see DocumentKey), and the number kept
// is the one the service's reply stored it under. The counters read are written into
// `counters`. The caller keeps `cubit` and `counters` alive until the task is
// done (the checkout page holds both by shared pointer for it).
QCoro::Task<SubmitOutcome> submitCheckout(CheckoutCubit &cubit, std::shared_ptr<Order> order, CheckoutRequest request,
                                          CheckoutCounters &counters, Renumbering renumbering = Renumbering());
