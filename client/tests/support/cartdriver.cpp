/*
 * Drives the cart, the product picker and the step to checkout with simulated clicks. After a
 * click that changes the page, it polls the shell's top page until the expected one is there or
 * kTryMs has passed. A timeout is reported through the return value, as nullopt or null.
 */
#include "cartdriver.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QListView>
#include <QTest>

#include "screendriver.h"
#include "shellfixture.h"
#include "ui/app/navigator.h"
#include "ui/checkout/checkoutpage.h"
#include "ui/products/productcardhorizontal.h"
#include "ui/products/productlistmodel.h"
#include "ui/products/searchproductlistscreen.h"

namespace CartDriver {

namespace {

// The member pointer chooses which rectangle of the card's geometry to click, so one helper serves
// both the picture and the plus.
void press(SearchProductListScreen *picker, const QString &name, QRect ProductCardHorizontal::Geometry::*part)
{
    int row = -1;
    for (int i = 0; i < picker->model()->productCount(); ++i) {
        if (const Product *product = picker->model()->product(i); product && product->name == name)
            row = i;
    }
    QVERIFY2(row >= 0, qPrintable(name));
    const QModelIndex index = picker->model()->index(row);
    // The rectangle is relative to the viewport, so the row must be scrolled into view before it
    // is measured and clicked.
    picker->view()->scrollTo(index);
    const auto geometry = ProductCardHorizontal::geometry(picker->view()->visualRect(index));
    QTest::mouseClick(picker->view()->viewport(), Qt::LeftButton, {}, (geometry.*part).center());
}

} // namespace

std::optional<ProductListPageArgs> pick(ShellFixture &shell, QWidget *cart, const QString &button,
                                        const QList<QPair<QString, int>> &picks, int listed)
{
    ScreenDriver::click(cart->findChild<QAbstractButton *>(button));
    SearchProductListScreen *picker = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                // Set again on each poll; the count also has to match, so an open picker with its
                // list still loading does not pass.
                picker = qobject_cast<SearchProductListScreen *>(shell.topPage());
                return picker && picker->model()->productCount() == listed;
            },
            kTryMs))
        return std::nullopt;
    const ProductListPageArgs args = picker->args();
    for (const auto &[name, times] : picks) {
        press(picker, name, &ProductCardHorizontal::Geometry::picture);
        // Starts at 1 because the picture tap was the first unit: 3 times means one tap and two
        // presses of plus.
        for (int i = 1; i < times; ++i)
            press(picker, name, &ProductCardHorizontal::Geometry::plus);
    }
    ScreenDriver::click(picker->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    if (!QTest::qWaitFor([&] { return shell.topPage() == cart; }, kTryMs))
        return std::nullopt;
    // The cart takes the picked products once the navigator hands the picker's
    // result on, from the event loop: hand it on now.
    QCoreApplication::sendPostedEvents(&shell.navigator(), QEvent::MetaCall);
    return args;
}

CheckoutPage *continueToCheckout(ShellFixture &shell, QWidget *cart)
{
    ScreenDriver::click(cart->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    CheckoutPage *checkout = nullptr;
    (void)QTest::qWaitFor([&] { return (checkout = qobject_cast<CheckoutPage *>(shell.topPage())) != nullptr; },
                          kTryMs);
    return checkout;
}

} // namespace CartDriver
