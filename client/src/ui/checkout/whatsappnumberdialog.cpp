/*
 * Asks for a phone number and hands it on through send(), with whitespace removed. Yes and the
 * Enter key check the entry differently and pass a different flag, which tells the receiver
 * whether to rebuild the payments. An entry that fails its check is ignored without a message and
 * the dialog stays open.
 */
#include "ui/checkout/whatsappnumberdialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/documents/whatsappinvoice.h"
#include "ui/controls/plainlabel.h"

namespace {

// Removes whitespace inside the text as well as around it. The pattern is static, so it is built
// only once.
QString withoutSpace(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    return text.remove(space);
}

QPushButton *textButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    // Enter belongs to the field: it must not press "Yes" as well.
    button->setAutoDefault(false);
    return button;
}

} // namespace

WhatsAppNumberDialog::WhatsAppNumberDialog(QWidget *parent)
    : ModalDialog(parent, Backdrop::cancels)
    , m_field(new QLineEdit(panel()))
{
    setObjectName(QStringLiteral("whatsAppNumberDialog"));
    setModal(true);
    // The rule names the panel by its object name, so the background and the rounded corners do
    // not spread to the widgets inside it.
    panel()->setStyleSheet(QStringLiteral("#dialogPanel { background: white; border-radius: 20px; }"));

    QLabel *title = plainLabel(QStringLiteral("Enter Whatsapp number\n(10-digit number only)"), panel());
    title->setObjectName(QStringLiteral("whatsAppNumberTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Poppins-Regular"));
    font.setPointSize(17);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: black;"));

    m_field->setObjectName(QStringLiteral("whatsAppNumberField"));
    m_field->setPlaceholderText(QStringLiteral("Enter 10-digit number"));
    m_field->setMinimumHeight(44);
    connect(m_field, &QLineEdit::returnPressed, this, &WhatsAppNumberDialog::onEnter);

    QPushButton *yes = textButton(QStringLiteral("Yes"), QStringLiteral("yesButton"), panel());
    QPushButton *cancel = textButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), panel());
    connect(yes, &QPushButton::clicked, this, &WhatsAppNumberDialog::onYes);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(yes);
    actions->addWidget(cancel);

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(title);
    layout->addSpacing(16);
    layout->addWidget(m_field);
    layout->addSpacing(8);
    layout->addLayout(actions);
    m_field->setFocus();
}

void WhatsAppNumberDialog::onYes()
{
    // Counted as typed: a blank around the digits makes it too long.
    const QString entry = m_field->text();
    // The length is tested before blanks are removed: "98765 43210" has 11 characters and is
    // refused, although it holds ten digits.
    if (entry.size() != 10 || !isWhatsAppNumber(entry))
        return;
    Q_EMIT send(withoutSpace(entry), true);
}

// Leaves the whole check to isWhatsAppNumber(), without the length test of onYes(), and sends
// false so that the order's payments stay as they are.
void WhatsAppNumberDialog::onEnter()
{
    const QString entry = m_field->text();
    if (!isWhatsAppNumber(entry))
        return;
    Q_EMIT send(withoutSpace(entry), false);
}
