#include "ui/sale/createsale.h"

#include <any>
#include <utility>

#include <QPointer>
#include <QTimer>

#include "core/heldorders/holdsession.h"
#include "core/sale/barcodelookup.h"
#include "core/sale/cartlines.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/support/nulltext.h"
#include "core/support/preferences.h"
#include "ui/app/navigator.h"
#include "ui/controls/custombutton.h"
#include "ui/sale/barcodekeyboardlistener.h"
#include "ui/sale/linediscountdialog.h"
#include "ui/sale/productcardpurchase.h"

namespace {

GlobalServices &services()
{
    return locator().globalServices();
}

// The argument's lines copied through their held-order form, so editing the
// cart never touches the caller's objects.
QList<OrderItemInput> deepCopies(const QList<OrderItemInput> &lines)
{
    QList<OrderItemInput> copies;
    copies.reserve(lines.size());
    for (const OrderItemInput &line : lines)
        copies.append(OrderItemInput::fromMap(line.toMapCopy()));
    return copies;
}

} // namespace

CreateSale::CreateSale(BillingPageArgs args, QWidget *parent)
    : CreateSale(std::move(args), ScanTiming{}, parent)
{}

CreateSale::CreateSale(BillingPageArgs args, ScanTiming scanTiming, QWidget *parent)
    : CartPage(QStringLiteral("Sales"), QStringLiteral("createSale"), OrderType::sale, OrderType::sale,
               std::make_shared<Order>(), parent)
    , m_args(std::move(args))
    , m_order(order())
{
    m_order->id = QStringLiteral("-1");
    m_order->kotId = m_args.kotId.value_or(QString());
    m_order->orderItems = deepCopies(m_args.orderItems);
    const QString table = m_args.tableNo.value_or(QString());
    m_order->tableNo = isNullText(table) ? QString() : table;
    m_prevOrder = std::make_shared<Order>(Order::fromMap(m_order->toMapForCopy()));
    // The revision the board read the order at: a store over a newer one takes that in first.
    m_prevOrder->revision = m_args.revision;
    m_holdSession = new HoldSession(m_order, *m_prevOrder, this);

    auto *addManuallyButton = new CustomButton(
        QStringLiteral("Add manually"), [this] { fireAndForget(addManually(), QStringLiteral("Add manually")); }, this);
    addManuallyButton->setObjectName(QStringLiteral("addManuallyButton"));
    auto *continueButton = new CustomButton(
        QStringLiteral("Continue"), [this] { fireAndForget(onContinue(), QStringLiteral("Continue")); }, this);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    // The sale cart scans through the keyboard-wedge listener, never the camera.
    auto *scanButton = new CustomButton(
        QStringLiteral("Scan barcode"), [] {}, CustomButton::Options{.type = ButtonType::outlined}, this);
    scanButton->setObjectName(QStringLiteral("scanBarcodeButton"));
    addButtons({addManuallyButton, continueButton, scanButton});

    m_listener = new BarcodeKeyboardListener(
        this,
        [this](const QString &code) { fireAndForget(searchProductByBarcode(code), QStringLiteral("Barcode lookup")); },
        std::move(scanTiming));

    rebuild();
    // After the first frame, as the store may be slow to answer.
    QTimer::singleShot(0, this, &CreateSale::init);
}

CreateSale::~CreateSale() = default;

void CreateSale::init()
{
    m_skipPendingOrders = Preferences::boolValue(PreferenceKeys::pendingOrders);
    m_showBarcodeButton = Preferences::boolValue(PreferenceKeys::barcodeButton);
    m_discountInPercent = Preferences::boolValue(PreferenceKeys::discountType);
    m_preferencesRead = true;
    if (!m_showBarcodeButton && m_args.orderItems.isEmpty())
        fireAndForget(addManually(), QStringLiteral("Opening the picker"));
}

QCoro::Task<> CreateSale::searchProductByBarcode(QString text)
{
    const QString code = CartLines::withoutWhiteSpace(text);
    // An Enter on its own is no scan.
    if (code.isEmpty())
        co_return;
    QPointer guard(this);
    const BarcodeLookup found = co_await BarcodeLookup::lookUp(code);
    if (!guard)
        co_return;
    // A code no product has is said, so that it is not taken for a missed scan.
    if (!found.message.isEmpty())
        services().errorSnackBar(found.message);
    if (!found.product)
        co_return;
    if (const auto message = CartLines::addScanned(m_order->orderItems, *found.product))
        services().infoSnackBar(*message);
    rebuild();
}

QCoro::Task<> CreateSale::onContinue()
{
    const bool hasLines = !m_order->orderItems.isEmpty();
    if (m_skipPendingOrders) {
        QCoro::Task<> checkout = openCheckout(QStringLiteral("No products added !"));
        co_await std::move(checkout);
        co_return;
    }
    // An order the kitchen already has is held even when emptied, so its
    // ticket records the removals and the stored order loses its lines.
    if (hasLines || m_holdSession->isHeld()) {
        QPointer guard(this);
        m_kotProducts.clear();
        const HoldOutcome outcome = co_await m_holdSession->hold();
        if (!guard)
            co_return;
        // The hold may have put another till's change to the order under this cart's.
        rebuild();
        if (!outcome.done) {
            // A refusal's own message is on screen already, from the HTTP client.
            if (!outcome.message.isEmpty() && !outcome.shown)
                services().errorSnackBar(outcome.message);
            co_return;
        }
    }
    if (Navigator *nav = Navigator::of(services())) {
        QCoro::Task<std::any> board = nav->pushNamed(QStringLiteral("/billing-list"), OrderType::sale);
        co_await std::move(board);
    }
}

void CreateSale::onDiscountRequested(const QString &productId)
{
    fireAndForget(showDiscountDialog(productId, m_discountInPercent, LineDiscountDialog::Style::standard),
                  QStringLiteral("Line discount"));
}
