/*
 * Shows one cart line and turns what the user does on it into signals. Data comes in through
 * setLine(), which stores the product and quantity and fills the labels from lineAmounts(). It
 * goes out two ways: the buttons step the shown number and signal the press, while a typed text
 * goes through commitField(), on Enter or when the field loses focus. m_edited links these steps,
 * so that one edit is taken once. A single-shot timer and the context menu event both end in
 * discountRequested().
 */
#include "ui/sale/productcardpurchase.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/products/productpictureloader.h"
#include "core/sale/lineamounts.h"
#include "core/support/globalservices.h"
#include "core/support/locator.h"
#include "core/support/numbertext.h"
#include "ui/controls/plainlabel.h"
#include "ui/products/productpicture.h"

namespace {

// How long the left button must stay down before the discount is asked for; a release after 300 ms
// stops the timer and nothing is signalled.
constexpr int kLongPressMs = 500;

QLabel *namedLabel(const QString &name, QWidget *parent)
{
    QLabel *label = plainLabel(QString(), parent);
    label->setObjectName(name);
    return label;
}

// The radius of 16 is half of the fixed 32 px side, which makes the square button a circle; change
// one and the other must follow.
QToolButton *circleButton(const QString &name, const QString &glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setFixedSize(32, 32);
    button->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid #333; border-radius: 16px; "
                                         "font-size: 18px; font-weight: bold; background: transparent; }"));
    return button;
}

} // namespace

ProductCardPurchase::ProductCardPurchase(QWidget *parent)
    : QFrame(parent)
    , m_picture(new ProductPicture(this))
    , m_name(namedLabel(QStringLiteral("nameLabel"), this))
    , m_amount(namedLabel(QStringLiteral("amountValue"), this))
    , m_taxTitle(namedLabel(QStringLiteral("taxLabel"), this))
    , m_tax(namedLabel(QStringLiteral("taxValue"), this))
    , m_discount(namedLabel(QStringLiteral("discountValue"), this))
    , m_total(namedLabel(QStringLiteral("itemTotalValue"), this))
    , m_add(circleButton(QStringLiteral("addButton"), QStringLiteral("+"), this))
    , m_remove(circleButton(QStringLiteral("removeButton"), QStringLiteral("−"), this))
    , m_field(new QLineEdit(this))
    , m_longPress(new QTimer(this))
{
    setObjectName(QStringLiteral("productCardPurchase"));
    setFixedHeight(kHeight);
    setFrameShape(QFrame::StyledPanel);
    // The type selector keeps the border to the card itself: QLabel is a QFrame too, so a rule for
    // QFrame would draw a box round each label.
    setStyleSheet(
        QStringLiteral("ProductCardPurchase { background: white; border: 1px solid #DDD; border-radius: 10px; }"));

    m_field->setObjectName(QStringLiteral("quantityField"));
    m_field->setFixedWidth(70);
    m_field->setAlignment(Qt::AlignCenter);
    // Only a hint for on-screen keyboards. A hardware keyboard can still type letters or a minus,
    // so the text is checked later.
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->installEventFilter(this);

    m_name->setAlignment(Qt::AlignCenter);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_total->setFont(bold);

    auto *left = new QVBoxLayout;
    left->addWidget(m_picture);
    auto *quantityRow = new QHBoxLayout;
    quantityRow->addWidget(m_add);
    quantityRow->addWidget(m_field);
    quantityRow->addWidget(m_remove);
    left->addLayout(quantityRow);

    auto *rows = new QGridLayout;
    // Titles go in column 0 and values at the right of column 1. Row 3 is left to the divider, so
    // the total sits in row 4.
    auto addRow = [&](int row, QLabel *title, QLabel *value) {
        rows->addWidget(title, row, 0);
        rows->addWidget(value, row, 1, Qt::AlignRight);
    };
    auto *totalTitle = namedLabel(QStringLiteral("itemTotalLabel"), this);
    totalTitle->setText(QStringLiteral("Item Total"));
    totalTitle->setFont(bold);
    auto *amountTitle = namedLabel(QStringLiteral("amountLabel"), this);
    amountTitle->setText(QStringLiteral("Amount"));
    auto *discountTitle = namedLabel(QStringLiteral("discountLabel"), this);
    discountTitle->setText(QStringLiteral("Discount @0%"));
    addRow(0, amountTitle, m_amount);
    addRow(1, m_taxTitle, m_tax);
    addRow(2, discountTitle, m_discount);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #CCC;"));
    rows->addWidget(divider, 3, 0, 1, 2);
    addRow(4, totalTitle, m_total);

    auto *right = new QVBoxLayout;
    right->addWidget(m_name);
    right->addLayout(rows);
    right->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    // Stretch 2 to 3: of 500 px to share, the picture side gets 200 and the amounts 300, as far as
    // their minimum sizes allow.
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    // Single shot, so that one long hold asks once; a repeating timer would signal again every 500
    // ms.
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, &ProductCardPurchase::discountRequested);
    connect(m_add, &QToolButton::clicked, this, [this] {
        // The cart's answer, when it sets the card again, replaces this.
        stepField(1);
        // Signalled after the step, so that a setLine() called from a connected slot has the last
        // word. The other way round, a field at 2 could be set to 3 by the cart and then stepped
        // to 4.
        Q_EMIT increaseRequested();
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        stepField(-1);
        Q_EMIT decreaseRequested();
    });
    // textEdited comes from the user's typing only, not from setText(), so setLine() and
    // stepField() do not mark the field as edited.
    connect(m_field, &QLineEdit::textEdited, this, &ProductCardPurchase::onTextEdited);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Must come before clearFocus(): it resets m_edited, so the FocusOut that follows does not
        // take the same text a second time.
        commitField();
        // Enter ends the edit: the keys that come next, a scan's among them, are not the field's.
        m_field->clearFocus();
    });
}

// Stores the line before filling the labels; m_quantity is also what commitField() falls back to.
// A product without a name or an image gives an empty label and an empty picture URL.
void ProductCardPurchase::setLine(const Product &product, double quantity, OrderType type, const QString &discount)
{
    m_product = product;
    m_quantity = quantity;
    const LineAmounts a = lineAmounts(product, quantity, type, discount);
    const QString rupee = QStringLiteral("₹ ");
    m_field->setText(plainNumberText(quantity));
    m_name->setText(product.name.value_or(QString()));
    m_amount->setText(rupee + a.amountText);
    m_taxTitle->setText(QStringLiteral("Tax GST @") + a.rateText + QLatin1Char('%'));
    m_tax->setText(rupee + a.taxText);
    m_discount->setText(rupee + a.discountText);
    m_total->setText(rupee + a.totalText);
    // m_picture is declared as a QWidget, and the cast holds because the constructor creates a
    // ProductPicture for it.
    static_cast<ProductPicture *>(m_picture)->setUrl(product.image ? product.image->trimmed() : QString());
}

// Warns but leaves the text as typed. Each edit is looked at anew, so typing "-5" warns at "-" and
// again at "-5".
void ProductCardPurchase::onTextEdited(const QString &text)
{
    m_edited = true;
    if (text.contains(QLatin1Char('-')))
        locator().globalServices().errorSnackBar(QStringLiteral("Negative quantity not allowed"));
}

void ProductCardPurchase::commitField()
{
    // Reset before the message or the signal, so that a focus change they cause finds no edit left
    // to take.
    m_edited = false;
    const auto number = parseDecimal(m_field->text());
    if (!number) {
        // Refused, said, and the line's own quantity shown again.
        locator().globalServices().errorSnackBar(QStringLiteral("Enter a valid quantity"));
        m_field->setText(plainNumberText(m_quantity));
        return;
    }
    // Set before the signal, so that a slot reading quantity() gets the new number.
    m_quantity = *number;
    Q_EMIT quantityChanged(*number);
}

// Changes the shown text only; m_quantity stays, and a text that does not parse is left alone.
// Rounding removes binary noise: 2.3 - 1 is 1.2999999999999998 as a double and is shown as 1.3.
void ProductCardPurchase::stepField(double step)
{
    // Shown until the cart sets the card again with its own answer.
    if (const auto number = parseDecimal(m_field->text()))
        m_field->setText(plainNumberText(roundToDecimalPlaces(*number + step, 4)));
}

bool ProductCardPurchase::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field after an edit takes the typed quantity, as a tap outside it does.
    if (watched == m_field && event->type() == QEvent::FocusOut && m_edited) {
        // An emptied field is left without an error and without a signal, and m_quantity keeps its
        // value.
        if (m_field->text().isEmpty())
            m_edited = false;
        else
            commitField();
    }
    // Passed on rather than swallowed, since the line edit needs its own FocusOut handling.
    return QFrame::eventFilter(watched, event);
}

// Presses on the buttons and the quantity field are taken by those widgets and do not start the
// timer.
void ProductCardPurchase::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_longPress->start();
    QFrame::mousePressEvent(event);
}

void ProductCardPurchase::mouseReleaseEvent(QMouseEvent *event)
{
    // Stopping a timer that has already fired does nothing, so the release after a long press
    // needs no check.
    m_longPress->stop();
    QFrame::mouseReleaseEvent(event);
}

void ProductCardPurchase::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click does on the desktop what a long press does on a touch screen.
    Q_EMIT discountRequested();
    // Marks the event as handled, so that it does not travel on to the parent widget.
    event->accept();
}
