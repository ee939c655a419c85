/*
 * Lets the user print a checkout's document or send it as WhatsApp text, and leads back to the
 * first screen once the document is stored. Each action asks m_source for the document at that
 * moment; a print path then waits for the document's number and starts a PDF builder without
 * waiting for the result. m_numbering holds back a further print while a path run through
 * numbering() is reading its counters. The screens may close during such a wait, so the paths own
 * their ShareDocument, the delayed return hangs on the application, and coroutines check a
 * QPointer before they touch the dialog again.
 */
#include "ui/checkout/sharedialog.h"

#include <exception>
#include <utility>

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/checkout/checkoutcubit.h"
#include "core/documents/a4invoice.h"
#include "core/documents/documenterror.h"
#include "core/documents/pdfui.h"
#include "core/checkout/printnumbers.h"
#include "core/documents/whatsappinvoice.h"
#include "core/support/asynctask.h"
#include "core/support/datetimetext.h"
#include "core/support/globalservices.h"
#include "core/support/locator.h"
#include "core/support/nulltext.h"
#include "core/support/preferences.h"
#include "ui/app/navigator.h"
#include "ui/checkout/whatsappnumberdialog.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/icons.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/uistyle.h"

namespace {

constexpr int kCheckMarkSize = 150;
constexpr int kGrowInMs = 200;
// Shared by every dialog and by the A4 path, which has no dialog at hand; setReturnDelays()
// replaces both.
std::chrono::milliseconds s_closeReturnDelay = ShareDialog::kCloseReturnDelay;
std::chrono::milliseconds s_a4ReturnDelay = ShareDialog::kA4ReturnDelay;

GlobalServices &services()
{
    return locator().globalServices();
}

// Drawn in place of an animation: a green disc with a white tick.
class CheckMark : public QWidget
{
public:
    explicit CheckMark(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("shareCheckMark"));
        setFixedSize(kCheckMarkSize, kCheckMarkSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset turns the 150 px widget into a disc 138 px across, which keeps the smoothed
        // edge inside the widget.
        const QRectF disc = QRectF(rect()).adjusted(6, 6, -6, -6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(UiStyle::kGreen);
        painter.drawEllipse(disc);
        QPainterPath tick;
        // The corners are fractions of the disc, so the tick scales with it: the first lies at 6 +
        // 138 * 0.27 = 43.26 across and 6 + 138 * 0.52 = 77.76 down.
        tick.moveTo(disc.left() + disc.width() * 0.27, disc.top() + disc.height() * 0.52);
        tick.lineTo(disc.left() + disc.width() * 0.44, disc.top() + disc.height() * 0.68);
        tick.lineTo(disc.left() + disc.width() * 0.74, disc.top() + disc.height() * 0.36);
        painter.setPen(QPen(Qt::white, disc.width() * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
};

// Waits for the builder and shows its failure; nothing here touches a screen.
QCoro::Task<> reportingFailure(QCoro::Task<> build)
{
    // Only a DocumentError becomes a snack bar; any other exception leaves this coroutine and
    // reaches fireAndForget.
    try {
        co_await std::move(build);
    } catch (const DocumentError &error) {
        services().errorSnackBar(error.message());
    }
}

void startBuilder(QCoro::Task<> build, const QString &what)
{
    fireAndForget(reportingFailure(std::move(build)), what);
}

// Drops the path's result, so that a Task<bool> can be handed to fireAndForget as a plain Task<>.
QCoro::Task<> detached(QCoro::Task<bool> path)
{
    co_await std::move(path);
}

QString createdAtText(const Order &order)
{
    return order.createdAt ? dateTimeText(*order.createdAt, DateTimeSeparator::Blank) : nullText();
}

// The order is shared, not copied: the screens may close while the counters are read.
PrintNumbers::NumberedDocument numbered(const ShareDocument &document, bool afterSale)
{
    return {document.order, document.orderType, document.convertToSale, afterSale};
}

// The A4 path's whole run after the dispatch: print, then after a stored
// document a short pause and back to the first screen.
QCoro::Task<bool> a4ThenReturn(ShareDocument document, bool afterSale)
{
    // The document moves into the path and afterSale is a plain copy, so nothing here depends on
    // the dialog that started the print.
    QCoro::Task<bool> path = SharePrint::a4(std::move(document), afterSale);
    const bool printed = co_await std::move(path);
    // A path stopped for want of a number leaves the screens where they are. The pause runs from
    // the start of the builder, not from its end, and qApp as context lets the timer fire after
    // the dialog is gone.
    if (printed && afterSale)
        QTimer::singleShot(s_a4ReturnDelay, qApp, &SharePrint::returnToFirstScreen);
    co_return printed;
}

} // namespace

namespace SharePrint {

// The document is taken by value and lives in the coroutine until it returns, which keeps the
// reference to its totals valid after the wait. The builder gets the order's creation time and
// totalAmount, where the roll builders get the present time and totalPrice.
QCoro::Task<bool> a4(ShareDocument document, bool afterSale)
{
    QCoro::Task<std::optional<QString>> numbering = PrintNumbers::forA4(
        PrintNumbers::readsOf(document.cubit), document.counters, numbered(document, afterSale));
    // An empty result means that no number could be had: nothing is built, and the false tells the
    // caller not to close any screens.
    const std::optional<QString> header = co_await std::move(numbering);
    if (!header)
        co_return false;
    const CheckoutTotals &totals = document.totals;
    startBuilder(generatePdf(*document.order, document.user.businessName.value_or(QString()), document.convertToSale,
                             createdAtText(*document.order), totals.totalDiscount, document.dlNumber,
                             totals.totalgstPrice, *header, document.orderType, totals.totalbasePrice,
                             totals.totalAmount, document.user),
                 QStringLiteral("A4 invoice"));
    co_return true;
}

QCoro::Task<bool> roll(ShareDocument document, BillSize size, bool afterSale)
{
    QCoro::Task<std::optional<QString>> numbering = PrintNumbers::forReceipt(
        PrintNumbers::readsOf(document.cubit), document.counters, numbered(document, afterSale));
    const std::optional<QString> number = co_await std::move(numbering);
    if (!number)
        co_return false;
    const CheckoutTotals &totals = document.totals;
    const QDateTime now = QDateTime::currentDateTime();
    // Every size other than roll80 ends in the 57 mm branch, so callers must keep BillSize::a4
    // out; print() and onChosen() both do.
    if (size == BillSize::roll80) {
        startBuilder(PdfUI::generate80mmPdf(now, totals.totalgstPrice, *number, *document.order, totals.totalbasePrice,
                                            totals.totalPrice, document.user),
                     QStringLiteral("80 mm receipt"));
    } else {
        startBuilder(PdfUI::generate57mmPdf(now, totals.totalgstPrice, *number, *document.order, totals.totalbasePrice,
                                            totals.totalPrice, document.user),
                     QStringLiteral("57 mm receipt"));
    }
    co_return true;
}

void returnToFirstScreen()
{
    // The predicate accepts no route, so the pop is not stopped by any screen on the way down.
    // Without a navigator nothing happens.
    if (Navigator *navigator = Navigator::of(services()))
        navigator->popUntil([](const RouteEntryInfo &) { return false; });
}

QString successMessage(const ShareDocument &document)
{
    if (document.orderType != OrderType::estimate)
        return QStringLiteral("Order created successfully");
    // The missing number is tested before convertToSale, so an estimate without one reads as
    // created even when the conversion flag is set. With a number, the flag decides between
    // converted and updated.
    if (isEmptyOrNullText(document.order->estimateNum))
        return QStringLiteral("Estimate created successfully");
    return document.convertToSale ? QStringLiteral("Estimate converted to Sale")
                                  : QStringLiteral("Estimate updated successfully");
}

} // namespace SharePrint

ShareDialog::ShareDialog(QWidget *parent, ShareDocumentSource source, User shopUser, bool afterSale)
    : ModalDialog(parent, Backdrop::ignoresClicks)
    , m_source(std::move(source))
    , m_shopUser(std::move(shopUser))
    , m_afterSale(afterSale)
{
    setObjectName(QStringLiteral("shareDialog"));
    setModal(true);
    const std::optional<ShareDocument> document = m_source();
    // Only an explicit false counts as not savable; an unset canSave, or no document at all,
    // counts as savable.
    const bool canSave = !document || document->canSave != false;

    // After a sale that could be saved the title is empty, but the label stays in the row, where
    // its stretch keeps the close button at the right edge.
    QLabel *title = plainLabel(m_afterSale && canSave ? QString() : QStringLiteral("Share Invoice"), panel());
    title->setObjectName(QStringLiteral("shareTitle"));
    title->setFont(UiStyle::largeTitleFont());

    auto *close = new QToolButton(panel());
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(AppBar::blackIcon(Icons::close));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    // Goes to onClose() and not to reject(), because after a stored document this button leaves
    // the dialog up until the return, while Escape hides it at once.
    connect(close, &QToolButton::clicked, this, &ShareDialog::onClose);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title, 1);
    titleRow->addWidget(close, 0, Qt::AlignTop);

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(20, 12, 12, 16);
    layout->addLayout(titleRow);
    layout->addSpacing(10);
    if (m_afterSale) {
        layout->addWidget(new CheckMark(panel()), 0, Qt::AlignHCenter);
        layout->addSpacing(20);
        QLabel *message = plainLabel(document ? SharePrint::successMessage(*document) : QString(), panel());
        message->setObjectName(QStringLiteral("shareMessage"));
        message->setAlignment(Qt::AlignCenter);
        QFont font = message->font();
        font.setPointSize(20);
        message->setFont(font);
        layout->addWidget(message);
    }
    layout->addSpacing(m_afterSale ? 60 : 20);

    const auto outlined = [](QMargins padding) {
        return CustomButton::Options{.padding = padding, .margin = 5, .type = ButtonType::outlined};
    };
    auto *print = new CustomButton(
        QStringLiteral("Print"),
        [this] {
            // A press during a running count is dropped, not queued.
            if (!m_numbering)
                fireAndForget(this->print(), QStringLiteral("Print"));
        },
        outlined(QMargins(30, 10, 30, 10)), panel());
    print->setObjectName(QStringLiteral("printButton"));
    // Sending reads no counter, so this button works while a print is being numbered.
    auto *whatsApp = new CustomButton(
        QStringLiteral("WhatsApp"), [this] { openNumberDialog(); }, outlined(QMargins(5, 10, 5, 10)), panel());
    whatsApp->setObjectName(QStringLiteral("whatsAppButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(print, 1);
    buttons->addWidget(whatsApp, 1);
    layout->addLayout(buttons);
}

void ShareDialog::offerShopRetry(ShopDetailsRetry::Fetch fetch)
{
    auto *retry = new ShopDetailsRetry(std::move(fetch), panel());
    auto *layout = static_cast<QVBoxLayout *>(panel()->layout());
    // Puts the line just above the buttons, which the constructor must therefore add last. Without
    // a stored document the layout holds four items (title row, two spacings, buttons), so the
    // line goes in at index 3.
    layout->insertWidget(layout->count() - 1, retry);
    // The dialog may be on screen already.
    retry->show();
    // The fetched user serves the WhatsApp text and shopUser(); the print paths take theirs from
    // the ShareDocument.
    connect(retry, &ShopDetailsRetry::fetched, this, [this](const User &user) { m_shopUser = user; });
}

void ShareDialog::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    growIn(kGrowInMs);
}

void ShareDialog::reject()
{
    // Escape takes the dialog away at once; the return follows.
    if (m_afterSale)
        scheduleReturn();
    ModalDialog::reject();
}

void ShareDialog::onClose()
{
    if (!m_afterSale) {
        ModalDialog::reject();
        return;
    }
    // The dialog stays until the whole stack above the first screen goes.
    scheduleReturn();
}

void ShareDialog::scheduleReturn()
{
    // The old value decides: the first call finds false and sets the timer, later ones find true
    // and stop. So Close followed by Escape gives one return, not two.
    if (std::exchange(m_returnScheduled, true))
        return;
    // Bound to qApp and not to the dialog, whose deletion would otherwise cancel the return.
    QTimer::singleShot(s_closeReturnDelay, qApp, &SharePrint::returnToFirstScreen);
}

void ShareDialog::setReturnDelays(std::chrono::milliseconds afterClose, std::chrono::milliseconds afterA4)
{
    // Only timers started afterwards use the new values.
    s_closeReturnDelay = afterClose;
    s_a4ReturnDelay = afterA4;
}

// Chooses the path by order type first and by the stored bill size second. Once a path has been
// awaited no member is read, since the dialog may be gone by then.
QCoro::Task<> ShareDialog::print()
{
    std::optional<ShareDocument> document = m_source();
    if (!document)
        co_return;
    const bool afterSale = m_afterSale;
    // An estimate has no roll receipt.
    if (document->orderType == OrderType::estimate) {
        co_await numbering(a4ThenReturn(std::move(*document), afterSale));
        co_return;
    }
    const std::optional<QString> size = Preferences::textValue(PreferenceKeys::defaultBill);
    // Without a stored preference the user is asked each time; nothing here saves the answer.
    if (!size) {
        openChooser();
        co_return;
    }
    // The stored text must match exactly; a value other than these three prints nothing.
    if (*size == QLatin1String("A4"))
        co_await numbering(a4ThenReturn(std::move(*document), afterSale));
    else if (*size == QLatin1String("57mm"))
        co_await numbering(SharePrint::roll(std::move(*document), BillSize::roll57, afterSale));
    else if (*size == QLatin1String("80mm"))
        co_await numbering(SharePrint::roll(std::move(*document), BillSize::roll80, afterSale));
}

QCoro::Task<bool> ShareDialog::numbering(QCoro::Task<bool> path)
{
    // Taken before the wait, because afterwards this may point to a deleted dialog.
    QPointer guard(this);
    m_numbering = true;
    bool printed = false;
    // An exception is logged and becomes false. If it escaped, the flag below would stay set and
    // the dialog would refuse every later print.
    try {
        printed = co_await std::move(path);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Print stopped:" << error.what();
    }
    if (guard)
        m_numbering = false;
    co_return printed;
}

void ShareDialog::openChooser()
{
    auto *chooser = new BillSizeChooser(this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // The chooser deletes itself on close, perhaps while a roll is still being numbered; the
    // guarded pointer is then null instead of dangling.
    QPointer<BillSizeChooser> guarded(chooser);
    connect(chooser, &BillSizeChooser::chosen, this, [this, guarded](BillSize size) {
        // One press, one print: a second choice while the first is numbered is not a second print.
        if (m_numbering)
            return;
        fireAndForget(onChosen(guarded, size), QStringLiteral("Bill size"));
    });
    chooser->open();
}

QCoro::Task<> ShareDialog::onChosen(QPointer<BillSizeChooser> chooser, BillSize size)
{
    std::optional<ShareDocument> document = m_source();
    if (!document)
        co_return;
    const bool afterSale = m_afterSale;
    // A4 closes the screens without waiting for the number, so it runs outside numbering(). It
    // uses the bare a4() path because the return is made below; a4ThenReturn() would ask for it a
    // second time.
    if (size == BillSize::a4) {
        // It numbers and builds on its own after the screens below are gone.
        fireAndForget(detached(SharePrint::a4(std::move(*document), afterSale)), QStringLiteral("A4 invoice"));
    } else {
        QPointer guard(this);
        QCoro::Task<bool> path = numbering(SharePrint::roll(std::move(*document), size, afterSale));
        const bool printed = co_await std::move(path);
        // If the number could not be read the chooser stays open for another try, and if the
        // dialog is gone there is nothing left to close.
        if (!guard || !printed)
            co_return;
    }
    // After a stored document the return closes the chooser along with everything else; otherwise
    // only the chooser goes and this dialog stays.
    if (afterSale)
        SharePrint::returnToFirstScreen();
    else if (chooser)
        chooser->accept();
}

void ShareDialog::openNumberDialog()
{
    auto *dialog = new WhatsAppNumberDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &WhatsAppNumberDialog::send, this, &ShareDialog::sendWhatsApp);
    dialog->open();
}

void ShareDialog::sendWhatsApp(const QString &number, bool rebuildPayments)
{
    const std::optional<ShareDocument> document = m_source();
    if (!document)
        return;
    // This is the order shared with the checkout, so payments rebuilt below also change the order
    // the screen holds.
    Order &order = *document->order;
    // A stored document keeps the payments it was stored with: a reopened
    // sale's rows are hidden and empty, they never paid it.
    const bool stored = m_afterSale || document->canSave == false;
    // Must come before the input is put together, which reads modeOfPayment. The number dialog's
    // Yes asks for the rebuild; its Enter key sends the payments as they stand.
    if (rebuildPayments && !stored)
        order.modeOfPayment = paymentList(document->rows, document->totals.totalPrice);
    // The user is m_shopUser and not the document's, so details fetched by the retry line are
    // included. An order without payments gives an empty list.
    const WhatsAppInvoiceInput input{
        .user = m_shopUser,
        .customerName = whatsAppCustomerName(order),
        .payments = order.modeOfPayment.value_or(std::vector<Json>{}),
        .subTotal = document->totals.totalbasePrice,
        .taxTotal = document->totals.totalgstPrice,
        .discountTotal = document->totals.totalDiscount,
        .grandTotal = document->totals.totalPrice,
        .lines = order.orderItems,
    };
    if (!launchWhatsAppInvoice(number, input))
        services().errorSnackBar(QStringLiteral("Could not launch WhatsApp"));
}
