/*
 * Edits the list of payments, a mode and an amount per row, with at least one row and at most
 * kMaxPaymentRows. m_rows is the state: a chosen mode is copied into it, while an amount lives in
 * the row's TextController. addRow() and removeRow() change m_rows first, then call showRows() to
 * bring the controls in line with the new count, and emit rowsChanged() last, so listeners see the
 * finished state.
 */
#include "ui/checkout/paymentrowseditor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/checkout/checkouticons.h"
#include "ui/controls/focusring.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/controls/customtextfield2.h"
#include "ui/controls/textcontroller.h"
#include "ui/controls/uistyle.h"

namespace {

// The remove icon and the blank that stands in for it are equally wide, so the fields of a further
// row keep their width when one replaces the other.
constexpr int kIconWidth = 25;
constexpr int kFirstRowBlank = 30;

} // namespace

// Further rows always use furtherAmountValidator. The first row's check asks for the row count
// each time it runs, so adding a second row turns numberFieldValidator on without rebuilding the
// field.
FieldValidator PaymentRowsEditor::amountValidator(int index) const
{
    if (index > 0)
        return FieldValidator(furtherAmountValidator);
    // With one row the first amount is the grand total the checkout wrote
    // there, not typed input: a bill above the typed limit still saves.
    return [this](const QString &text) -> std::optional<QString> {
        return singlePayment() ? std::nullopt : numberFieldValidator(text);
    };
}

PaymentRowsEditor::PaymentRowsEditor(QWidget *parent)
    : QWidget(parent)
    , m_rowsLayout(new QVBoxLayout)
    , m_addChip(new QPushButton(QStringLiteral("Payment Mode"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    layout->addLayout(m_rowsLayout);
    layout->addSpacing(10);

    m_addChip->setObjectName(QStringLiteral("addPaymentChip"));
    m_addChip->setCursor(Qt::PointingHandCursor);
    m_addChip->setIconSize(QSize(20, 20));
    // Its style sheet paints no focus.
    FocusRing::attach(m_addChip, 18);
    auto *chipRow = new QHBoxLayout;
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addWidget(m_addChip);
    chipRow->addStretch(1);
    layout->addLayout(chipRow);
    layout->addSpacing(10);
    connect(m_addChip, &QPushButton::clicked, this, [this] { addRow(); });

    // Runs before anyone can connect to rowsChanged(), so a listener has to read the first row
    // through rows().
    addRow();
}

QList<PaymentRow> PaymentRowsEditor::rows() const
{
    QList<PaymentRow> rows;
    for (const Row &row : m_rows)
        rows.append(PaymentRow{row.mode, row.amount->text()});
    return rows;
}

void PaymentRowsEditor::setAmount(int row, const QString &text)
{
    if (row >= 0 && row < rowCount())
        m_rows[row].amount->setText(text);
}

// Returns false at the limit, with nothing changed and no signal sent. The entry must be in m_rows
// before makeRowWidget() runs, since that looks it up by index and binds the amount field to its
// controller.
bool PaymentRowsEditor::addRow()
{
    if (rowCount() >= kMaxPaymentRows)
        return false;
    m_rows.push_back(Row{QString(), new TextController(this)});
    makeRowWidget(rowCount() - 1);
    showRows();
    Q_EMIT rowsChanged();
    return true;
}

void PaymentRowsEditor::removeRow(int row)
{
    // The first row stays: there is always one.
    if (row <= 0 || row >= rowCount())
        return;
    // A copy of the entry, because its pointers are still needed after the erase.
    Row gone = m_rows[row];
    m_rows.erase(m_rows.begin() + row);
    m_rowsLayout->removeWidget(gone.widget);
    gone.widget->hide();
    // Out of the form at once; its own remove icon may be what asked for this.
    gone.widget->setParent(nullptr);
    // Deletion waits for the event loop, as the click handler of a button inside this widget may
    // still be running.
    gone.widget->deleteLater();
    // The controller is a child of the editor, not of the row widget, so it needs its own
    // deletion. It is queued after the widget whose field uses it.
    gone.amount->deleteLater();
    // Back at one row, the amount typed for a split no longer applies: with 300 and 200 entered,
    // removing the second row also empties the 300.
    if (singlePayment())
        m_rows.front().amount->clear();
    showRows();
    Q_EMIT rowsChanged();
}

bool PaymentRowsEditor::validate()
{
    bool valid = true;
    for (const Row &row : m_rows) {
        // validate() stands on the left of && so that it runs for every field; the other way
        // round, the first error would keep later fields from showing theirs.
        valid = row.modeField->validate() && valid;
        valid = row.amountField->validate() && valid;
    }
    return valid;
}

CustomDropDownField *PaymentRowsEditor::modeField(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[row].modeField : nullptr;
}

CustomTextField2 *PaymentRowsEditor::amountField(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[row].amountField : nullptr;
}

// Null for the first row as well, which is built without a remove button.
QToolButton *PaymentRowsEditor::removeButton(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[row].remove : nullptr;
}

// Builds the controls for an entry already in m_rows and stores their pointers there. Both the
// blank and the remove button start out visible; showRows() must follow to leave just one of them.
void PaymentRowsEditor::makeRowWidget(int index)
{
    auto *widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("paymentRow%1").arg(index));
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    Row &row = m_rows[index];

    auto *mode = new CustomDropDownField(
        CustomDropDownField::Options{
            .items = kPaymentModes,
            .hint = QStringLiteral("Payment Mode"),
            .value = std::nullopt,
            .onChanged =
                [this, index](const QString &choice) {
                    // Rows come off from the end only, so the index holds.
                    if (index >= rowCount())
                        return;
                    m_rows[index].mode = choice;
                    Q_EMIT rowsChanged();
                },
            .validator = [](const std::optional<QString> &choice) -> std::optional<QString> {
                if (!choice || choice->isEmpty())
                    return QStringLiteral("Please select a mode of payment");
                return std::nullopt;
            },
        },
        widget);
    mode->setObjectName(QStringLiteral("modeField%1").arg(index));
    // Lets the mode field shrink with the row, up to its usual width; it shares the space with the
    // amount at 3 to 2.
    mode->setMinimumWidth(0);
    mode->setMaximumWidth(CustomDropDownField::kWidth);
    mode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(mode, 3, Qt::AlignTop);

    auto *amount = new CustomTextField2(row.amount, {},
                                        CustomTextField2::Options{
                                            // Inside the outline, so the row lines up with its mode.
                                            .hintText = QStringLiteral("Amount"),
                                            .inputType = KeyboardType::numberDecimal,
                                            .validator = amountValidator(index),
                                        },
                                        widget);
    amount->setObjectName(QStringLiteral("amountField%1").arg(index));
    amount->setAccessibleName(QStringLiteral("Amount"));
    layout->addWidget(amount, 2, Qt::AlignTop);

    auto *blank = new QWidget(widget);
    blank->setFixedWidth(index == 0 ? kFirstRowBlank : kIconWidth);
    layout->addWidget(blank);
    if (index > 0) {
        auto *remove = new QToolButton(widget);
        remove->setObjectName(QStringLiteral("removePaymentButton"));
        remove->setAutoRaise(true);
        remove->setIcon(CheckoutIcons::coloured(CheckoutIcons::removeCircle, Qt::red));
        remove->setIconSize(QSize(kIconWidth, kIconWidth));
        remove->setFixedWidth(kIconWidth);
        remove->setToolTip(tr("Remove payment"));
        connect(remove, &QToolButton::clicked, this, [this, index] { removeRow(index); });
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        row.remove = remove;
    }
    row.widget = widget;
    row.modeField = mode;
    row.amountField = amount;
    row.blank = blank;
    m_rowsLayout->addWidget(widget);
    // Shown with the form at once, not after the next turn of the event loop.
    widget->show();
}

// Run after each change of the row count. With three rows, only row 2 shows its remove icon; once
// it is gone, row 1 gets the icon and its blank is hidden.
void PaymentRowsEditor::showRows()
{
    const int last = rowCount() - 1;
    for (int i = 0; i < rowCount(); ++i) {
        Row &row = m_rows[i];
        // With one row the submit fills in the grand total.
        row.amountField->setEnabled(!singlePayment() || i > 0);
        const bool removable = i > 0 && i == last;
        if (row.remove)
            row.remove->setVisible(removable);
        row.blank->setVisible(!removable);
    }
    // At the limit the chip only turns gray and stays clickable; a press then ends in addRow()
    // returning false.
    const bool canAdd = rowCount() < kMaxPaymentRows;
    const QColor iconColour = canAdd ? UiStyle::kGreen : QColor(Qt::gray);
    m_addChip->setIcon(CheckoutIcons::coloured(CheckoutIcons::addCircle, iconColour));
    m_addChip->setProperty("canAdd", canAdd);
    m_addChip->setStyleSheet(QStringLiteral("QPushButton { background: #EEEEEE; border: 1px solid black;"
                                            " border-radius: 18px; padding: 6px 14px; font-family: Urbanist;"
                                            " font-size: 14pt; font-weight: 500; color: %1; }")
                                 .arg(canAdd ? QStringLiteral("black") : QStringLiteral("gray")));
}
