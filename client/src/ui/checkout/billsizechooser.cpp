/*
 * Fills a modal panel with one flat button per bill size and reports the pressed one through
 * chosen. Closing after a choice is not done here.
 */
#include "ui/checkout/billsizechooser.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

BillSizeChooser::BillSizeChooser(QWidget *parent)
    : ModalDialog(parent, Backdrop::cancels)
{
    setObjectName(QStringLiteral("billSizeChooser"));
    setModal(true);
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(16, 12, 16, 12);
    for (const BillSize size : {BillSize::roll57, BillSize::roll80, BillSize::a4}) {
        auto *entry = new QPushButton(label(size), panel());
        // The name is built from the label, so roll57 gives "billSize58mm"; changing a label also
        // changes the name the button is found by.
        entry->setObjectName(QStringLiteral("billSize") + label(size));
        entry->setFlat(true);
        entry->setAutoDefault(false);
        entry->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px; font-size: 16px; }"));
        connect(entry, &QPushButton::clicked, this, [this, size] { Q_EMIT chosen(size); });
        layout->addWidget(entry);
    }
}

QString BillSizeChooser::label(BillSize size)
{
    switch (size) {
    case BillSize::roll57:
        return QStringLiteral("58mm");
    case BillSize::roll80:
        return QStringLiteral("80mm");
    // Leaves the switch for the shared return below, so every path yields a text.
    case BillSize::a4:
        break;
    }
    return QStringLiteral("A4");
}
