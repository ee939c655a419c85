#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "ui/controls/modaldialog.h"

class QAbstractButton;

// The menu of a party or of a ledger entry: a small dialog that grows in, with
// a close icon in its corner, no title and no buttons, only its rows. A tap
// outside closes it too. A row only reports its tap; the caller decides when
// the menu closes.
class PartyMenuDialog : public ModalDialog
{
    Q_OBJECT

public:
    static constexpr int kGrowInMs = 200;

    // Each row's object name and text.
    PartyMenuDialog(const QList<QPair<QString, QString>> &rows, QWidget *parent);

    QAbstractButton *row(const QString &objectName) const;

Q_SIGNALS:
    void rowTapped(const QString &objectName);

protected:
    void showEvent(QShowEvent *event) override;
};
