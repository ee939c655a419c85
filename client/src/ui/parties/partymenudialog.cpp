/*
 * Builds a modal menu from pairs of name and text, one flat button for each pair under a close
 * icon. A tap on a row emits rowTapped with the row's name and leaves the dialog open, while the
 * close icon rejects it.
 */
#include "ui/parties/partymenudialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/controls/appbar.h"
#include "ui/controls/icons.h"

PartyMenuDialog::PartyMenuDialog(const QList<QPair<QString, QString>> &rows, QWidget *parent)
    : ModalDialog(parent, Backdrop::cancels)
{
    setObjectName(QStringLiteral("partyMenu"));
    setModal(true);

    auto *close = new QToolButton(panel());
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(AppBar::blackIcon(Icons::close));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(close);

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(16, 8, 8, 20);
    layout->setSpacing(4);
    layout->addLayout(top);
    for (const auto &[name, text] : rows) {
        auto *button = new QPushButton(text, panel());
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(44);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; font-size: 18px;"
                                             " border: none; } QPushButton:hover { background: #F0F0F0; }"));
        // The bound name is a reference into rows, so the lambda keeps its own copy; taps come
        // after the constructor has returned.
        connect(button, &QPushButton::clicked, this, [this, name = name] { Q_EMIT rowTapped(name); });
        layout->addWidget(button);
    }
}

QAbstractButton *PartyMenuDialog::row(const QString &objectName) const
{
    // Gives null when nothing in the panel has that name. The close icon is in the same panel, so
    // "closeButton" finds it and should not be used as a row's name.
    return panel()->findChild<QAbstractButton *>(objectName);
}

void PartyMenuDialog::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    growIn(kGrowInMs);
}
