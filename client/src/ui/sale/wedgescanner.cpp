/*
 * Answers a request for a barcode with a modal prompt and the first code a keyboard listener
 * reports. scanBarcode() finds the window through the navigator, opens the prompt and suspends
 * until it is closed. The listener's callback and the coroutine share one optional: a scan fills
 * it and accepts the dialog, while Cancel closes the dialog and leaves it empty.
 */
#include "ui/sale/wedgescanner.h"

#include <memory>
#include <optional>
#include <utility>

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/controls/dialogawait.h"
#include "ui/controls/modaldialog.h"

namespace {

// Over the whole window, so that it shows above a bottom-sheet loader too.
ModalDialog *promptDialog(QWidget *window, const ScanOptions &options)
{
    auto *dialog = new ModalDialog(window, ModalDialog::Backdrop::ignoresClicks);
    dialog->setObjectName(QStringLiteral("wedgeScanDialog"));
    // The dialog deletes itself once closed, which is why scanBarcode() and its callback hold it
    // by QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Scan barcode"), dialog);
    title->setObjectName(QStringLiteral("wedgeScanTitle"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(16);
    title->setFont(font);
    layout->addWidget(title);
    auto *prompt = new QLabel(QStringLiteral("Scan the barcode with the barcode scanner now."), dialog);
    prompt->setObjectName(QStringLiteral("wedgeScanPrompt"));
    layout->addWidget(prompt);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const QString cancelText = options.cancelButtonText.isEmpty() ? QStringLiteral("Cancel") : options.cancelButtonText;
    auto *cancel = new QPushButton(cancelText, dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The Enter that ends a scan must never cancel it.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return dialog;
}

} // namespace

WedgeScanner::WedgeScanner(ScanTiming timing)
    : m_timing(std::move(timing))
{}

// `options` is taken by value, so it lives in the coroutine's frame. An exception thrown here
// reaches the caller when it awaits the task.
QCoro::Task<QString> WedgeScanner::scanBarcode(ScanOptions options)
{
    Navigator *navigator = Navigator::of(locator().globalServices());
    QWidget *page = navigator ? navigator->topPage() : nullptr;
    if (!page)
        throw ScannerUnavailable("There is no window to scan in");
    QPointer<ModalDialog> dialog = promptDialog(page->window(), options);
    // The first answer counts: a scan, or Cancel.
    auto scanned = std::make_shared<std::optional<QString>>();
    new BarcodeKeyboardListener(
        dialog,
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the lambda's, not the coroutine's.
        [dialog, scanned](const QString &code) {
            // A second code read before the dialog is gone is dropped, as is one that comes after
            // it.
            if (*scanned || !dialog)
                return;
            *scanned = code;
            dialog->accept();
        },
        m_timing);
    // open() returns at once, unlike exec(), so no nested event loop runs; the wait is the
    // co_await below.
    dialog->open();
    co_await dialogClosed(dialog);
    // Read from the shared optional and not from the dialog, which may be deleted by now.
    co_return scanned->value_or(QString());
}
