#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/checkout/checkoutsubmit.h"
#include "core/checkout/checkouttotals.h"
#include "core/models/order.h"
#include "core/models/ordertype.h"
#include "core/models/user.h"
#include "ui/checkout/billsizechooser.h"
#include "ui/checkout/shopdetailsretry.h"
#include "ui/controls/modaldialog.h"

class CheckoutCubit;

// What printing and sharing take from the checkout at the moment of the
// press. The container, the counters and the order are shared with the
// screen, so a print that runs on after the screen closed still has them.
struct ShareDocument
{
    OrderType orderType = OrderType::sale;
    std::shared_ptr<Order> order;
    std::optional<bool> canSave;
    bool convertToSale = false;
    User user; // the screen's shop user as read at open; empty until then
    QString dlNumber;
    CheckoutTotals totals;
    QList<PaymentRow> rows;
    std::shared_ptr<CheckoutCubit> cubit;
    std::shared_ptr<CheckoutCounters> counters;
};

// Gives the checkout's document, or none once the screen is gone.
using ShareDocumentSource = std::function<std::optional<ShareDocument>()>;

// The print paths. Each numbers the document from counters fetched one
// after the other (plus one while the document is not stored yet), starts
// the builder without waiting for it and gives whether it did; a counter
// that could not be read stops the path. A builder's failure is shown in an
// error snack bar, also after the screens have closed.
namespace SharePrint {
QCoro::Task<bool> a4(ShareDocument document, bool afterSale);
QCoro::Task<bool> roll(ShareDocument document, BillSize size, bool afterSale);
// Back to the first screen of the stack, closing everything above it.
void returnToFirstScreen();
// The message under the check mark after a stored document.
QString successMessage(const ShareDocument &document);
} // namespace SharePrint

// "Share Invoice": prints the checkout's document by the bill-size
// preference (or a chooser) or sends it as WhatsApp text. After a stored
// document, closing it returns to the first screen.
class ShareDialog : public ModalDialog
{
    Q_OBJECT

public:
    // The pauses before the return to the first screen: after the dialog closed,
    // and after a stored document's A4 invoice.
    static constexpr std::chrono::milliseconds kCloseReturnDelay{50};
    static constexpr std::chrono::milliseconds kA4ReturnDelay{400};

    ShareDialog(QWidget *parent, ShareDocumentSource source, User shopUser, bool afterSale);

    bool afterSale() const { return m_afterSale; }
    const User &shopUser() const { return m_shopUser; }
    // Opened without the shop's details: a line above the buttons asks for them again.
    void offerShopRetry(ShopDetailsRetry::Fetch fetch);
    // Tests shorten both pauses to nothing, so that the return (or its absence)
    // is seen once the events in hand are handled, never by waiting.
    static void setReturnDelays(std::chrono::milliseconds afterClose, std::chrono::milliseconds afterA4);

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onClose();
    QCoro::Task<> print();
    // Runs a print path while it reads its counters and gives whether it
    // printed; meanwhile Print and the chooser start no other print.
    QCoro::Task<bool> numbering(QCoro::Task<bool> path);
    void openChooser();
    QCoro::Task<> onChosen(QPointer<BillSizeChooser> chooser, BillSize size);
    void openNumberDialog();
    void sendWhatsApp(const QString &number, bool rebuildPayments);
    void scheduleReturn();

    ShareDocumentSource m_source;
    User m_shopUser;
    bool m_afterSale;
    bool m_returnScheduled = false;
    bool m_numbering = false;
};
