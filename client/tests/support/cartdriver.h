#pragma once

#include <optional>

#include <QList>
#include <QPair>
#include <QString>

#include "ui/app/productlistpageargs.h"

class CheckoutPage;
class ShellFixture;
class QWidget;

// What a test does in a cart the way a cashier would: pick products in the
// picker it opens, and go on to checkout.
namespace CartDriver {

// Presses the cart's button of that name, waits for the picker with
// `listed` products, picks each named product `times` times ("+" after the
// first tap) and presses "Continue". Gives the argument the picker was opened
// with; none when it did not open or the cart did not come back.
std::optional<ProductListPageArgs> pick(ShellFixture &shell, QWidget *cart, const QString &button,
                                        const QList<QPair<QString, int>> &picks, int listed);

// Presses "Continue" and waits for the checkout page.
CheckoutPage *continueToCheckout(ShellFixture &shell, QWidget *cart);

} // namespace CartDriver
